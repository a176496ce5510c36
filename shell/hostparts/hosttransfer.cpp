/*
 * Turns the panel's transfer messages into calls on the send targets and the phone view.
 * HandleMessage casts the raw parameters and picks a handler; those that take files look up a
 * CTargetFolder and end in SendTo, which hands the files over, refreshes the view and passes the
 * outcome to Report. m_bMixedMedia carries a remark from one message to the next hand-over, so it
 * has to be set before the file message it belongs to.
 */
#include "hosttransfer.h"

#include "phoneview.h"
#include "sendtargets.h"

#include <algorithm>

CHostTransfer::CHostTransfer(CSendTargets& targets, CPhoneView* phoneView)
    : m_targets(targets), m_pPhoneView(phoneView)
{
}

bool CHostTransfer::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    LRESULT answer = 0;
    switch (message) {
    case WM_HOST_CAN_SEND:
        answer = OnCanSend(reinterpret_cast<int*>(wParam));
        break;
    case WM_HOST_GET_TARGETS:
        OnGetTargets(reinterpret_cast<CStringList*>(wParam), lParam != 0);
        break;
    case WM_HOST_MIXED_MEDIA:
        OnMixedMedia();
        break;
    case WM_HOST_SEND_FILES:
        OnSendFiles(reinterpret_cast<const QString*>(wParam), reinterpret_cast<const CStringList*>(lParam));
        break;
    case WM_HOST_QUERY_PHONE:
        answer = OnQueryPhone();
        break;
    case WM_HOST_SEND_TO_PHONE:
        OnSendToPhone(reinterpret_cast<const CStringList*>(wParam));
        break;
    case WM_HOST_DROP_QUERY:
        answer = OnDropQuery(reinterpret_cast<const CPoint*>(wParam), reinterpret_cast<char16_t*>(lParam));
        break;
    case WM_HOST_SEND_FILES_TO:
        OnSendFilesTo(static_cast<int>(wParam), reinterpret_cast<const CStringList*>(lParam));
        break;
    default:
        // Returns before the answer is stored, so *result keeps the caller's value for a message
        // that is not handled here.
        return false;
    }
    if (result)
        *result = answer;
    return true;
}

LRESULT CHostTransfer::OnCanSend(int* flag)
{
    // The phone is a folder of this host: it is always there to take downloaded files.
    if (flag)
        *flag = 1;
    return 1;
}

LRESULT CHostTransfer::OnQueryPhone()
{
    return 1;
}

void CHostTransfer::OnGetTargets(CStringList* list, BOOL)
{
    if (list)
        m_targets.GetTargets(*list);
}

void CHostTransfer::OnMixedMedia()
{
    m_bMixedMedia = true;
}

void CHostTransfer::OnSendFiles(const QString* target, const CStringList* paths)
{
    // Only a null pointer selects the phone; an empty name is still looked up like any other.
    if (!target)
        return SendTo(m_targets.GetPhone(), paths);
    if (CTargetFolder* folder = m_targets.Find(*target))
        return SendTo(*folder, paths);
    // A hand-over that finds no target uses up the mark as well; otherwise the remark would turn
    // up in the report of a later, unrelated transfer.
    m_bMixedMedia = false;
    Report(QStringLiteral("There is no send target named \"%1\"").arg(*target));
}

void CHostTransfer::OnSendToPhone(const CStringList* paths)
{
    SendTo(m_targets.GetPhone(), paths);
}

void CHostTransfer::OnSendFilesTo(int code, const CStringList* paths)
{
    if (code == HOST_TARGET_PHONE || code == HOST_DROP_PHONE)
        return SendTo(m_targets.GetPhone(), paths);
    m_bMixedMedia = false;
    Report(QStringLiteral("There is no send target with the code %1").arg(code));
}

LRESULT CHostTransfer::OnDropQuery(const CPoint* screenPoint, char16_t* name)
{
    // Emptied before any return, so that a reused buffer does not keep an earlier target's name
    // when the answer is not HOST_DROP_NAMED.
    if (name)
        name[0] = 0;
    if (!screenPoint || !m_pPhoneView)
        return HOST_DROP_NONE;
    switch (m_pPhoneView->AreaAt(QPoint(screenPoint->x, screenPoint->y))) {
    case CPhoneView::EArea::None:
        return HOST_DROP_NONE;
    case CPhoneView::EArea::Phone:
        return HOST_DROP_PHONE;
    case CPhoneView::EArea::MusicZone:
        break;
    }
    // A named target needs somewhere to write its name.
    if (!name)
        return HOST_DROP_NONE;
    const QString& target = CSendTargets::MusicName();
    // One element stays free for the closing zero, so a name that would fill the whole buffer
    // loses its last character.
    const qsizetype n = std::min<qsizetype>(target.size(), HOST_DROP_TARGET_CHARS - 1);
    std::copy_n(reinterpret_cast<const char16_t*>(target.utf16()), n, name);
    name[n] = 0;
    return HOST_DROP_NAMED;
}

void CHostTransfer::SendTo(CTargetFolder& target, const CStringList* paths)
{
    // A null list is received as an empty one, so the refresh and the report still follow.
    const auto results = target.Receive(paths ? *paths : CStringList(), m_fnNameRule);
    QString report = CTargetFolder::Summary(target.GetName(), results);
    if (m_bMixedMedia)
        report += QStringLiteral(" (not every file is audio)");
    m_bMixedMedia = false;
    if (m_pPhoneView)
        m_pPhoneView->Refresh();
    Report(report);
}

void CHostTransfer::Report(const QString& text)
{
    m_strLastReport = text;
    if (m_pPhoneView)
        m_pPhoneView->ShowReport(text);
    if (m_fnReport)
        m_fnReport(text);
}
