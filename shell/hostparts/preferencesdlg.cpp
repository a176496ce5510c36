/*
 * Builds the preferences dialog, fills it from the profile, and checks and writes the entries when
 * OK is pressed. The constructor makes the fields and then calls Load(); OK leads to accept(),
 * which runs Problem() and goes on to Save() only when that returns an empty text. The sync and
 * search groups are pages of their own that take part through their own Problem() and Save(). The
 * connection limit also lives in g_nMaxConnections, which ApplyConnectionLimit() sets from the
 * profile. The two text checks near the top also serve the search page.
 */
#include "preferencesdlg.h"

#include "desktopnotifier.h"
#include "searchpage.h"
#include "syncpage.h"

#include "download/downloadfolder.h"
#include "framework/core/profile.h"
#include "framework/core/resources.h"
#include "framework/core/userprompt.h"
#include "store/globals.h"
#include "store/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kDefaultConnections = 2;
constexpr int kMaxSeconds = 3600;
constexpr int kMaxBytesPerSecond = 100 * 1024 * 1024;
// Wide enough for a download folder's path.
constexpr int kMinimumWidth = 600;
// "Show a desktop notification when a check finds new episodes".
constexpr unsigned kNotifyTextId = 11733;

// Each value travels as the item's user data: Load() finds an item by it and Save() reads it back,
// so the order of the list does not matter to the profile. Only the last place has a meaning, as
// the fallback of SelectValue().
QComboBox* AddChoices(QWidget* parent, const char* name, std::initializer_list<std::pair<const char*, int>> choices)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    for (const auto& [text, value] : choices)
        combo->addItem(QString::fromUtf8(text), value);
    return combo;
}

// The choice of the stored value; values without a choice of their own take the last
// one, which stands for "any other value" in both settings shown so.
void SelectValue(QComboBox* combo, int value)
{
    // findData() gives -1 for a value without an item; with the three download choices the index
    // then becomes 3 - 1 = 2, which is "Nothing".
    const int index = combo->findData(value);
    combo->setCurrentIndex(index >= 0 ? index : combo->count() - 1);
}

// QSpinBox pulls later values into the range set here: a stored feed timeout of 5000 with a
// maximum of 3600 shows as 3600, and Save() writes that number.
QSpinBox* AddNumber(QWidget* parent, const char* name, int minimum, int maximum, const QString& suffix)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(minimum, maximum);
    spin->setSuffix(suffix);
    return spin;
}

QLineEdit* AddText(QWidget* parent, const char* name, const QString& placeholder)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(placeholder);
    return edit;
}

bool IsUsableProxy(const QString& text)
{
    static const QStringList schemes{QStringLiteral("http"),   QStringLiteral("https"),  QStringLiteral("socks4"),
                                     QStringLiteral("socks4a"), QStringLiteral("socks5"), QStringLiteral("socks5h")};
    return IsUsableAddress(text, schemes);
}

} // namespace

