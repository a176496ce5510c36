// Shows the description of a podcast or an episode in a resizable white window: two
// labelled value lines above a large read-only text field and a Close button, and beside
// the value lines the artwork when the artwork cache has it. It only
// displays: Escape and the Close button close it, every other key is swallowed (Alt
// combinations keep their effect, so Alt+F4 closes it too), and nothing flows back to the
// caller. The mouse works as usual, so the text can be scrolled and selected.
#pragma once

#include "framework/ui/dialog.h"
#include "framework/ui/edit.h"
#include "framework/ui/gdiobject.h"
#include "framework/ui/static.h"

#include <QStringList>

class QLabel;

class CDescriptionDlg : public CDialog {
public:
    enum { IDD = 11651 };
    static constexpr int IDC_DESCRIPTION = 11652;
    static constexpr int IDC_SEPARATOR = 11680;
    static constexpr int IDC_LABEL1 = 11681;
    static constexpr int IDC_VALUE1 = 11682;
    static constexpr int IDC_LABEL2 = 11683;
    static constexpr int IDC_VALUE2 = 11684;
    // Labels: the podcast, the episode, the feed address.
    static constexpr UINT IDS_LABEL_PODCAST = 11685;
    static constexpr UINT IDS_LABEL_EPISODE = 11686;
    static constexpr UINT IDS_LABEL_ADDRESS = 11687;

    explicit CDescriptionDlg(CWnd* pParentWnd = nullptr);

    // Set by the caller before the dialog runs.
    QString m_strDescription;
    QString m_strLabel1;
    QString m_strValue1;
    QString m_strLabel2;
    QString m_strValue2;
    // The addresses of the artwork to show beside the values, the preferred first; the
    // first that the artwork cache holds is shown (none: no picture).
    QStringList m_arrArtwork;
    // The side of the picture.
    static constexpr int kArtworkSide = 64;
    // Object name of the picture.
    static constexpr const char* kArtworkName = "descriptionArtwork";
    // The first activation other than by a click has set the text field's margins.
    BOOL m_bActivated = FALSE;

protected:
    void PreSubclassWindow() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnInitDialog() override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnDestroy() override;
    // Shows the artwork the cache holds now (called again when a picture arrives).
    void ShowArtwork();
    LRESULT OnArtworkReady(WPARAM wParam, LPARAM lParam);
    void OnSize(UINT nType, int cx, int cy) override;
    void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) override;
    HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) override;
    // Where the text field ends in a client area cy high: above the Close button's row.
    int TextBottom(int cy);

    CStatic m_wndLabel1;
    CEdit m_editDescription;
    // Holds the keyboard focus, so the text field starts without a caret or a selection.
    CWnd m_wndFocusSink;
    CBrush m_brushWhite;
    QLabel* m_pArtwork = nullptr; // owned by the dialog's widget

    DECLARE_MESSAGE_MAP()
};
