// Shows the description of a podcast or an episode in a resizable white window: two
// labelled value lines above a large read-only text field and a Close button, and beside
// the value lines the artwork when the artwork cache has it. It only
// displays: Escape and the Close button close it, every other key is swallowed (Alt
// combinations keep their effect, so Alt+F4 closes it too), and nothing flows back to the
// caller. The mouse works as usual, so the text can be scrolled and selected.
//
// An episode's notes (m_strNotes, HTML as its feed wrote it) show instead of the plain text,
// sanitized, as rich text: a click on a link hands it to the user's browser (through the UI
// seam, never followed in the dialog), and their pictures stay placeholders until the user
// presses Load Images, which fetches them on a thread of the dialog's own.
#pragma once

#include "framework/core/thread.h"
#include "framework/ui/dialog.h"
#include "framework/ui/edit.h"
#include "framework/ui/gdiobject.h"
#include "framework/ui/static.h"

#include <QStringList>
#include <atomic>

class CNotesDocument;
class QLabel;
class QTextBrowser;
class QUrl;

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
    // The notes as rich text, shown in place of IDC_DESCRIPTION when there are notes; the
    // button that loads their pictures, shown when they have any.
    static constexpr int IDC_NOTES = 11910;
    static constexpr int IDC_LOAD_IMAGES = 11911;
    // Posted by the picture thread: wParam the picture's index in GetNotesImages, lParam a
    // QImage* (null when it could not be loaded) that the dialog takes over.
    static constexpr UINT WM_NOTES_IMAGE = WM_USER + 11912;
    // The button while pictures load; once they have (%1 loaded of %2).
    static constexpr UINT IDS_LOADING_IMAGES = 11913;
    static constexpr UINT IDS_IMAGES_LOADED = 11914;
    // Pictures of the notes are shown at most this wide and high, and this many are loaded.
    static constexpr int kNotesImageSide = 480;
    static constexpr qsizetype kMaxNotesImages = 50;

    explicit CDescriptionDlg(CWnd* pParentWnd = nullptr);
    ~CDescriptionDlg() override;

    // Set by the caller before the dialog runs.
    QString m_strDescription;
    QString m_strLabel1;
    QString m_strValue1;
    QString m_strLabel2;
    QString m_strValue2;
    // The episode's notes as its feed wrote them; empty: the plain description shows.
    QString m_strNotes;
    // The addresses of the artwork to show beside the values, the preferred first; the
    // first that the artwork cache holds is shown (none: no picture).
    QStringList m_arrArtwork;
    // The side of the picture.
    static constexpr int kArtworkSide = 64;
    // Object name of the picture.
    static constexpr const char* kArtworkName = "descriptionArtwork";
    // The first activation other than by a click has set the text field's margins.
    BOOL m_bActivated = FALSE;

    // The remote pictures of the notes shown, in document order (none before start-up).
    const QStringList& GetNotesImages() const { return m_arrImages; }

protected:
    void PreSubclassWindow() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnInitDialog() override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    // Shows the artwork the cache holds now (called again when a picture arrives).
    void ShowArtwork();
    LRESULT OnArtworkReady(WPARAM wParam, LPARAM lParam);
    void OnSize(UINT nType, int cx, int cy) override;
    void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) override;
    HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) override;
    void OnDestroy() override;
    void OnLoadImages();
    LRESULT OnNotesImage(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
    // Where the text field ends in a client area cy high: above the Close button's row.
    int TextBottom(int cy);

    CStatic m_wndLabel1;
    CEdit m_editDescription;
    // Holds the keyboard focus, so the text field starts without a caret or a selection.
    CWnd m_wndFocusSink;
    CBrush m_brushWhite;
    QLabel* m_pArtwork = nullptr; // owned by the dialog's widget

private:
    // Shows the notes in IDC_NOTES when they hold anything to show.
    void ShowNotes();
    static void OpenNotesLink(const QUrl& url);
    QTextBrowser* NotesBrowser() const;
    void StopImages();

    CNotesDocument* m_pNotesDocument = nullptr; // owned by the browser
    QStringList m_arrImages;
    int m_nImagesDone = 0;
    int m_nImagesLoaded = 0;
    CThread m_imageThread;
    std::atomic<bool> m_bStopImages{false};
};
