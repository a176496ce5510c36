// The window base. A CWnd is the C++ object that handles the messages of one window: a
// widget with a window handle (HWND) registered in the platform's registry
// (framework/core/wnd.h), so that PostMessage / SendMessage / InvalidateRect reach it from
// any thread.
//
// Two kinds of windows:
// - our own windows, made by Create / CreateEx: a widget of ours whose Qt events become
//   window messages (mouse, keys, focus, size, show, paint) handled by the virtual handlers
//   below;
// - existing Qt widgets (a template's controls, see dialog.h) that a CWnd is attached to
//   (SubclassDlgItem, SubclassWidget): their texts, geometry, visibility and enabled state
//   are reached through the CWnd; buttons, combo boxes and edits send their WM_COMMAND
//   notifications (BN_CLICKED, CBN_SELCHANGE, CBN_EDITCHANGE, EN_CHANGE) to the nearest
//   parent window.
//
// Handle, registry and widget belong together: destroying the window (DestroyWindow, or Qt
// deleting the widget with its parent) sends WM_DESTROY to the window and then to every
// window inside it (parents first), then detaches the CWnd objects, which may live on.
// ~CWnd destroys a window it created; since derived parts are gone by then, only CWnd's own
// handlers run: call DestroyWindow first when a derived OnDestroy matters.
//
// Messages: WindowProc -> the message map (ON_MESSAGE, see cmdtarget.h) -> the virtual
// handler of a standard message -> DefWindowProc. Commands go to OnCommand, notifications to
// OnNotify, which first offers them to the sending control (ON_NOTIFY_REFLECT) and then to
// this window's map. Key messages are first offered to PreTranslateMessage of the window
// that has the focus and of each parent up to its top-level window; TRUE there consumes the
// key. The framework does this for every key press (an application-wide event filter), so
// a host never calls PreTranslateMessage itself.
//
// Painting: OnEraseBkgnd runs before OnPaint when an erasing invalidation (Invalidate(TRUE),
// InvalidateRect(.., TRUE), RDW_ERASE) asked for it, after a size change or showing, and
// when the system asked for the paint; non-erasing invalidations paint without it. Our own
// windows are opaque: what OnEraseBkgnd and OnPaint leave undrawn is undefined.
//
// Mouse messages carry client coordinates; WM_SETCURSOR comes before each mouse move and
// button press while no window has the capture. WM_CONTEXTMENU comes from the default
// handling of WM_RBUTTONUP (and from the keyboard's menu key, with the point -1, -1).
//
// Everything here runs on the UI thread; only the HWND-based functions of
// framework/core/wnd.h are for other threads.
#pragma once

#include "framework/core/export.h"
#include "framework/core/wnd.h"
#include "framework/ui/cmdtarget.h"

#include <memory>

class QEvent;
class QKeyEvent;
class QMouseEvent;
class QPaintEvent;
class QWheelEvent;
class QWidget;
class CBrush;
class CDC;
class CFont;
class CWndRecord;

// Data that belongs to a window rather than to the object handling it: it stays with the
// window when another object subclasses it (a list's header items, for example).
class CWndExtra {
public:
    virtual ~CWndExtra() = default;
};

struct CREATESTRUCT {
    DWORD style = 0;
    DWORD dwExStyle = 0;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    HWND hwndParent = 0;
    UINT nID = 0;
    QString strName;
};
using LPCREATESTRUCT = CREATESTRUCT*;


class PODCAST_API CWnd : public CCmdTarget, public IMessageTarget {
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // --- handles ------------------------------------------------------------------------
    HWND GetSafeHwnd() const;
    QWidget* GetWidget() const;
    static CWnd* FromHandle(HWND hWnd);
    // The CWnd of a widget that has a window; nullptr for widgets without one. A template
    // control without a CWnd of its own gets a generic one that lives with the widget.
    static CWnd* FromWidget(QWidget* pWidget);

    // --- creation -----------------------------------------------------------------------
    // A child window (WS_CHILD, pParentWnd required) or a top-level window (no WS_CHILD).
    // Sends WM_CREATE (OnCreate returning -1 fails the creation and destroys the window),
    // then WM_SIZE, then shows it when WS_VISIBLE is given. The widget's objectName is the
    // decimal control id.
    BOOL Create(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID);
    BOOL CreateEx(DWORD dwExStyle, const QString& strWindowName, DWORD dwStyle, const CRect& rect,
                  CWnd* pParentWnd, UINT nID);
    virtual BOOL DestroyWindow();
    // CreateEx for a parent widget that has no window of its own (a group box of a template).
    BOOL CreateInWidget(DWORD dwExStyle, const QString& strWindowName, DWORD dwStyle, const CRect& rect,
                        QWidget* pParentWidget, UINT nID);

