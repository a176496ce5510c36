// The episode list's commands on its selected rows: the context menu with its enabling
// rules and the send-to submenu, the Get and Cancel buttons' work, mark and unmark, the
// description, removal, play, the phone and the host's other targets, information, the
// feed check, the editors, conversion, the podcast's folder, and the double-click.
//
// File lists handed to the host are owned here and sent (never posted), so they are valid
// exactly while the host handles the message. Episodes handed to DeleteEpisodes are gone
// when it returns: nothing here looks at them again.
#include "views/episodelist.h"

#include "conversion/audioconversion.h"
#include "dialogs/descriptiondlg.h"
#include "dialogs/mediainfo.h"
#include "framework/core/resources.h"
#include "framework/core/userprompt.h"
#include "framework/core/wnd.h"
#include "framework/ui/cmdui.h"
#include "framework/ui/menu.h"
#include "host/graph.h"
#include "host/gui/editoritem.h"
#include "host/gui/extimage.h"
#include "host/gui/meditordialog.h"
#include "host/gui/soundeditordlg.h"
#include "panel/playtarget.h"
#include "store/archivesaver.h"
#include "store/episode.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"
#include "views/podcastlist.h"

#include <QProcess>
#include <algorithm>
#include <array>

namespace {

constexpr UINT IDR_EPISODE_MENU = 11572;
constexpr UINT IDS_SEND_TO = 11519;
constexpr UINT IDS_DELETE_FILES_QUESTION = 11563;
// Positions in the episode menu: the item kept only for downloaded audio, and where the
// send-to submenu goes in its place's neighbourhood.
constexpr UINT nAudioOnlyItemPos = 7;
constexpr UINT nSendToPos = 8;
constexpr int nEditorThumbnailSize = 50;
// The send-to commands: one per host target after the first string, as many as ids exist.
constexpr int nMaxSendTargets = static_cast<int>(ID_EPISODE_SEND_LAST - ID_EPISODE_SEND_FIRST);

LRESULT SendToHost(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    return ::SendMessage(AfxGetMainWnd(), message, wParam, lParam);
}

template <typename T>
LPARAM AddressOf(T& object)
{
    return reinterpret_cast<LPARAM>(&object);
}

// A starting worker may move its episode to another path under the podcast's lock.
QString LocalPathOf(const CEpisode* pEpisode)
{
    CSingleLock lock(pEpisode->m_pPodcast->m_lock);
    return pEpisode->m_strLocalPath;
}

bool IsWaitingOrBelowFull(const CEpisode* pEpisode)
{
    const int nStatus = pEpisode->m_nStatus.load();
    return nStatus == EPISODE_WAITING || (nStatus == EPISODE_DOWNLOADING && pEpisode->m_nPercent.load() < 100);
}

bool IsQueuedOrDone(const CEpisode* pEpisode)
{
    const int nStatus = pEpisode->m_nStatus.load();
    return nStatus == EPISODE_WAITING || nStatus == EPISODE_DOWNLOADING || nStatus == EPISODE_DOWNLOADED;
}

bool IsDownloaded(const CEpisode* pEpisode) { return pEpisode->m_nStatus.load() == EPISODE_DOWNLOADED; }

// A host target name as a menu text: "&" shows as itself, not as a mnemonic.
QString MenuText(QString strName) { return strName.replace(u'&', QStringLiteral("&&")); }

// Asks the host whether it can send the episode's file to the phone.
bool HostCanSendToPhone(const CEpisode&)
{
    int nCanSend = 1;
    std::array<int, 16> scratch{};
    // The host may clear the flag; an answer of 1 overrules that and keeps the command
    // enabled, any other answer leaves the flag as the host left it.
    if (SendToHost(WM_HOST_CAN_SEND, static_cast<WPARAM>(AddressOf(nCanSend)), AddressOf(scratch)) == 1)
        nCanSend = 1;
    return nCanSend != 0;
}

// Puts the send-to submenu with the host's targets into the episode menu.
void InsertSendToMenu(CMenu& popup)
{
    CMenu sendTo;
    sendTo.CreatePopupMenu();
    CStringList targets;
    SendToHost(WM_HOST_GET_TARGETS, static_cast<WPARAM>(AddressOf(targets)), 1);
    // The host's first string is not a target; the ids end after the last send command.
    const int nLast = std::min<int>(static_cast<int>(targets.size()) - 1, nMaxSendTargets);
    for (int i = 1; i <= nLast; ++i)
        sendTo.AppendMenu(MF_STRING, ID_EPISODE_SEND_FIRST + static_cast<UINT>(i), MenuText(targets.at(i)));
    popup.InsertMenu(nSendToPos, MF_BYPOSITION | MF_POPUP, sendTo, LoadResourceString(IDS_SEND_TO));
    // Without a target after the first string the submenu would lead nowhere.
    if (targets.size() <= 1)
        popup.EnableMenuItem(nSendToPos, MF_BYPOSITION | MF_GRAYED);
}

void EnableMenuCommands(CMenu& popup, const CEpisodeMenuFlags& flags)
{
    const auto enable = [&popup](UINT nID, bool bEnable) {
        popup.EnableMenuItem(nID, MF_BYCOMMAND | (bEnable ? MF_ENABLED : MF_GRAYED));
    };
    enable(ID_PODCAST_GET, flags.bDownload);
    enable(ID_PODCAST_CANCEL, flags.bCancel);
    enable(ID_EPISODE_TO_PHONE, flags.bToPhone);
    enable(ID_EPISODE_MARK, flags.bMark);
    enable(ID_EPISODE_UNMARK, flags.bUnmark);
    enable(ID_EPISODE_PLAY, flags.bPlay);
    enable(ID_EPISODE_EDIT, flags.bEdit);
    enable(ID_EPISODE_INFO, flags.bInfo);
    enable(ID_PODCAST_DESCRIPTION, flags.bDescription);
    enable(ID_EPISODE_MARK_PLAYED, flags.bMarkPlayed);
    enable(ID_EPISODE_MARK_UNPLAYED, flags.bMarkUnplayed);
    enable(ID_EPISODE_MARK_NEW, flags.bMarkNew);
    enable(ID_PODCAST_REMOVE, true);
}

} // namespace

