/*
 * Runs the convert command as a chain of modal steps, options, conversion, then the hand-over
 * question, where each step can end it early.
 */
#include "conversion/audioconversion.h"

#include "conversion/audioconvertdlg.h"
#include "conversion/audioconvertprogressdlg.h"
#include "framework/core/resources.h"
#include "framework/core/userprompt.h"
#include "framework/core/wnd.h"
#include "store/episode.h"
#include "store/podcastdefs.h"

namespace {

constexpr UINT IDS_CONVERT_HAND_OVER = 11689;

} // namespace

void RunAudioConversion(const std::vector<CEpisode*>& episodes, CWnd* pParentWnd)
{
    CAudioConvertDlg optionsDlg(pParentWnd);
    if (optionsDlg.DoModal() != IDOK)
        return;

    QStringList sources;
    for (CEpisode* pEpisode : episodes)
        if (pEpisode && pEpisode->LocateFile() == 1)
            sources.append(pEpisode->m_strLocalPath);
    if (sources.isEmpty())
        return;

    // Must outlive the SendMessage below, which passes a pointer to its m_listOutputs; the call is
    // synchronous, so the list still exists while the host handles it.
    CAudioConvertProgressDlg progressDlg(pParentWnd);
    progressDlg.m_arrSources = sources;
    progressDlg.m_nFormat = optionsDlg.m_nFormat;
    progressDlg.m_nBitrate = optionsDlg.m_nBitrate;
    if (progressDlg.DoModal() != IDOK)
        return;
    // Set while the dialog's window is destroyed, so it is valid only after DoModal. One unwritten
    // output is enough to keep the whole list from being offered.
    if (progressDlg.m_bFailed) {
        AfxMessageBox(QStringLiteral("Fail to convert audio"), MB_OK | MB_ICONSTOP);
        return;
    }
    // Asked also when every source was skipped: the list is empty then.
    if (AfxMessageBox(LoadResourceString(IDS_CONVERT_HAND_OVER), MB_YESNO | MB_ICONQUESTION) == IDYES)
        ::SendMessage(AfxGetMainWnd(), WM_HOST_SEND_FILES, 0, reinterpret_cast<LPARAM>(&progressDlg.m_listOutputs));
}