bool HasControlCharacters(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

bool IsUsableAddress(const QString& text, const QStringList& schemes)
{
    if (text.isEmpty())
        return true;
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && schemes.contains(url.scheme()) && !url.host().isEmpty() && !text.contains(u' ') &&
           !HasControlCharacters(text);
}

CPreferencesDlg::CPreferencesDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Preferences"));
    setMinimumWidth(kMinimumWidth);

    auto* podcasts = new QGroupBox(QStringLiteral("Podcasts"), this);
    // "Nothing" here and "At every start" below have to stay last, since SelectValue() shows the
    // last item for a stored value that has no choice.
    m_pDownload = AddChoices(podcasts, kDownloadName,
                             {{"The newest episode", DOWNLOAD_NEWEST}, {"All episodes", DOWNLOAD_ALL}, {"Nothing", 2}});
    m_pSchedule = AddChoices(podcasts, kScheduleName,
                             {{"Once a day", CHECK_DAILY}, {"Once a week", CHECK_WEEKLY}, {"Once a month", CHECK_MONTHLY},
                              {"At every start", 3}});
    m_pInterval = AddChoices(podcasts, kIntervalName,
                             {{"Never", 0}, {"Every 15 minutes", 15}, {"Every 30 minutes", 30}, {"Every hour", 60},
                              {"Every 2 hours", 120}, {"Every 6 hours", 360}, {"Every 12 hours", 720},
                              {"Every 24 hours", 1440}});
    m_pCleanupKeep = AddNumber(podcasts, kCleanupKeepName, 0, CLEANUP_LIMIT, QStringLiteral(" newest per podcast"));
    // The special text replaces number and suffix at the minimum, so 0 reads as "All of them" and
    // is still saved as 0.
    m_pCleanupKeep->setSpecialValueText(QStringLiteral("All of them"));
    m_pCleanupDays = AddNumber(podcasts, kCleanupDaysName, 0, CLEANUP_LIMIT, QStringLiteral(" days after last played"));
    m_pCleanupDays->setSpecialValueText(QStringLiteral("Never"));
    m_pConnections = AddNumber(podcasts, kConnectionsName, 1, MAX_CONNECTIONS_LIMIT, QString());
    m_pFolder = AddText(podcasts, kFolderName, QDir::toNativeSeparators(GetDownloadRoot()));
    auto* browse = new QPushButton(QStringLiteral("&Browse..."), podcasts);
    connect(browse, &QPushButton::clicked, this, [this] { ChooseFolder(); });
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_pFolder, 1);
    folderRow->addWidget(browse);
    auto* podcastForm = new QFormLayout(podcasts);
    podcastForm->addRow(QStringLiteral("After a new &subscription, download:"), m_pDownload);
    podcastForm->addRow(QStringLiteral("&Check all podcasts for new episodes:"), m_pSchedule);
    podcastForm->addRow(QStringLiteral("And while running, check &again:"), m_pInterval);
    podcastForm->addRow(QStringLiteral("Downloaded episodes &kept:"), m_pCleanupKeep);
    podcastForm->addRow(QStringLiteral("Delete played do&wnloads:"), m_pCleanupDays);
    podcastForm->addRow(QStringLiteral("Downloads at once &per server:"), m_pConnections);
    // addRow() with a layout makes a label without a buddy, so the label is built here; without
    // the buddy its shortcut would not reach the field.
    auto* folderLabel = new QLabel(QStringLiteral("Download &folder:"), podcasts);
    folderLabel->setBuddy(m_pFolder);
    podcastForm->addRow(folderLabel, folderRow);
    m_pNotify = new QCheckBox(LoadResourceString(kNotifyTextId), podcasts);
    m_pNotify->setObjectName(QLatin1String(kNotifyName));
    podcastForm->addRow(m_pNotify);
    if (ConnectionLimitFromSystem()) {
        m_pConnections->setEnabled(false);
        m_pConnections->setToolTip(QStringLiteral("Set by MAX_CONNECTIONS_PER_SERVER"));
    }

    auto* network = new QGroupBox(QStringLiteral("Network"), this);
    m_pUserAgent = AddText(network, kUserAgentName, QStringLiteral("mediahost/<version>"));
    m_pProxy = AddText(network, kProxyName, QStringLiteral("none (or the proxy of the environment)"));
    m_pProxy->setToolTip(QStringLiteral("http://host:port, https://host:port or socks5://host:port"));
    // The minimum is 1 in these three fields because Load() takes 0 for an absent number and shows
    // the default instead.
    m_pFeedTimeout = AddNumber(network, kFeedTimeoutName, 1, kMaxSeconds, QStringLiteral(" s"));
    m_pLowSpeedLimit = AddNumber(network, kLowSpeedLimitName, 1, kMaxBytesPerSecond, QStringLiteral(" bytes/s"));
    m_pLowSpeedTime = AddNumber(network, kLowSpeedTimeName, 1, kMaxSeconds, QStringLiteral(" s"));
    auto* networkForm = new QFormLayout(network);
    networkForm->addRow(QStringLiteral("&User agent:"), m_pUserAgent);
    networkForm->addRow(QStringLiteral("Pro&xy:"), m_pProxy);
    networkForm->addRow(QStringLiteral("A feed may take at &most:"), m_pFeedTimeout);
    networkForm->addRow(QStringLiteral("A download slo&wer than:"), m_pLowSpeedLimit);
    networkForm->addRow(QStringLiteral("for &longer than this fails:"), m_pLowSpeedTime);

    m_pSync = new CSyncPage(this);
    m_pSearch = new CSearchPage(this);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPreferencesDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPreferencesDlg::reject);
    // The parts stand in one column, taller than a small screen: they scroll, and the
    // dialog opens no taller than the screen has room for.
    auto* content = new QWidget;
    // Adding the groups and pages to this layout makes content their parent in place of the
    // dialog; setWidget() then hands content to the scroll area, so they are still deleted with
    // the dialog.
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(podcasts);
    contentLayout->addWidget(network);
    contentLayout->addWidget(m_pSync);
    contentLayout->addWidget(m_pSearch);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll);
    layout->addWidget(buttons);
    // Comes after the fields exist, since it sets them, and before the measuring below, since an
    // added interval choice can change the size.
    Load();

    const QSize wanted = content->sizeHint();
    // With the horizontal bar switched off, content that is too wide would be cut off, so the
    // width has room for content and the vertical bar side by side.
    scroll->setMinimumWidth(wanted.width() + scroll->verticalScrollBar()->sizeHint().width());
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // The height at which nothing needs scrolling. Example: content 1100, buttons 30, spacing 6
    // and margins of 9 give 1100 + 30 + 18 + 18 = 1166; on a screen with 1080 usable, room is 972,
    // so the dialog opens at 972 and scrolls.
    const int whole = wanted.height() + buttons->sizeHint().height() + 3 * layout->spacing() +
                      layout->contentsMargins().top() + layout->contentsMargins().bottom();
    const int room = screen ? screen->availableGeometry().height() * 9 / 10 : whole;
    resize(sizeHint().width(), std::min(whole, room));
}

