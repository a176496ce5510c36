/*
 * Shows the synchronisation settings, checks them and writes them to the profile, and runs the
 * Nextcloud browser login. The login's network part runs on a worker thread, which reports by
 * messages posted to m_wndLogin; OnLoginMessage then opens the browser, joins the thread and has
 * the granted password kept. m_bLoginRuns is true from StartLogin to EndLogin, and m_pFlow exists
 * for that whole span. Save does not check the entries itself, so Problem has to be asked first.
 */
#include "syncpage.h"

#include "syncsecret.h"

#include "framework/core/profile.h"
#include "framework/core/resources.h"
#include "sync/nextcloudlogin.h"
#include "sync/syncconnection.h"
#include "sync/syncservice.h"
#include "sync/syncsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr UINT IDS_SYNC_TITLE = 11800;
constexpr UINT IDS_SYNC_ENABLED = 11801;
constexpr UINT IDS_SYNC_SERVICE = 11802;
constexpr UINT IDS_SYNC_GPODDER = 11803;
constexpr UINT IDS_SYNC_NEXTCLOUD = 11804;
constexpr UINT IDS_SYNC_SERVER = 11805;
constexpr UINT IDS_SYNC_USER = 11806;
constexpr UINT IDS_SYNC_DEVICE = 11807;
constexpr UINT IDS_SYNC_PASSWORD = 11808;
constexpr UINT IDS_SYNC_PASSWORD_HINT = 11809;
constexpr UINT IDS_SYNC_BAD_DEVICE = 11810;
constexpr UINT IDS_SYNC_BAD_SERVER = 11811;
constexpr UINT IDS_SYNC_PASSWORD_NOT_KEPT = 11812;
constexpr UINT IDS_SYNC_INCOMPLETE = 11813;
constexpr UINT IDS_SYNC_DEVICE_HINT = 11814;
constexpr UINT IDS_LOGIN_BUTTON = 11820;
constexpr UINT IDS_LOGIN_CANCEL = 11821;
constexpr UINT IDS_LOGIN_WAITING = 11822;
constexpr UINT IDS_LOGIN_NO_BROWSER = 11823;
constexpr UINT IDS_LOGIN_KEPT = 11824;
constexpr UINT IDS_LOGIN_NOT_KEPT = 11825;
constexpr UINT IDS_LOGIN_FAILED = 11826;
constexpr UINT IDS_LOGIN_CANCELLED = 11827;
constexpr UINT IDS_LOGIN_NO_SERVER = 11828;

// The worker's messages to the page: lParam a heap QString, the login address; a heap
// CLoginEnded, the flow's end.
constexpr UINT WM_LOGIN_ADDRESS = WM_USER + 1;
// Posted once at the end of each run, whether it was granted, failed or cancelled, as only its
// handler sets m_bLoginRuns back to false.
constexpr UINT WM_LOGIN_ENDED = WM_USER + 2;
struct CLoginEnded {
    // Starts as Failed because a flow whose Start fails never gets as far as setting it; the page
    // then shows strError.
    CNextcloudLoginFlow::CPoll nPoll = CNextcloudLoginFlow::CPoll::Failed;
    CLoginFlowResult result;
    QString strError;
    bool bCancelled = false;
};

// The Nextcloud's login flow lasts up to 20 minutes; the page gives the user ten.
constexpr int kLoginPollMs = 2000;
constexpr int kLoginWaitMs = 10 * 60 * 1000;

CSyncPage::CBrowserOpener g_testOpener;
CSyncPage::CPasswordKeeper g_testKeeper;
int g_nTestPollMs = 0;

QLineEdit* AddLine(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

} // namespace