CEpisodeMenuFlags EpisodeMenuFlags(const CEpisodePtrList& episodes, bool bFetching,
                                   const std::function<bool(const CEpisode&)>& canSendToPhone)
{
    CEpisodeMenuFlags flags;
    flags.bPlay = flags.bInfo = flags.bDescription = episodes.size() == 1;
    int nKind = -1; // none remembered yet
    for (const CEpisode* pEpisode : episodes) {
        const bool bDownloaded = IsDownloaded(pEpisode);
        if (flags.bDownload && (bFetching || IsQueuedOrDone(pEpisode)))
            flags.bDownload = false;
        if (flags.bCancel && !IsWaitingOrBelowFull(pEpisode))
            flags.bCancel = false;
        if (flags.bToPhone)
            flags.bToPhone = bDownloaded && canSendToPhone(*pEpisode);
        if (pEpisode->m_bMarked)
            flags.bMark = false;
        else
            flags.bUnmark = false;
        if (!bDownloaded)
            flags.bPlay = flags.bInfo = false;
        if (flags.bEdit) {
            if (!bDownloaded)
                flags.bEdit = false;
            else if (nKind < 0)
                nKind = pEpisode->m_nKind.load();
            else if (pEpisode->m_nKind.load() != nKind)
                flags.bEdit = false;
        }
        if (flags.bSendTo && (!bDownloaded || pEpisode->m_nKind.load() != MEDIA_AUDIO))
            flags.bSendTo = false;
        // A mixed selection can be marked either way; each command changes those it applies to.
        flags.bMarkPlayed = flags.bMarkPlayed || !pEpisode->m_bPlayed;
        flags.bMarkUnplayed = flags.bMarkUnplayed || pEpisode->m_bPlayed;
        flags.bMarkNew = flags.bMarkNew || !pEpisode->m_bNew;
    }
    return flags;
}

// ---- Selection -----------------------------------------------------------------------------

CEpisodePtrList CEpisodeList::GetSelectedEpisodes() const
{
    CEpisodePtrList episodes;
    if (!GetSafeHwnd())
        return episodes;
    for (int nRow = GetNextItem(-1, LVNI_SELECTED); nRow >= 0; nRow = GetNextItem(nRow, LVNI_SELECTED)) {
        if (auto* pEpisode = reinterpret_cast<CEpisode*>(GetItemData(nRow)))
            episodes.push_back(pEpisode);
    }
    return episodes;
}

CEpisode* CEpisodeList::GetFirstSelectedEpisode() const
{
    const int nRow = GetSafeHwnd() ? GetNextItem(-1, LVNI_SELECTED) : -1;
    return nRow >= 0 ? reinterpret_cast<CEpisode*>(GetItemData(nRow)) : nullptr;
}