    // Attaches this object to an existing widget that has no window of its own yet (or only
    // the generic one): it gets the handle and the messages from now on. PreSubclassWindow
    // runs first. Derived controls check the widget's kind (a combo box wrapper needs a
    // QComboBox) or put a widget of their own in its place (CListCtrl).
    virtual BOOL SubclassWidget(QWidget* pWidget);
    // The control with this id below the parent (see GetDlgItem), attached as above.
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    // Takes over the window of hWnd from the object that has it now.
    BOOL SubclassWindow(HWND hWnd);

    // --- relations and ids --------------------------------------------------------------
    int GetDlgCtrlID() const;
    void SetDlgCtrlID(int nID);
    CWnd* GetParent() const;
    CWnd* GetTopLevelParent() const;
    // The first window below this one whose control id is nID (children before deeper
    // descendants, so controls inside group boxes of a template are found too).
    CWnd* GetDlgItem(int nID) const;
    BOOL IsChild(const CWnd* pWnd) const;

    // --- styles -------------------------------------------------------------------------
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    // WS_EX_LAYOUTRTL gives the window and its children right-to-left layout.
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);

    // --- geometry (child windows: parent client coordinates) ------------------------------
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(const CRect& rect, BOOL bRepaint = TRUE);
    // pWndInsertAfter places the window right after that sibling in the stacking and tab
    // order (SWP_NOZORDER keeps the order).
    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    void GetClientRect(CRect* lpRect) const;
    void GetWindowRect(CRect* lpRect) const; // screen coordinates
    void ClientToScreen(CPoint* lpPoint) const;
    void ClientToScreen(CRect* lpRect) const;
    void ScreenToClient(CPoint* lpPoint) const;
    void ScreenToClient(CRect* lpRect) const;

    // --- state --------------------------------------------------------------------------
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    void SetWindowText(const QString& strText);
    QString GetWindowText() const;
    void GetWindowText(QString& rString) const { rString = GetWindowText(); }
    // The font the window draws its text with (WM_SETFONT); the object must outlive its use.
    void SetFont(CFont* pFont, BOOL bRedraw = TRUE);
    CFont* GetFont() const;

    // --- focus, capture, mouse leave ----------------------------------------------------
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* SetCapture();
    static CWnd* GetCapture();
    // Asks for one OnMouseLeave when the mouse next leaves the window.
    void TrackMouseLeave();

    // --- painting -----------------------------------------------------------------------
    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(const CRect* lpRect, BOOL bErase = TRUE);
    void ValidateRect(const CRect* lpRect);
    void UpdateWindow();
    // RDW_INVALIDATE, RDW_ERASE / RDW_NOERASE, RDW_UPDATENOW, RDW_ALLCHILDREN; RDW_FRAME and
    // RDW_NOFRAME are accepted (windows have no frame of their own here).
    BOOL RedrawWindow(const CRect* lpRectUpdate = nullptr, const void* prgnUpdate = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    void SetRedraw(BOOL bRedraw = TRUE);

    // --- messages -----------------------------------------------------------------------
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // What this window, when focused in a dialog, wants to get itself instead of the dialog
    // (DLGC_*). Our list control wants Enter.
    virtual UINT OnGetDlgCode();

    // The Qt paint event being handled (CPaintDC reads its region); nullptr outside OnPaint.
    const QPaintEvent* GetCurrentPaintEvent() const;

    // Runs the update handlers of pTarget for every child window with a control id, as
    // CCmdUI requests with m_pOther the child (the panel enables its buttons so).
    void UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHandler);

