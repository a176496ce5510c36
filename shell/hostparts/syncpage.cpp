#include "syncpage.h"

#include "syncsecret.h"

#include "framework/core/profile.h"
#include "framework/core/resources.h"
#include "sync/syncconnection.h"
#include "sync/syncservice.h"
#include "sync/syncsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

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
    auto* form = new QFormLayout(this);
    form->addRow(m_pEnabled);
    form->addRow(LoadResourceString(IDS_SYNC_SERVICE), m_pService);
    form->addRow(LoadResourceString(IDS_SYNC_SERVER), m_pServer);
    form->addRow(LoadResourceString(IDS_SYNC_USER), m_pUser);
    form->addRow(LoadResourceString(IDS_SYNC_DEVICE), m_pDevice);
    form->addRow(LoadResourceString(IDS_SYNC_PASSWORD), m_pPassword);
    Load();
}

void CSyncPage::Load()
{
    IAppProfile* profile = AfxGetProfile();
    m_pEnabled->setChecked(profile->GetProfileInt(SECTION_SYNC, ENTRY_SYNC_ENABLED, 0) != 0);
    CSyncServiceKind kind = CSyncServiceKind::Gpodder;
    ParseSyncServiceName(profile->GetProfileString(SECTION_SYNC, ENTRY_SYNC_SERVICE, {}), &kind);
    m_pService->setCurrentIndex(kind == CSyncServiceKind::Nextcloud ? 1 : 0);
    m_pServer->setText(profile->GetProfileString(SECTION_SYNC, ENTRY_SYNC_SERVER, {}));
    m_pUser->setText(profile->GetProfileString(SECTION_SYNC, ENTRY_SYNC_USER, {}));
    m_pDevice->setText(profile->GetProfileString(SECTION_SYNC, ENTRY_SYNC_DEVICE, {}));
}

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
    const QString password = m_pPassword->text();
    m_pPassword->clear();
    QString error;
    if (!password.isEmpty() && !StoreSyncPassword(server, user, password, &error))
        return LoadResourceString(IDS_SYNC_PASSWORD_NOT_KEPT).arg(error);
    return {};
}