CSyncPage::CSyncPage(QWidget* parent) : QGroupBox(LoadResourceString(IDS_SYNC_TITLE), parent)
{
    setObjectName(QLatin1String(kPageName));
    m_pEnabled = new QCheckBox(LoadResourceString(IDS_SYNC_ENABLED), this);
    m_pEnabled->setObjectName(QLatin1String(kEnabledName));
    m_pService = new QComboBox(this);
    m_pService->setObjectName(QLatin1String(kServiceName));
    // The item data is what Save writes and what UpdateLoginButton compares. The positions count
    // too: Load and Problem take index 0 as gpodder and index 1 as Nextcloud, so the order has to
    // stay.
    m_pService->addItem(LoadResourceString(IDS_SYNC_GPODDER), QStringLiteral("gpodder"));
    m_pService->addItem(LoadResourceString(IDS_SYNC_NEXTCLOUD), QStringLiteral("nextcloud"));
    m_pServer = AddLine(this, kServerName);
    m_pServer->setPlaceholderText(QStringLiteral("https://gpodder.net"));
    m_pUser = AddLine(this, kUserName);
    m_pDevice = AddLine(this, kDeviceName);
    m_pDevice->setToolTip(LoadResourceString(IDS_SYNC_DEVICE_HINT));
    m_pPassword = AddLine(this, kPasswordName);
    m_pPassword->setEchoMode(QLineEdit::Password);
    m_pPassword->setPlaceholderText(LoadResourceString(IDS_SYNC_PASSWORD_HINT));
    m_pLogin = new QPushButton(this);
    m_pLogin->setObjectName(QLatin1String(kLoginName));
    m_pLoginStatus = new QLabel(this);
    m_pLoginStatus->setObjectName(QLatin1String(kLoginStatusName));
    m_pLoginStatus->setWordWrap(true);
    // Lets the user copy the login address, which is shown here when no browser could be opened.
    m_pLoginStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_wndLogin.SetHandler([this](UINT message, WPARAM, LPARAM lParam) { return OnLoginMessage(message, lParam); });
    connect(m_pLogin, &QPushButton::clicked, this, [this] { OnLogin(); });
    connect(m_pService, &QComboBox::currentIndexChanged, this, [this] { UpdateLoginButton(); });
    auto* form = new QFormLayout(this);
    form->addRow(m_pEnabled);
    form->addRow(LoadResourceString(IDS_SYNC_SERVICE), m_pService);
    form->addRow(LoadResourceString(IDS_SYNC_SERVER), m_pServer);
    form->addRow(LoadResourceString(IDS_SYNC_USER), m_pUser);
    form->addRow(LoadResourceString(IDS_SYNC_DEVICE), m_pDevice);
    form->addRow(LoadResourceString(IDS_SYNC_PASSWORD), m_pPassword);
    form->addRow(QString(), m_pLogin);
    form->addRow(m_pLoginStatus);
    Load();
    // Needed although the combo box has a handler: when Load leaves the index at 0,
    // currentIndexChanged does not fire and the button would have no text.
    UpdateLoginButton();
}

CSyncPage::~CSyncPage()
{
    // The worker reads m_bLoginCancelled and uses the flow through a bare pointer, so it must be
    // over before the members go. Joining without cancelling could hold up the destructor for as
    // long as the flow polls.
    if (m_bLoginRuns) {
        m_bLoginCancelled = true;
        m_pFlow->Abort();
    }
    m_loginThread.Join();
}

void CSyncPage::SetLoginSeamsForTests(CBrowserOpener opener, CPasswordKeeper keeper, int nPollMs)
{
    g_testOpener = std::move(opener);
    g_testKeeper = std::move(keeper);
    g_nTestPollMs = nPollMs;
}

void CSyncPage::UpdateLoginButton()
{
    m_pLogin->setText(LoadResourceString(m_bLoginRuns ? IDS_LOGIN_CANCEL : IDS_LOGIN_BUTTON));
    // During a login the button cancels, whatever service is chosen meanwhile, and is disabled
    // once cancelling has begun. Otherwise it works only for Nextcloud.
    m_pLogin->setEnabled(m_bLoginRuns ? !m_bLoginCancelled : m_pService->currentData().toString() ==
                                                                 QLatin1String("nextcloud"));
}

void CSyncPage::OnLogin()
{
    if (m_bLoginRuns)
        CancelLogin();
    else
        StartLogin();
}