protected:
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // A notification this control sent, offered back to it by its parent first.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // Called when a widget is attached to this object, before anything else reaches it.
    virtual void PreSubclassWindow();
    // Asked by dialogs for the colours of themselves (CTLCOLOR_DLG) and of each control;
    // see dialog.h. The default answers nullptr: the widget's own colours.
    virtual HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);

    // Standard messages. The defaults do nothing unless noted.
    virtual int OnCreate(LPCREATESTRUCT lpCreateStruct); // 0
    virtual void OnDestroy();
    // Keeps the font and gives it to the widget.
    virtual void OnSetFont(CFont* pFont, BOOL bRedraw);
    virtual void OnSize(UINT nType, int cx, int cy);
    virtual void OnPaint();
    // Fills the area to paint with the window's background colour and answers TRUE.
    // Called before OnPaint when an erasing invalidation (or the system) asked for it.
    virtual BOOL OnEraseBkgnd(CDC* pDC);
    virtual void OnMouseMove(UINT nFlags, CPoint point);
    virtual void OnLButtonDown(UINT nFlags, CPoint point);
    virtual void OnLButtonUp(UINT nFlags, CPoint point);
    virtual void OnLButtonDblClk(UINT nFlags, CPoint point);
    virtual void OnRButtonDown(UINT nFlags, CPoint point);
    // Sends WM_CONTEXTMENU to this window with the screen point.
    virtual void OnRButtonUp(UINT nFlags, CPoint point);
    virtual void OnMouseLeave();
    // Sent before every mouse move and button press while no window has the capture. The
    // default asks the parent first (a TRUE there ends it), else shows the arrow cursor.
    virtual BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    virtual void OnShowWindow(BOOL bShow, UINT nStatus);
    // The default passes the request on to the parent window.
    virtual void OnContextMenu(CWnd* pWnd, CPoint pos);
    virtual void OnSetFocus(CWnd* pOldWnd);
    virtual void OnKillFocus(CWnd* pNewWnd);
    virtual void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void OnVScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar);
    virtual void OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar);
    // The default passes the wheel on to the parent; TRUE when someone scrolled.
    virtual BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    virtual void OnCaptureChanged(CWnd* pWnd);
    // The default releases the capture if this window has it.
    virtual void OnCancelMode();
    virtual void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    // The default destroys a top-level window.
    virtual void OnClose();

    // Makes a Qt control that a wrapper's Create made (as a child of the parent's widget)
    // this object's window: handle, control id, rectangle, WS_VISIBLE / WS_DISABLED. The
    // window is destroyed with the object.
    BOOL AttachCreatedWidget(QWidget* pWidget, DWORD dwStyle, const CRect& rect, UINT nID);

    CWndExtra* GetWindowExtra() const;
    void SetWindowExtra(std::unique_ptr<CWndExtra> pExtra);

    // Space taken from the widget's rectangle by scroll bars of our own (right, bottom):
    // GetClientRect leaves it out.
    void SetClientInsets(int nRight, int nBottom);
    // The background colour OnEraseBkgnd fills with (the widget palette's window colour).
    COLORREF GetBackgroundColor() const;
    DECLARE_MESSAGE_MAP()

private:
    friend class CWndRecord;
    friend class CWndWidget;
    friend class CUiEventFilter;
    friend class CDialog;
    friend void DestroyWindowTree(QWidget* pRoot);
    void AttachRecord(CWndRecord* pRecord);
    void DetachRecord();
    void DispatchSizeIfChanged();
    bool HandleWidgetEvent(QEvent* pEvent);
    void HandlePaintEvent(QPaintEvent* pEvent);
    // The parts of HandleWidgetEvent: each returns whether the event is consumed.
    bool HandleMouseEvent(QMouseEvent* pEvent);
    bool HandleWheelEvent(QWheelEvent* pEvent);
    bool HandleKeyEvent(QKeyEvent* pEvent);
    bool HandleFocusIn();
    bool HandleActivation(QEvent* pEvent);

    CWndRecord* m_pRecord = nullptr;
    bool m_bCreatedHere = false;
    CFont* m_pFont = nullptr;
    int m_nInsetRight = 0;
    int m_nInsetBottom = 0;
    CSize m_sizeLast{-1, -1};
    bool m_bEraseRequested = true;
    bool m_bInvalidatedSincePaint = false;
    bool m_bTrackLeave = false;
    const QPaintEvent* m_pPaintEvent = nullptr;
};

// Free forms of the capture calls.
BOOL ReleaseCapture();

// The screen position of the mouse: where the latest mouse event happened (so synthetic
// input in tests counts), else the pointer's position.
BOOL GetCursorPos(CPoint* lpPoint);
