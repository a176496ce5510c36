// A conversion run: a worker thread feeds the sources one by one to the converter while the
// file bar follows the current source and the total bar the whole run. Cancel stops it.
//
// The worker never touches the dialog's widgets: it talks to the dialog only through the
// converter's posted reports and the OK command it posts when it has been through every
// source. The dialog's thread never waits for anything the worker holds for long, so a
// report in flight cannot hold up the wait for the worker when the window goes away.
// One object makes one run: its converter's cancel stays in force once the run ended.
#pragma once

#include "conversion/conversionrules.h"
#include "framework/core/thread.h"
#include "framework/ui/dialog.h"
#include "framework/ui/progressctrl.h"
#include "host/waveconverter.h"
#include "store/podcastdefs.h"

#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

class CAudioConvertProgressDlg : public CDialog {
public:
    enum { IDD = 11575 };

    explicit CAudioConvertProgressDlg(CWnd* pParent = nullptr);
    ~CAudioConvertProgressDlg() override;

    // Filled by the caller before DoModal.
    QStringList m_arrSources;
    int m_nFormat = CONVERT_FORMAT_AAC;
    int m_nBitrate = 96;

    // Valid after DoModal until the dialog object is destroyed: the outputs in source order
    // (skipped sources leave no entry), and whether one of them was not written.
    CStringList m_listOutputs;
    BOOL m_bFailed = 0;

    // Shared with the worker. m_lock guards m_nCurrent, the stop request and the creation
    // of the converter; the stop request is atomic too, so that it can be looked at
    // without the lock.
    UINT m_nShare = 0;
    int m_nCurrent = 0;
    std::atomic<BOOL> m_bCancel{0};
    CCriticalSection m_lock;

    CProgressCtrl m_wndFileProgress;
    CProgressCtrl m_wndTotalProgress;

protected:
    void PreSubclassWindow() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Only the worker's OK ends the run as done; an OK before it has finished (the Enter
    // key) is ignored.
    void OnOK() override;
    void OnDestroy() override;
    LRESULT OnConvertProgress(WPARAM wParam, LPARAM lParam);
    LRESULT OnConvertError(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void ConvertAll(HWND hWnd);
    // Stops the worker from starting another conversion, cancels the running one and
    // waits for the worker to end.
    void StopWorker();
    BOOL FindUnwrittenOutput() const;

    CThread m_hThread;
    std::unique_ptr<CWaveConverter> m_pConverter;
    // What each entry of m_listOutputs named before its conversion ran.
    std::vector<COutputStamp> m_arrOutputStamps;
    std::atomic<bool> m_bFinished{false};
};