void CSyncPage::StartLogin()
{
    QString server = m_pServer->text().trimmed();
    // Drops all trailing slashes, so "host//" becomes "host". An entry of nothing but slashes ends
    // up empty and gets the message for a missing server.
    while (server.endsWith(u'/'))
        server.chop(1);
    if (server.isEmpty()) {
        m_pLoginStatus->setText(LoadResourceString(IDS_LOGIN_NO_SERVER));
        return;
    }
    // The grant comes back with the app password: only over https, or to this machine.
    const QString refused = CheckSyncServerAddress(server);
    if (!refused.isEmpty()) {
        m_pLoginStatus->setText(LoadResourceString(IDS_SYNC_BAD_SERVER).arg(refused));
        return;
    }
    // An earlier worker holds a bare pointer to the old flow, so it has to have ended before
    // m_pFlow is replaced.
    m_loginThread.Join();
    // The network settings are read here, on the UI thread.
    m_pFlow = std::make_unique<CNextcloudLoginFlow>(server);
    // The password is kept under this address, not under the field's text, which the user can edit
    // while the login runs.
    m_strLoginServer = server;
    m_bLoginCancelled = false;
    m_bLoginRuns = true;
    m_pLoginStatus->clear();
    UpdateLoginButton();
    // These values are fetched before the thread starts, so that the worker touches no member of
    // the page but m_bLoginCancelled.
    CNextcloudLoginFlow* flow = m_pFlow.get();
    const HWND wnd = m_wndLogin.GetSafeHwnd();
    const int pollMs = g_nTestPollMs > 0 ? g_nTestPollMs : kLoginPollMs;
    m_loginThread.Start([this, flow, wnd, pollMs] {
        auto ended = std::make_unique<CLoginEnded>();
        CLoginFlowStart start;
        if (flow->Start(&start, &ended->strError)) {
            PostMessage(wnd, WM_LOGIN_ADDRESS, 0, std::make_unique<QString>(start.strLoginUrl));
            // The limit is a number of polls: 600000 / 2000 gives 300. The max keeps one poll when
            // the interval is longer than the whole wait and the division gives 0.
            ended->nPoll = flow->WaitForGrant(start, pollMs, std::max(1, kLoginWaitMs / pollMs),
                                              [this] { return m_bLoginCancelled.load(); }, &ended->result,
                                              &ended->strError);
        }
        // Read after the wait, so a cancel that comes in just as the grant does still wins and the
        // password is not kept.
        ended->bCancelled = m_bLoginCancelled.load();
        PostMessage(wnd, WM_LOGIN_ENDED, 0, std::move(ended));
    });
}

// The flag is set before Abort so that the broken-off flow is reported as cancelled, not as
// failed. m_bLoginRuns stays true until WM_LOGIN_ENDED arrives.
void CSyncPage::CancelLogin()
{
    // The flow's end, which follows at once, says so.
    m_bLoginCancelled = true;
    m_pFlow->Abort();
    UpdateLoginButton();
}

LRESULT CSyncPage::OnLoginMessage(UINT message, LPARAM lParam)
{
    if (message == WM_LOGIN_ADDRESS) {
        // Takes over the string before anything else, so the early return below frees it too.
        const std::unique_ptr<QString> address(reinterpret_cast<QString*>(lParam));
        // The user may have cancelled after the address was posted; no browser is opened then.
        if (m_bLoginCancelled)
            return 0;
        const QUrl url(*address);
        const bool bOpened = g_testOpener ? g_testOpener(url) : QDesktopServices::openUrl(url);
        m_pLoginStatus->setText(bOpened ? LoadResourceString(IDS_LOGIN_WAITING)
                                        : LoadResourceString(IDS_LOGIN_NO_BROWSER).arg(*address));
    } else if (message == WM_LOGIN_ENDED) {
        std::unique_ptr<CLoginEnded> ended(reinterpret_cast<CLoginEnded*>(lParam));
        // Has to come before EndLogin, which destroys the flow. The worker has posted its last
        // message by now, so the wait is short.
        m_loginThread.Join();
        if (ended->bCancelled) {
            EndLogin(LoadResourceString(IDS_LOGIN_CANCELLED));
        } else if (ended->nPoll == CNextcloudLoginFlow::CPoll::Granted) {
            const QString user = ended->result.strUser;
            // The user may have changed the service or the name while waiting, so both are set to
            // match the password being kept. They reach the profile only with Save.
            m_pService->setCurrentIndex(m_pService->findData(QStringLiteral("nextcloud")));
            m_pUser->setText(user);
            QString error;
            const bool bKept = g_testKeeper ? g_testKeeper(m_strLoginServer, user, ended->result.strAppPassword, &error)
                                            : StoreSyncPassword(m_strLoginServer, user, ended->result.strAppPassword,
                                                                &error);
            // Comes after the keeper has returned, since the keeper is handed this same string.
            ended->result.strAppPassword.fill(u'\0');
            EndLogin(bKept ? LoadResourceString(IDS_LOGIN_KEPT).arg(user)
                           : LoadResourceString(IDS_LOGIN_NOT_KEPT).arg(user, error));
        } else {
            EndLogin(LoadResourceString(IDS_LOGIN_FAILED).arg(ended->strError));
        }
    }
    return 0;
}