// A variable that is set but empty counts as unset.
bool CPreferencesDlg::ConnectionLimitFromSystem()
{
    const char* value = std::getenv("MAX_CONNECTIONS_PER_SERVER");
    return value && *value;
}

void CPreferencesDlg::ApplyConnectionLimit()
{
    if (ConnectionLimitFromSystem())
        return;
    const int limit = AfxGetProfile()->GetProfileInt(SECTION_SETTINGS, ENTRY_MAX_CONNECTIONS, kDefaultConnections);
    // Clamped while still signed: a stored -1 becomes 1, where the cast alone would give a huge
    // unsigned number.
    g_nMaxConnections = static_cast<unsigned>(std::clamp(limit, 1, MAX_CONNECTIONS_LIMIT));
}

void CPreferencesDlg::Load()
{
    IAppProfile* profile = AfxGetProfile();
    SelectValue(m_pDownload, profile->GetProfileInt(SECTION_POD_STATUS, ENTRY_EPISODES_DOWNLOAD, DEFAULT_EPISODES_DOWNLOAD));
    SelectValue(m_pSchedule, profile->GetProfileInt(SECTION_POD_STATUS, ENTRY_EPISODES_CHECK, DEFAULT_EPISODES_CHECK));
    // An interval written into the profile by hand keeps a choice of its own, so that
    // saving the other settings does not change it.
    const int interval = ReadCheckInterval();
    // Without the added item, SelectValue() would fall back to the last choice and Save() would
    // turn a stored 45 into 1440. With it, 45 shows as "Every 45 minutes" and is written back as
    // 45.
    if (m_pInterval->findData(interval) < 0)
        m_pInterval->addItem(QStringLiteral("Every %1 minutes").arg(interval), interval);
    SelectValue(m_pInterval, interval);
    m_pCleanupKeep->setValue(ReadCleanupDefault(ENTRY_CLEANUP_KEEP));
    m_pCleanupDays->setValue(ReadCleanupDefault(ENTRY_CLEANUP_PLAYED_DAYS));
    // The limit in force is shown, as the profile's number can differ from it when the environment
    // sets the limit. ApplyConnectionLimit() stores at least 1, so at 0 it has not set one and the
    // profile's number is shown.
    const unsigned limit = g_nMaxConnections.load();
    m_pConnections->setValue(limit > 0 ? static_cast<int>(limit)
                                       : profile->GetProfileInt(SECTION_SETTINGS, ENTRY_MAX_CONNECTIONS, kDefaultConnections));
    m_pFolder->setText(QDir::toNativeSeparators(profile->GetProfileString(SECTION_SETTINGS, ENTRY_DOWNLOAD_FOLDER)));
    m_pNotify->setChecked(CDesktopNotifier::IsEnabled());
    m_pUserAgent->setText(profile->GetProfileString(SECTION_NETWORK, ENTRY_USER_AGENT));
    m_pProxy->setText(profile->GetProfileString(SECTION_NETWORK, ENTRY_PROXY));
    // An absent or unusable number means the default, as the engine reads it.
    const auto number = [profile](QLatin1StringView entry, int fallback) {
        const int value = profile->GetProfileInt(SECTION_NETWORK, entry, 0);
        return value > 0 ? value : fallback;
    };
    m_pFeedTimeout->setValue(number(ENTRY_FEED_TIMEOUT, DEFAULT_FEED_TIMEOUT));
    m_pLowSpeedLimit->setValue(number(ENTRY_LOW_SPEED_LIMIT, DEFAULT_LOW_SPEED_LIMIT));
    m_pLowSpeedTime->setValue(number(ENTRY_LOW_SPEED_TIME, DEFAULT_LOW_SPEED_TIME));
}

