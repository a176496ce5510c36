/*
 * Shows and stores the settings of the podcast directory search: which directories are asked,
 * their addresses, and the key and secret of Podcast Index. The addresses, the key and the choice
 * go to the profile, while the secret goes to a separate store through Keep() and Forget(). Load()
 * leaves m_strKey, m_strSecretSource and m_bForget describing the stored secret; ShowSecretState()
 * and UpdatePodcastIndexChoice() derive the label, the button and the check box from these and the
 * typed text. Save() expects Problem() to have returned an empty text, and ends with Load(), so
 * the page again matches what is stored.
 */
#include "searchpage.h"

#include "preferencesdlg.h"
#include "syncsecret.h"

#include "directory/directorysearch.h"
#include "framework/core/profile.h"
#include "framework/core/resources.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace {

constexpr UINT IDS_SEARCH_TITLE = 11849;
constexpr UINT IDS_SEARCH_ITUNES = 11850;
constexpr UINT IDS_SEARCH_GPODDER = 11851;
constexpr UINT IDS_SEARCH_PODCAST_INDEX = 11852;
constexpr UINT IDS_SEARCH_IN = 11853;
constexpr UINT IDS_SEARCH_ADDRESS = 11854;
constexpr UINT IDS_SEARCH_KEY = 11855;
constexpr UINT IDS_SEARCH_SECRET = 11856;
constexpr UINT IDS_SECRET_REPLACE_HINT = 11857;
constexpr UINT IDS_SECRET_HINT = 11858;
constexpr UINT IDS_SECRET_FORGET = 11859;
constexpr UINT IDS_SECRET_KEPT = 11860;
constexpr UINT IDS_SECRET_FROM_ENVIRONMENT = 11861;
constexpr UINT IDS_SECRET_NONE = 11862;
constexpr UINT IDS_SECRET_WILL_BE_FORGOTTEN = 11863;
constexpr UINT IDS_SEARCH_BAD_ADDRESS = 11864;
constexpr UINT IDS_SEARCH_BAD_KEY = 11865;
constexpr UINT IDS_SECRET_NOT_KEPT = 11866;
constexpr UINT IDS_SECRET_NOT_FORGOTTEN = 11867;
constexpr UINT IDS_PODCAST_INDEX_NEEDS = 11868;

// Shared by all pages of the process. The helpers below test each function on its own, so a store
// that fills in only some of them leaves the others with the real one.
CSearchPage::CSecretStore g_testStore;

// An empty result means there is no secret for this key; otherwise pWhere receives its source,
// which decides whether the page can forget it.
QString LookupKept(const QString& key, QString* pWhere)
{
    return g_testStore.lookup ? g_testStore.lookup(key, pWhere) : LookupPodcastIndexSecret(key, pWhere);
}

bool Keep(const QString& key, const QString& secret, QString* pError)
{
    return g_testStore.store ? g_testStore.store(key, secret, pError) : StorePodcastIndexSecret(key, secret, pError);
}

bool Forget(const QString& key, QString* pError)
{
    return g_testStore.forget ? g_testStore.forget(key, pError) : ForgetPodcastIndexSecret(key, pError);
}

QCheckBox* AddCheck(QWidget* parent, const char* name, UINT text)
{
    auto* check = new QCheckBox(LoadResourceString(text), parent);
    check->setObjectName(QLatin1String(name));
    return check;
}

QLineEdit* AddLine(QWidget* parent, const char* name, const QString& placeholder)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(placeholder);
    return edit;
}

} // namespace