QStringList CEpisodeList::LocatedSelectedFiles(BOOL* pbAllAudio) const
{
    QStringList paths;
    BOOL bAllAudio = TRUE;
    for (CEpisode* pEpisode : GetSelectedEpisodes()) {
        if (pEpisode->LocateFile() != 1)
            continue;
        paths.push_back(LocalPathOf(pEpisode));
        if (pEpisode->m_nKind.load() != MEDIA_AUDIO)
            bAllAudio = FALSE;
    }
    if (pbAllAudio)
        *pbAllAudio = bAllAudio;
    return paths;
}

// ---- Get and Cancel ------------------------------------------------------------------------

void CEpisodeList::NotifyCommandsChanged()
{
    CWnd* pParent = GetSafeHwnd() ? GetParent() : nullptr;
    if (!pParent)
        return;
    NMHDR hdr;
    hdr.hwndFrom = GetSafeHwnd();
    hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    hdr.code = ELN_COMMANDSCHANGED;
    pParent->SendMessage(WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
}

void CEpisodeList::DownloadSelected()
{
    if (!m_pShownPodcast)
        return;
    // A second download of an episode that has its file would replace a good file, and
    // its cancel would forget it.
    CEpisodePtrList episodes = GetSelectedEpisodes();
    episodes.remove_if(IsQueuedOrDone);
    if (episodes.empty())
        return;
    for (CEpisode* pEpisode : episodes) {
        pEpisode->m_nStatus = EPISODE_WAITING;
        RefreshEpisodeCell(pEpisode, COLUMN_STATUS);
    }
    Invalidate(TRUE);
    m_pShownPodcast->StartDownloads(episodes);
    NotifyCommandsChanged();
    NoteArchiveChanged(); // the queued episodes continue after a restart
}

void CEpisodeList::CancelSelected()
{
    if (!m_pShownPodcast)
        return;
    m_pShownPodcast->CancelDownloads(GetSelectedEpisodes());
    NotifyCommandsChanged();
    NoteArchiveChanged();
}

bool CEpisodeList::CanDownloadSelected() const
{
    if (m_pShownPodcast && m_pShownPodcast->m_bFetching)
        return false;
    const CEpisodePtrList episodes = GetSelectedEpisodes();
    return !episodes.empty() && std::none_of(episodes.begin(), episodes.end(), IsQueuedOrDone);
}

bool CEpisodeList::CanCancelSelected() const
{
    const CEpisodePtrList episodes = GetSelectedEpisodes();
    return !episodes.empty() && std::all_of(episodes.begin(), episodes.end(), IsWaitingOrBelowFull);
}

// ---- Context menu --------------------------------------------------------------------------

void CEpisodeList::OnContextMenu(CWnd*, CPoint pos)
{
    const CEpisodePtrList episodes = GetSelectedEpisodes();
    if (!m_pShownPodcast || episodes.empty())
        return;
    if (pos.x == -1 && pos.y == -1) {
        // From the keyboard: below the first selected row.
        CRect rcRow;
        GetItemRect(GetNextItem(-1, LVNI_SELECTED), &rcRow, LVIR_BOUNDS);
        pos = CPoint{rcRow.left, rcRow.bottom};
        ClientToScreen(&pos);
    }
    CMenu menu;
    if (!menu.LoadMenu(IDR_EPISODE_MENU))
        return;
    CMenu* pPopup = menu.GetSubMenu(0);
    if (!pPopup)
        return;

    const CEpisodeMenuFlags flags = EpisodeMenuFlags(episodes, m_pShownPodcast->m_bFetching, HostCanSendToPhone);
    if (flags.bEdit && flags.bSendTo)
        InsertSendToMenu(*pPopup);
    else
        pPopup->DeleteMenu(nAudioOnlyItemPos, MF_BYPOSITION);
    EnableMenuCommands(*pPopup, flags);
    pPopup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, pos.x, pos.y, this);
}

// ---- Commands ------------------------------------------------------------------------------

void CEpisodeList::OnEpisodeMark() { SetSelectedMarks(TRUE); }

void CEpisodeList::OnEpisodeUnmark() { SetSelectedMarks(FALSE); }

void CEpisodeList::SetSelectedMarks(BOOL bMarked)
{
    for (CEpisode* pEpisode : GetSelectedEpisodes())
        pEpisode->m_bMarked = bMarked;
    Invalidate(TRUE);
}

CEpisodeMenuFlags CEpisodeList::SelectionFlags() const
{
    return EpisodeMenuFlags(GetSelectedEpisodes(), m_pShownPodcast && m_pShownPodcast->m_bFetching,
                            [](const CEpisode&) { return false; });
}

