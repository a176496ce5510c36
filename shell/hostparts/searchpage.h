// The Search part of Preferences: the [Search] settings (which directories are asked, their
// base addresses, the Podcast Index key) and the Podcast Index secret, which goes to the
// desktop's secret service, never to the settings file, and is never shown back: the page
// says whether one is kept, and a new one replaces it or the button forgets it. Podcast
// Index can be chosen only with a key and a secret.
#pragma once

#include <QGroupBox>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CSearchPage : public QGroupBox {
public:
    explicit CSearchPage(QWidget* parent = nullptr);

    // Why the entries cannot be written; empty when they can.
    QString Problem() const;
    // Writes the settings, and keeps or forgets the secret; the reason when the secret
    // service did not (the settings are written all the same).
    QString Save();

    static constexpr const char* kPageName = "searchPage";
    static constexpr const char* kItunesName = "searchItunes";
    static constexpr const char* kGpodderName = "searchGpodder";
    static constexpr const char* kPodcastIndexName = "searchPodcastIndex";
    static constexpr const char* kItunesUrlName = "searchItunesUrl";
    static constexpr const char* kGpodderUrlName = "searchGpodderUrl";
    static constexpr const char* kPodcastIndexUrlName = "searchPodcastIndexUrl";
    static constexpr const char* kKeyName = "searchPodcastIndexKey";
    static constexpr const char* kSecretName = "searchPodcastIndexSecret";
    static constexpr const char* kSecretStatusName = "searchSecretStatus";
    static constexpr const char* kForgetName = "searchForgetSecret";

    // Where the page finds, keeps and forgets the secret of a key; empty functions put the
    // secret service back.
    struct CSecretStore {
        std::function<QString(const QString& key, QString* pWhere)> lookup;
        std::function<bool(const QString& key, const QString& secret, QString* pError)> store;
        std::function<bool(const QString& key, QString* pError)> forget;
    };
    static void SetSecretStoreForTests(CSecretStore store);

private:
    void Load();
    void ShowSecretState();
    void UpdatePodcastIndexChoice();

    QCheckBox* m_pItunes;
    QCheckBox* m_pGpodder;
    QCheckBox* m_pPodcastIndex;
    QLineEdit* m_pItunesUrl;
    QLineEdit* m_pGpodderUrl;
    QLineEdit* m_pPodcastIndexUrl;
    QLineEdit* m_pKey;
    QLineEdit* m_pSecret;
    QLabel* m_pSecretStatus;
    QPushButton* m_pForget;
    // The key as loaded, under which a kept secret was looked up.
    QString m_strKey;
    // Where the secret of m_strKey comes from: the secret service, the environment, or
    // empty for nowhere.
    QString m_strSecretSource;
    bool m_bForget = false;
};