CSearchPage::CSearchPage(QWidget* parent) : QGroupBox(LoadResourceString(IDS_SEARCH_TITLE), parent)
{
    setObjectName(QLatin1String(kPageName));
    m_pItunes = AddCheck(this, kItunesName, IDS_SEARCH_ITUNES);
    m_pGpodder = AddCheck(this, kGpodderName, IDS_SEARCH_GPODDER);
    m_pPodcastIndex = AddCheck(this, kPodcastIndexName, IDS_SEARCH_PODCAST_INDEX);
    m_pItunesUrl = AddLine(this, kItunesUrlName, DEFAULT_ITUNES_URL);
    m_pGpodderUrl = AddLine(this, kGpodderUrlName, DEFAULT_GPODDER_URL);
    m_pPodcastIndexUrl = AddLine(this, kPodcastIndexUrlName, DEFAULT_PODCAST_INDEX_URL);
    m_pKey = AddLine(this, kKeyName, QString());
    m_pSecret = AddLine(this, kSecretName, QString());
    m_pSecret->setEchoMode(QLineEdit::Password);
    m_pForget = new QPushButton(LoadResourceString(IDS_SECRET_FORGET), this);
    m_pForget->setObjectName(QLatin1String(kForgetName));
    m_pSecretStatus = new QLabel(this);
    m_pSecretStatus->setObjectName(QLatin1String(kSecretStatusName));
    m_pSecretStatus->setWordWrap(true);
    // Only sets a mark: the store is not touched until Save(), so Cancel leaves the secret in
    // place. Text typed so far is cleared, as a secret in the field would count as a replacement.
    connect(m_pForget, &QPushButton::clicked, this, [this] {
        m_bForget = true;
        m_pSecret->clear();
        ShowSecretState();
    });
    connect(m_pKey, &QLineEdit::textChanged, this, [this] { UpdatePodcastIndexChoice(); });
    connect(m_pSecret, &QLineEdit::textChanged, this, [this] { UpdatePodcastIndexChoice(); });

    auto* choices = new QHBoxLayout;
    choices->addWidget(m_pItunes);
    choices->addWidget(m_pGpodder);
    choices->addWidget(m_pPodcastIndex);
    choices->addStretch(1);
    auto* secretRow = new QHBoxLayout;
    secretRow->addWidget(m_pSecret, 1);
    secretRow->addWidget(m_pForget);
    auto* form = new QFormLayout(this);
    form->addRow(LoadResourceString(IDS_SEARCH_IN), choices);
    const QString address = LoadResourceString(IDS_SEARCH_ADDRESS);
    form->addRow(address.arg(DirectoryName(CDirectory::Itunes)), m_pItunesUrl);
    form->addRow(address.arg(DirectoryName(CDirectory::Gpodder)), m_pGpodderUrl);
    form->addRow(address.arg(DirectoryName(CDirectory::PodcastIndex)), m_pPodcastIndexUrl);
    form->addRow(LoadResourceString(IDS_SEARCH_KEY), m_pKey);
    auto* secretLabel = new QLabel(LoadResourceString(IDS_SEARCH_SECRET), this);
    secretLabel->setBuddy(m_pSecret);
    form->addRow(secretLabel, secretRow);
    form->addRow(m_pSecretStatus);
    Load();
}

void CSearchPage::SetSecretStoreForTests(CSecretStore store) { g_testStore = std::move(store); }

void CSearchPage::Load()
{
    IAppProfile* profile = AfxGetProfile();
    const auto text = [profile](QLatin1StringView entry) {
        return profile->GetProfileString(SECTION_SEARCH, entry, QString()).trimmed();
    };
    const std::vector<CDirectory> chosen = ReadChosenDirectories();
    const auto has = [&chosen](CDirectory directory) {
        return std::find(chosen.begin(), chosen.end(), directory) != chosen.end();
    };
    m_pItunes->setChecked(has(CDirectory::Itunes));
    m_pGpodder->setChecked(has(CDirectory::Gpodder));
    m_pPodcastIndex->setChecked(has(CDirectory::PodcastIndex));
    m_pItunesUrl->setText(text(ENTRY_ITUNES_URL));
    m_pGpodderUrl->setText(text(ENTRY_GPODDER_URL));
    m_pPodcastIndexUrl->setText(text(ENTRY_PODCAST_INDEX_URL));
    // Remembered as the key the kept secret belongs to; Save() needs it to notice a changed key
    // and to forget the secret under the old one.
    m_strKey = text(ENTRY_PODCAST_INDEX_KEY);
    m_pKey->setText(m_strKey);
    m_strSecretSource.clear();
    if (!m_strKey.isEmpty()) {
        QString where;
        // The secret is looked up only to learn whether there is one and where it comes from;
        // neither a member nor the field receives it.
        QString secret = LookupKept(m_strKey, &where);
        if (!secret.isEmpty())
            m_strSecretSource = where;
        secret.fill(u'\0');
    }
    m_bForget = false;
    // setText() on the key may already have run UpdatePodcastIndexChoice() with the source of the
    // previous load, so the state is worked out again now that the members are set.
    ShowSecretState();
}

void CSearchPage::ShowSecretState()
{
    // Only a secret from this source can be forgotten here, so one from the environment leaves the
    // button off. Once the mark is set, the button goes off as well.
    const bool bKept = m_strSecretSource == QLatin1String(SECRET_SERVICE_SOURCE) && !m_bForget;
    UINT status = IDS_SECRET_NONE;
    if (m_bForget)
        status = IDS_SECRET_WILL_BE_FORGOTTEN;
    else if (bKept)
        status = IDS_SECRET_KEPT;
    else if (!m_strSecretSource.isEmpty())
        status = IDS_SECRET_FROM_ENVIRONMENT;
    m_pSecretStatus->setText(LoadResourceString(status));
    m_pSecret->setPlaceholderText(LoadResourceString(bKept ? IDS_SECRET_REPLACE_HINT : IDS_SECRET_HINT));
    m_pForget->setEnabled(bKept);
    UpdatePodcastIndexChoice();
}