void CEpisodeList::OnEpisodeMarkPlayed()
{
    for (CEpisode* pEpisode : GetSelectedEpisodes())
        pEpisode->SetPlayed(TRUE);
    RepaintListeningState();
}

void CEpisodeList::OnEpisodeMarkUnplayed()
{
    // Only played ones: marking an unplayed episode unplayed would also take its "new" and
    // where it stopped.
    for (CEpisode* pEpisode : GetSelectedEpisodes())
        if (pEpisode->m_bPlayed)
            pEpisode->SetPlayed(FALSE);
    RepaintListeningState();
}

void CEpisodeList::OnEpisodeMarkNew()
{
    for (CEpisode* pEpisode : GetSelectedEpisodes())
        pEpisode->MarkNew();
    RepaintListeningState();
}

void CEpisodeList::OnUpdateEpisodeMarkPlayed(CCmdUI* pCmdUI) { pCmdUI->Enable(SelectionFlags().bMarkPlayed); }

void CEpisodeList::OnUpdateEpisodeMarkUnplayed(CCmdUI* pCmdUI) { pCmdUI->Enable(SelectionFlags().bMarkUnplayed); }

void CEpisodeList::OnUpdateEpisodeMarkNew(CCmdUI* pCmdUI) { pCmdUI->Enable(SelectionFlags().bMarkNew); }

void CEpisodeList::OnPodcastDescription()
{
    CEpisode* pEpisode = GetFirstSelectedEpisode();
    if (!pEpisode)
        return;
    if (pEpisode->MarkSeen())
        RepaintListeningState(); // its title is no longer bold, its podcast has one new less
    CDescriptionDlg dlg(this);
    dlg.m_strDescription = pEpisode->m_strDescription;
    dlg.m_strNotes = pEpisode->FeedInfo().strNotes;
    dlg.m_strLabel1 = LoadResourceString(CDescriptionDlg::IDS_LABEL_PODCAST);
    dlg.m_strValue1 = m_pShownPodcast ? m_pShownPodcast->m_strTitle : QString();
    dlg.m_strLabel2 = LoadResourceString(CDescriptionDlg::IDS_LABEL_EPISODE);
    dlg.m_strValue2 = pEpisode->m_strTitle;
    // The episode's own picture, else its podcast's.
    dlg.m_arrArtwork = {pEpisode->FeedInfo().strImage, m_pShownPodcast ? m_pShownPodcast->m_strImage : QString()};
    dlg.DoModal();
}

void CEpisodeList::OnPodcastRemove()
{
    CPodcast* pPodcast = m_pShownPodcast;
    if (!pPodcast)
        return;
    SetRedraw(FALSE);
    BOOL bDeleteFiles = FALSE;
    const CEpisodePtrList selected = GetSelectedEpisodes();
    if (std::any_of(selected.begin(), selected.end(), IsDownloaded)) {
        const int nAnswer = AfxMessageBox(LoadResourceString(IDS_DELETE_FILES_QUESTION), MB_YESNOCANCEL);
        if (nAnswer != IDYES && nAnswer != IDNO) {
            SetRedraw(TRUE);
            return;
        }
        bDeleteFiles = nAnswer == IDYES;
    }
    // The rows go before their episodes do, so no row ever shows a destroyed record.
    CEpisodePtrList removed;
    for (int nRow = GetNextItem(-1, LVNI_SELECTED); nRow >= 0; nRow = GetNextItem(-1, LVNI_SELECTED)) {
        if (auto* pEpisode = reinterpret_cast<CEpisode*>(GetItemData(nRow)))
            removed.push_back(pEpisode);
        DeleteItem(nRow);
    }
    pPodcast->DeleteEpisodes(removed, bDeleteFiles);
    NoteArchiveChanged();
    if (GetItemCount() == 0 && m_wndEmpty.GetSafeHwnd())
        m_wndEmpty.ShowWindow(SW_SHOW);
    SetRedraw(TRUE);
    Invalidate(TRUE);
}

void CEpisodeList::OnEpisodePlay()
{
    CEpisode* pEpisode = GetFirstSelectedEpisode();
    if (!pEpisode)
        return;
    // The host answers with the panel's play operation, which plays this target and walks
    // the shown podcast for next and previous.
    SetPlayTarget(GetParent(), m_pShownPodcast, pEpisode);
    SendToHost(WM_HOST_PLAY_REQUEST);
}

