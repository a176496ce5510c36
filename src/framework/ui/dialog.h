// Dialogs built from the host's templates and run modally.
//
// Templates: dialogs/<id>.ui in the resource chain (Qt Designer files). The root widget's
// title, size and layout become the dialog's; every control that the code addresses has its
// decimal control id as objectName ("11506", "1" for OK, "2" for Cancel); statics that are
// never addressed have non-numeric names. Controls by kind:
//   QLineEdit, QPlainTextEdit, QTextEdit   edits (read-only and multi-line as set there)
//   QLabel                                 statics, pictures (CStatic::SetBitmap)
//   QComboBox                              combo boxes: editable = drop-down, else drop-down list
//   QPushButton, QCheckBox, QRadioButton   buttons and check boxes; the default push button
//                                          (property "default") is what Enter presses
//   QProgressBar                           progress bars
//   any other widget (QWidget, QFrame,     a list view placeholder: DDX_Control with a CListCtrl
//   QTreeWidget...)                        puts our list control in its place; an int property
//                                          "style" adds list styles (LVS_SHOWSELALWAYS...)
// The root's bool property "resizable" (or a QDialog root's sizeGripEnabled) makes the dialog
// resizable; otherwise it keeps the template's size.
//
// DoModal: the dialog window is created (PreSubclassWindow, OnCreate and OnSize run before
// the controls exist), the template's controls are moved in, OnInitDialog runs (the default
// transfers the members to the controls with UpdateData(FALSE)); if it returns TRUE the
// first control that takes the focus gets it. OnCtlColor is then asked once for the dialog
// (CTLCOLOR_DLG) and for each control: a returned brush becomes its background, and a text
// colour set on the DC its text colour. Unless EndDialog was called already, the dialog
// shows and a nested event loop runs (posted messages keep flowing) until EndDialog; the
// seam's OnModalDialogShown is called from inside the loop once (tests drive dialogs there).
// The window is destroyed before DoModal returns the EndDialog value.
//
// Keys: Escape sends IDCANCEL; Enter sends the default button's id (IDOK when there is
// none) unless the focused control takes Enter itself (a multi-line edit, a push button,
// our list control). The close box sends IDCANCEL. IDOK runs OnOK (UpdateData(TRUE), then
// EndDialog(IDOK)), IDCANCEL runs OnCancel (EndDialog(IDCANCEL)).
#pragma once

#include "framework/core/userprompt.h" // IDOK, IDCANCEL
#include "framework/ui/dataexchange.h"
#include "framework/ui/wnd.h"

class QEventLoop;

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // IDOK, IDCANCEL or the value given to EndDialog; -1 when the template cannot be loaded
    // or the window cannot be created.
    virtual INT_PTR DoModal();
    void EndDialog(int nResult);
    UINT GetTemplateID() const { return m_nIDTemplate; }
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    // Moves the focus to the control (selecting an edit's text).
    void GotoDlgCtrl(CWnd* pWndCtrl);
    // Whether the modal loop runs (the dialog is on the screen).
    BOOL IsModalLoopRunning() const { return m_pLoop != nullptr; }

protected:
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* pDX);
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnClose() override;

    DECLARE_MESSAGE_MAP()

private:
    bool LoadTemplate();
    void ApplyControlColors();
    void FocusFirstControl();
    void AnnounceShownWhenActive(int nTries);

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
    QEventLoop* m_pLoop = nullptr;
    bool m_bEnded = false;
    int m_nResult = -1;
};