void CSearchPage::UpdatePodcastIndexChoice()
{
    const QString key = m_pKey->text().trimmed();
    // A kept secret belongs to the key it was kept for; the environment's to any.
    const bool bKeptForKey = !m_bForget && !m_strSecretSource.isEmpty() &&
                             (key == m_strKey || m_strSecretSource != QLatin1String(SECRET_SERVICE_SOURCE));
    // Example: with a secret kept for key "A", changing the key to "AB" turns the box off until a
    // secret is typed, and going back to "A" turns it on again. Only the enabled state changes; a
    // check mark stays as it was.
    const bool bOffered = !key.isEmpty() && (!m_pSecret->text().isEmpty() || bKeptForKey);
    m_pPodcastIndex->setEnabled(bOffered);
    m_pPodcastIndex->setToolTip(bOffered ? QString() : LoadResourceString(IDS_PODCAST_INDEX_NEEDS));
}

QString CSearchPage::Problem() const
{
    const std::pair<CDirectory, const QLineEdit*> bases[] = {{CDirectory::Itunes, m_pItunesUrl},
                                                             {CDirectory::Gpodder, m_pGpodderUrl},
                                                             {CDirectory::PodcastIndex, m_pPodcastIndexUrl}};
    for (const auto& [directory, edit] : bases)
        if (!IsUsableAddress(edit->text().trimmed(), {QStringLiteral("http"), QStringLiteral("https")}))
            return LoadResourceString(IDS_SEARCH_BAD_ADDRESS).arg(DirectoryName(directory), edit->placeholderText());
    if (HasControlCharacters(m_pKey->text()))
        return LoadResourceString(IDS_SEARCH_BAD_KEY);
    // A secret is stored under its key, and Load() looks up nothing when the key is empty, so a
    // secret without a key would not be found again.
    if (!m_pSecret->text().isEmpty() && m_pKey->text().trimmed().isEmpty())
        return LoadResourceString(IDS_PODCAST_INDEX_NEEDS);
    return {};
}

// Returns an empty text, or the reason why the secret could not be kept or forgotten; the profile
// is already written by then, and that is not undone.
QString CSearchPage::Save()
{
    IAppProfile* profile = AfxGetProfile();
    profile->WriteProfileString(SECTION_SEARCH, ENTRY_ITUNES_URL, m_pItunesUrl->text().trimmed());
    profile->WriteProfileString(SECTION_SEARCH, ENTRY_GPODDER_URL, m_pGpodderUrl->text().trimmed());
    profile->WriteProfileString(SECTION_SEARCH, ENTRY_PODCAST_INDEX_URL, m_pPodcastIndexUrl->text().trimmed());
    const QString key = m_pKey->text().trimmed();
    profile->WriteProfileString(SECTION_SEARCH, ENTRY_PODCAST_INDEX_KEY, key);
    // The order the directories had stays; one newly chosen comes after them.
    std::vector<CDirectory> order = ReadChosenDirectories();
    // Example: if gpodder, iTunes is stored and the user swaps iTunes for Podcast Index, the list
    // grows to gpodder, iTunes, Podcast Index, and erase_if() below leaves gpodder, Podcast Index.
    for (CDirectory directory : {CDirectory::Itunes, CDirectory::Gpodder, CDirectory::PodcastIndex})
        if (std::find(order.begin(), order.end(), directory) == order.end())
            order.push_back(directory);
    const auto chosen = [this](CDirectory directory) {
        return directory == CDirectory::Itunes    ? m_pItunes->isChecked()
               : directory == CDirectory::Gpodder ? m_pGpodder->isChecked()
                                                  : m_pPodcastIndex->isChecked();
    };
    std::erase_if(order, [&chosen](CDirectory directory) { return !chosen(directory); });
    profile->WriteProfileString(SECTION_SEARCH, ENTRY_DIRECTORIES, DirectoriesEntry(order));

    // Taken as typed, without the trimming that the key and the addresses get.
    QString secret = m_pSecret->text();
    m_pSecret->clear();
    const bool bReplaced = !secret.isEmpty();
    QString problem;
    QString error;
    if (bReplaced && !Keep(key, secret, &error))
        problem = LoadResourceString(IDS_SECRET_NOT_KEPT).arg(error);
    secret.fill(u'\0');
    // A kept secret goes when it is forgotten or its key changes: none is left behind
    // under a key no longer used. One replaced under the same key is gone already.
    const bool bKept = m_strSecretSource == QLatin1String(SECRET_SERVICE_SOURCE);
    // Key "A" changed to "B": the secret under "A" goes, whether or not a new one was typed.
    // Forget pressed and a new secret typed under the same key: Keep() has replaced the old one,
    // and forgetting now would remove the new one.
    const bool bDrop = key != m_strKey || (m_bForget && !bReplaced);
    // If the new secret could not be kept, the old one is left alone. This has to come before
    // Load(), which overwrites m_strKey with the new key.
    if (problem.isEmpty() && bKept && bDrop && !Forget(m_strKey, &error))
        problem = LoadResourceString(IDS_SECRET_NOT_FORGOTTEN).arg(error);
    Load();
    return problem;
}
