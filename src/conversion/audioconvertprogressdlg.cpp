#include "conversion/audioconvertprogressdlg.h"

#include "dialogs/dialogutil.h"
#include "framework/core/userprompt.h"

#include <algorithm>
#include <climits>

namespace {

constexpr UINT IDC_CONVERT_FILE_PROGRESS = 11578;
constexpr UINT IDC_CONVERT_TOTAL_PROGRESS = 11579;

int ToBarUnits(UINT nUnits) { return int(std::min<UINT>(nUnits, INT_MAX)); }

} // namespace

BEGIN_MESSAGE_MAP(CAudioConvertProgressDlg, CDialog)
    ON_MESSAGE(WM_CONVERT_PROGRESS, OnConvertProgress)
    ON_MESSAGE(WM_CONVERT_ERROR, OnConvertError)
END_MESSAGE_MAP()

CAudioConvertProgressDlg::CAudioConvertProgressDlg(CWnd* pParent) : CDialog(IDD, pParent) {}

// The window's teardown has stopped the worker already; this covers a window that was
// never torn down.
CAudioConvertProgressDlg::~CAudioConvertProgressDlg() { StopWorker(); }

void CAudioConvertProgressDlg::StopWorker()
{
    {
        // The flag under the lock the worker checks it with, and the converter's cancel for
        // a conversion that is running, in one step: the worker starts nothing after it.
        CSingleLock lock(m_lock);
        m_bCancel = TRUE;
        if (m_pConverter)
            m_pConverter->Cancel();
    }
    m_hThread.Join();
}

void CAudioConvertProgressDlg::PreSubclassWindow()
{
    CDialog::PreSubclassWindow();
    AddRightToLeftStyles(*this);
}

void CAudioConvertProgressDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CONVERT_FILE_PROGRESS, m_wndFileProgress);
    DDX_Control(pDX, IDC_CONVERT_TOTAL_PROGRESS, m_wndTotalProgress);
}

BOOL CAudioConvertProgressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_arrSources.isEmpty()) {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    // Everything the progress handlers read is set up before the worker starts.
    m_wndTotalProgress.SetRange32(0, 100);
    m_nShare = GetConvertShare(m_arrSources.size());
    const HWND hWnd = GetSafeHwnd();
    m_hThread.Start([this, hWnd] { ConvertAll(hWnd); });
    return TRUE;
}

void CAudioConvertProgressDlg::ConvertAll(HWND hWnd)
{
    for (qsizetype i = 0; i < m_arrSources.size(); ++i) {
        const QString& strSource = m_arrSources.at(i);  // read only: no detach on this thread
        const int nType = GetConvertSourceType(strSource);
        if (nType < 0)
            continue;
        const QString strOutput = GetConvertOutputPath(strSource, m_nFormat);
        if (strOutput.isEmpty())
            continue;
        CWaveConverter* pConverter = nullptr;
        {
            // Made under the lock, so that a teardown either sees the converter and cancels
            // it or has set the stop request before it exists.
            CSingleLock lock(m_lock);
            if (!m_pConverter)
                m_pConverter = std::make_unique<CWaveConverter>();
            pConverter = m_pConverter.get();
        }
        pConverter->SetToAACInfo(strSource, nType, strOutput, m_nFormat, hWnd);
        pConverter->SetBitrate(m_nBitrate);
        const COutputStamp before = GetOutputStamp(strOutput);
        bool bStart = false;
        {
            CSingleLock lock(m_lock);
            bStart = !m_bCancel;
            if (bStart)
                m_nCurrent = int(i);
        }
        // A stop request that comes after this point cancels the converter, and its cancel
        // stays in force, so no conversion runs past a teardown.
        if (bStart)
            pConverter->Convert(0);
        m_listOutputs.append(strOutput);
        m_arrOutputStamps.push_back(before);
    }
    m_bFinished = true;
    ::PostMessage(hWnd, WM_COMMAND, IDOK, 0);
}

void CAudioConvertProgressDlg::OnOK()
{
    if (m_bFinished)
        CDialog::OnOK();
}

LRESULT CAudioConvertProgressDlg::OnConvertProgress(WPARAM wParam, LPARAM lParam)
{
    const UINT nTotal = UINT(wParam);
    const UINT nDone = UINT(lParam);
    CSingleLock lock(m_lock);
    // A report without a total cannot be placed on either bar.
    if (m_bCancel || nTotal == 0)
        return 0;
    if (nDone == 1)
        m_wndFileProgress.SetRange32(0, ToBarUnits(nTotal));
    m_wndFileProgress.SetPos(ToBarUnits(nDone));
    m_wndTotalProgress.SetPos(ToBarUnits(GetTotalProgressPos(m_nShare, UINT(m_nCurrent), nDone, nTotal)));
    return 0;
}

LRESULT CAudioConvertProgressDlg::OnConvertError(WPARAM wParam, LPARAM /*lParam*/)
{
    // The converter hands the text over; the run goes on with the next source.
    const std::unique_ptr<QString> pText(reinterpret_cast<QString*>(wParam));
    if (pText)
        AfxMessageBox(*pText, MB_OK | MB_ICONSTOP);
    return 0;
}

void CAudioConvertProgressDlg::OnDestroy()
{
    StopWorker();
    CDialog::OnDestroy();
    m_bFailed = FindUnwrittenOutput();
}

BOOL CAudioConvertProgressDlg::FindUnwrittenOutput() const
{
    for (qsizetype i = 0; i < m_listOutputs.size(); ++i)
        if (!IsOutputWritten(m_listOutputs[i], m_arrOutputStamps[size_t(i)]))
            return TRUE;
    return FALSE;
}
