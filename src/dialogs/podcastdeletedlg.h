// Asks the user to confirm the removal of the selected podcasts, with a "do not ask again"
// check box: once confirmed with the box ticked, "NoQueryPodcastRemove" in section
// "Settings" is stored, and from then on the dialog ends with OK without ever showing. A
// second box asks for the podcasts' downloaded files to go too (off unless ticked, so also
// whenever the dialog does not show).
#pragma once

#include "framework/ui/bitmap.h"
#include "framework/ui/dialog.h"
#include "framework/ui/static.h"

class CPodcastDeleteDlg : public CDialog {
public:
    enum { IDD = 11669 };
    static constexpr int IDC_NO_QUERY = 11670;
    static constexpr UINT IDB_REMOVE_PODCAST = 11671; // 34 x 35, the system's own bitmap
    static constexpr int IDC_REMOVE_PICTURE = 11672;
    static constexpr int IDC_DELETE_FILES = 11777;

    explicit CPodcastDeleteDlg(CWnd* pParentWnd = nullptr);

    // Do not ask again (check box 11670).
    int m_bNoQuery = 0;
    // Delete the files the application downloaded for the podcasts (check box 11777).
    int m_bDeleteFiles = 0;

protected:
    void PreSubclassWindow() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    // The check box blends with the panel's background.
    HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) override;

    CBitmap m_bmpImage;
    CStatic m_wndImage;
};