// Returns the first complaint, going through the dialog's own fields, then the sync page, then the
// search page. This is more than a look: a download folder that does not exist yet is made here,
// and it stays even if a later entry is refused.
QString CPreferencesDlg::Problem() const
{
    const QString folder = m_pFolder->text().trimmed();
    if (!folder.isEmpty()) {
        const QFileInfo info(folder);
        if (!QDir::isAbsolutePath(folder))
            return QStringLiteral("The download folder must be a full path, such as /home/me/Podcasts.");
        if (info.exists() && !info.isDir())
            return QStringLiteral("The download folder is a file, not a folder.");
        // A fresh QFileInfo is needed, since info can hold what it cached before the folder was
        // made.
        if (!CreateDirectoryPath(folder) || !QFileInfo(folder).isWritable())
            return QStringLiteral("The download folder cannot be made or written.");
    }
    if (HasControlCharacters(m_pUserAgent->text()))
        return QStringLiteral("The user agent cannot hold line breaks or other control characters.");
    if (!IsUsableProxy(m_pProxy->text().trimmed()))
        return QStringLiteral("The proxy must be empty or an address such as http://host:8080 or socks5://host:1080.");
    const QString syncProblem = m_pSync->Problem();
    return syncProblem.isEmpty() ? m_pSearch->Problem() : syncProblem;
}

void CPreferencesDlg::accept()
{
    const QString problem = Problem();
    if (!problem.isEmpty()) {
        AfxMessageBox(problem, MB_OK | MB_ICONWARNING);
        return;
    }
    Save();
    QDialog::accept();
}

void CPreferencesDlg::Save()
{
    IAppProfile* profile = AfxGetProfile();
    // The selected choice is written even if it only stood in for an unknown stored value, which
    // then becomes 2 here or 3 for the schedule.
    profile->WriteProfileInt(SECTION_POD_STATUS, ENTRY_EPISODES_DOWNLOAD, m_pDownload->currentData().toInt());
    profile->WriteProfileInt(SECTION_POD_STATUS, ENTRY_EPISODES_CHECK, m_pSchedule->currentData().toInt());
    profile->WriteProfileInt(SECTION_SETTINGS, ENTRY_CHECK_INTERVAL, m_pInterval->currentData().toInt());
    profile->WriteProfileInt(SECTION_SETTINGS, ENTRY_CLEANUP_KEEP, m_pCleanupKeep->value());
    profile->WriteProfileInt(SECTION_SETTINGS, ENTRY_CLEANUP_PLAYED_DAYS, m_pCleanupDays->value());
    // With the limit fixed by the environment, the field can hold that limit; writing it would
    // replace the user's own number in the profile.
    if (!ConnectionLimitFromSystem())
        profile->WriteProfileInt(SECTION_SETTINGS, ENTRY_MAX_CONNECTIONS, m_pConnections->value());
    profile->WriteProfileString(SECTION_SETTINGS, ENTRY_DOWNLOAD_FOLDER, QDir::fromNativeSeparators(m_pFolder->text().trimmed()));
    CDesktopNotifier::SetEnabled(m_pNotify->isChecked());
    profile->WriteProfileString(SECTION_NETWORK, ENTRY_USER_AGENT, m_pUserAgent->text().trimmed());
    profile->WriteProfileString(SECTION_NETWORK, ENTRY_PROXY, m_pProxy->text().trimmed());
    profile->WriteProfileInt(SECTION_NETWORK, ENTRY_FEED_TIMEOUT, m_pFeedTimeout->value());
    profile->WriteProfileInt(SECTION_NETWORK, ENTRY_LOW_SPEED_LIMIT, m_pLowSpeedLimit->value());
    profile->WriteProfileInt(SECTION_NETWORK, ENTRY_LOW_SPEED_TIME, m_pLowSpeedTime->value());
    // Reads the limit back from the profile, so it has to follow the write above.
    ApplyConnectionLimit();
    // Both pages are saved while the list is built, before the first message shows, so a failure
    // in the sync page does not keep the search page from saving. Such a failure is only reported:
    // accept() still closes the dialog.
    for (const QString& secretProblem : {m_pSync->Save(), m_pSearch->Save()})
        if (!secretProblem.isEmpty())
            AfxMessageBox(secretProblem, MB_OK | MB_ICONWARNING);
}

// Only changes the text of the field; the folder is checked in Problem() when OK is pressed.
// Cancelling the file dialog gives an empty string, which leaves the field as it was.
void CPreferencesDlg::ChooseFolder()
{
    const QString start = m_pFolder->text().trimmed().isEmpty() ? GetDownloadRoot() : m_pFolder->text().trimmed();
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Download Folder"), start);
    if (!chosen.isEmpty())
        m_pFolder->setText(QDir::toNativeSeparators(chosen));
}