void CSyncPage::EndLogin(const QString& status)
{
    // Cleared before UpdateLoginButton, which would otherwise go on showing the cancel text.
    m_bLoginRuns = false;
    m_pFlow.reset();
    m_pLoginStatus->setText(status);
    UpdateLoginButton();
}

void CSyncPage::Load()
{
    IAppProfile* profile = AfxGetProfile();
    m_pEnabled->setChecked(profile->GetProfileInt(SECTION_SYNC, ENTRY_SYNC_ENABLED, 0) != 0);
    // Gpodder is the starting value, for a profile that has no service stored yet.
    CSyncServiceKind kind = CSyncServiceKind::Gpodder;
    ParseSyncServiceName(profile->GetProfileString(SECTION_SYNC, ENTRY_SYNC_SERVICE, {}), &kind);
    m_pService->setCurrentIndex(kind == CSyncServiceKind::Nextcloud ? 1 : 0);
    m_pServer->setText(profile->GetProfileString(SECTION_SYNC, ENTRY_SYNC_SERVER, {}));
    m_pUser->setText(profile->GetProfileString(SECTION_SYNC, ENTRY_SYNC_USER, {}));
    m_pDevice->setText(profile->GetProfileString(SECTION_SYNC, ENTRY_SYNC_DEVICE, {}));
}

// A page that is switched off has no problem, so half-filled entries can still be saved. A missing
// password is not reported.
QString CSyncPage::Problem() const
{
    if (!m_pEnabled->isChecked())
        return {};
    const QString server = m_pServer->text().trimmed();
    if (server.isEmpty() || m_pUser->text().trimmed().isEmpty())
        return LoadResourceString(IDS_SYNC_INCOMPLETE);
    const QString refused = CheckSyncServerAddress(server);
    if (!refused.isEmpty())
        return LoadResourceString(IDS_SYNC_BAD_SERVER).arg(refused);
    const QString device = m_pDevice->text().trimmed();
    // The device is checked for gpodder only, and may be left empty there.
    if (m_pService->currentIndex() == 0 && !device.isEmpty() && !IsValidDeviceId(device))
        return LoadResourceString(IDS_SYNC_BAD_DEVICE);
    return {};
}

QString CSyncPage::Save()
{
    IAppProfile* profile = AfxGetProfile();
    const QString server = m_pServer->text().trimmed();
    const QString user = m_pUser->text().trimmed();
    profile->WriteProfileInt(SECTION_SYNC, ENTRY_SYNC_ENABLED, m_pEnabled->isChecked() ? 1 : 0);
    profile->WriteProfileString(SECTION_SYNC, ENTRY_SYNC_SERVICE, m_pService->currentData().toString());
    profile->WriteProfileString(SECTION_SYNC, ENTRY_SYNC_SERVER, server);
    profile->WriteProfileString(SECTION_SYNC, ENTRY_SYNC_USER, user);
    profile->WriteProfileString(SECTION_SYNC, ENTRY_SYNC_DEVICE, m_pDevice->text().trimmed());
    // Taken untrimmed, unlike the other entries, as spaces may belong to a password. The field is
    // cleared whether or not storing works, so after a failure it has to be typed again.
    const QString password = m_pPassword->text();
    m_pPassword->clear();
    QString error;
    // An empty field means no change: the store is not called. The settings above are already
    // written when storing fails.
    if (!password.isEmpty() && !StoreSyncPassword(server, user, password, &error))
        return LoadResourceString(IDS_SYNC_PASSWORD_NOT_KEPT).arg(error);
    return {};
}
