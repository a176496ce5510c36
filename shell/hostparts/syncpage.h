// The Synchronisation part of Preferences: the [Sync] settings (service, server, user,
// device, on or off) and the password, which goes to the desktop's secret service, never to
// the settings file.
#pragma once

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QLineEdit;

class CSyncPage : public QGroupBox {
public:
    explicit CSyncPage(QWidget* parent = nullptr);

    // Why the entries cannot be written; empty when they can (or synchronisation is off).
    QString Problem() const;
    // Writes the settings, and the password when one was entered; the reason when the
    // secret service did not keep it (the settings are written all the same).
    QString Save();

    static constexpr const char* kPageName = "syncPage";
    static constexpr const char* kEnabledName = "syncEnabled";
    static constexpr const char* kServiceName = "syncService";
    static constexpr const char* kServerName = "syncServer";
    static constexpr const char* kUserName = "syncUser";
    static constexpr const char* kDeviceName = "syncDevice";
    static constexpr const char* kPasswordName = "syncPassword";

private:
    void Load();

    QCheckBox* m_pEnabled;
    QComboBox* m_pService;
    QLineEdit* m_pServer;
    QLineEdit* m_pUser;
    QLineEdit* m_pDevice;
    QLineEdit* m_pPassword;
};