void CEpisodeList::OnEpisodeToPhone()
{
    CStringList paths;
    for (const CEpisode* pEpisode : GetSelectedEpisodes())
        paths.push_back(LocalPathOf(pEpisode));
    const LRESULT nPhone = SendToHost(WM_HOST_QUERY_PHONE);
    if (nPhone == 0)
        return;
    if (nPhone == 1)
        SendToHost(WM_HOST_SEND_TO_PHONE, static_cast<WPARAM>(AddressOf(paths)), 0);
    else
        SendToHost(WM_HOST_SEND_FILES_TO, 0, AddressOf(paths));
}

void CEpisodeList::OnEpisodeInfo()
{
    CEpisode* pEpisode = GetFirstSelectedEpisode();
    if (!pEpisode || pEpisode->LocateFile() != 1)
        return;
    ShowMediaInfo(LocalPathOf(pEpisode), pEpisode->m_nKind.load(), this);
}

void CEpisodeList::OnPodcastUpdate()
{
    if (!m_pShownPodcast)
        return;
    m_pShownPodcast->StartFetch();
    NotifyCommandsChanged();
}

void CEpisodeList::OnEpisodeEdit()
{
    // The editors open files the player may hold.
    SendToHost(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_HOST_STOP_PLAYBACK), 0), 0);
    CEditorItemList items;
    int nKind = -1;
    for (CEpisode* pEpisode : GetSelectedEpisodes()) {
        if (pEpisode->LocateFile() != 1)
            continue;
        CEditorItem item;
        item.m_strPath = LocalPathOf(pEpisode);
        nKind = pEpisode->m_nKind.load();
        if (nKind == MEDIA_VIDEO) {
            CGraph graph;
            graph.SetFile(item.m_strPath);
            graph.SetThumbnailSize(nEditorThumbnailSize, nEditorThumbnailSize);
            auto pThumbnail = std::make_unique<extImage>();
            if (graph.GetMediaInfo() >= 0 && pThumbnail->CreateFromGraph(graph))
                item.m_pThumbnail = std::move(pThumbnail);
        }
        items.push_back(std::move(item));
    }
    if (items.empty())
        return;
    if (nKind == MEDIA_VIDEO) {
        CMEditorDialog dlg(nullptr);
        dlg.SetItemList(items);
        dlg.DoModal();
    } else if (nKind == MEDIA_AUDIO) {
        CSoundEditorDlg dlg(nullptr);
        dlg.SetFilelistV(items);
        dlg.DoModal();
    }
}

void CEpisodeList::OnEpisodeConvert()
{
    const CEpisodePtrList selected = GetSelectedEpisodes();
    RunAudioConversion(std::vector<CEpisode*>(selected.begin(), selected.end()), this);
}

void CEpisodeList::OnEpisodeOpenFolder()
{
    if (!m_pShownPodcast || m_pShownPodcast->m_strFolder.isEmpty())
        return;
    // The folder is one argument of its own: no shell sees it, so blanks, commas, quotes
    // and "$" in a podcast's folder name reach the file manager unchanged.
    QProcess::startDetached(QStringLiteral("xdg-open"), {m_pShownPodcast->m_strFolder});
}

void CEpisodeList::OnEpisodeSendTo(UINT nID)
{
    BOOL bAllAudio = TRUE;
    CStringList paths = LocatedSelectedFiles(&bAllAudio);
    CStringList targets;
    SendToHost(WM_HOST_GET_TARGETS, static_cast<WPARAM>(AddressOf(targets)), bAllAudio ? 1 : 0);
    const qsizetype nPos = static_cast<qsizetype>(nID - ID_EPISODE_SEND_FIRST);
    if (nPos <= 0 || nPos >= targets.size())
        return;
    QString strTarget = targets.at(nPos);
    if (!bAllAudio)
        SendToHost(WM_HOST_MIXED_MEDIA);
    SendToHost(WM_HOST_SEND_FILES, static_cast<WPARAM>(AddressOf(strTarget)), AddressOf(paths));
}

// ---- Double-click --------------------------------------------------------------------------

void CEpisodeList::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    // The first selected episode counts, not the row under the mouse.
    if (const CEpisode* pEpisode = GetFirstSelectedEpisode()) {
        switch (pEpisode->m_nStatus.load()) {
        case EPISODE_DOWNLOADED: OnEpisodePlay(); break;
        case EPISODE_NONE:
        case EPISODE_FAILED: DownloadSelected(); break;
        default: break;
        }
    }
    CListCtrlEx::OnLButtonDblClk(nFlags, point);
}
