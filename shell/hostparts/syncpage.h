// The Synchronisation part of Preferences: the [Sync] settings (service, server, user,
// device, on or off) and the password, which goes to the desktop's secret service, never to
// the settings file. For a Nextcloud, a button runs the login flow: the login address opens
// in the user's browser, the page polls for the grant off the UI thread, and the app password
// the Nextcloud grants goes to the secret service (never shown) with the user filled in.
#pragma once

#include "framework/core/thread.h"
#include "framework/core/wnd.h"

#include <QGroupBox>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class CNextcloudLoginFlow;

class CSyncPage : public QGroupBox {
public:
    explicit CSyncPage(QWidget* parent = nullptr);
    ~CSyncPage() override;
    CSyncPage(const CSyncPage&) = delete;
    CSyncPage& operator=(const CSyncPage&) = delete;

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
    static constexpr const char* kLoginName = "syncNextcloudLogin";
    static constexpr const char* kLoginStatusName = "syncLoginStatus";

    // A login flow runs (started and not yet granted, failed or cancelled).
    bool LoginRuns() const { return m_bLoginRuns; }

    // The seams of the login flow: how the login address reaches the browser (false when it
    // could not be opened), where the granted password is kept (false with the reason), and
    // the wait between polls. Empty functions or 0 put back the real ones.
    using CBrowserOpener = std::function<bool(const QUrl&)>;
    using CPasswordKeeper =
        std::function<bool(const QString& server, const QString& user, const QString& password, QString* pError)>;
    static void SetLoginSeamsForTests(CBrowserOpener opener, CPasswordKeeper keeper, int nPollMs);

private:
    void Load();
    void UpdateLoginButton();
    // The button: starts a login flow, or cancels the one that runs.
    void OnLogin();
    void StartLogin();
    void CancelLogin();
    LRESULT OnLoginMessage(UINT message, LPARAM lParam);
    void EndLogin(const QString& status);

    QCheckBox* m_pEnabled;
    QComboBox* m_pService;
    QLineEdit* m_pServer;
    QLineEdit* m_pUser;
    QLineEdit* m_pDevice;
    QLineEdit* m_pPassword;
    QPushButton* m_pLogin;
    QLabel* m_pLoginStatus;

    // The login flow's worker: it starts the flow, has the login address opened, and polls.
    // Its messages arrive on the UI thread through m_wndLogin.
    CMessageWnd m_wndLogin;
    std::unique_ptr<CNextcloudLoginFlow> m_pFlow;
    QString m_strLoginServer;
    std::atomic<bool> m_bLoginCancelled{false};
    bool m_bLoginRuns = false;
    CThread m_loginThread;
};
