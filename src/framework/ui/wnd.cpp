/*
 * Puts a Windows-style window layer on top of Qt widgets: a window object is tied to a widget
 * through a record, and maps from handle and widget lead back to that record. Qt events enter at
 * CWndWidget::event, become WM_* messages in HandleWidgetEvent and run through WindowProc and
 * OnWndMsg to the message map and then the On... virtuals. Qt's own controls keep their event
 * handling; their records turn user signals into WM_COMMAND for the parent window. Destruction
 * first marks and notifies the whole tree and then deletes the widget, later if events are still
 * being dispatched. Capture, focus, modifiers and mouse position are file-level state without
 * locking, so the code belongs on the GUI thread.
 */
#include "framework/ui/wnd.h"

#include "framework/ui/cmdui.h"
#include "framework/ui/cursor.h"
#include "framework/ui/dc.h"
#include "framework/ui/labeltext.h"
#include "framework/ui/wndimpl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextEdit>
#include <QWheelEvent>
#include <deque>
#include <vector>

namespace {

// Live windows by handle. An entry goes as soon as its window is destroyed, while the widget map
// keeps its entry until the record itself is deleted.
QHash<HWND, CWndRecord*>& HandleMap()
{
    static QHash<HWND, CWndRecord*> s_map;
    return s_map;
}

// Records by widget, including those whose window is already destroyed. That lets Ensure see that
// a widget is only waiting for its deletion and refuse it a second window.
QHash<const QWidget*, CWndRecord*>& WidgetMap()
{
    static QHash<const QWidget*, CWndRecord*> s_map;
    return s_map;
}

// Events being dispatched to our windows or handled for Qt controls; widgets are not
// deleted while it is above 0.
int g_nDispatchDepth = 0;
// Counting by scope lowers the depth on early returns too. Nested dispatch goes from 1 to 2 and
// back to 1, so leaving the inner call does not yet allow deletion.
struct CDispatchScope {
    CDispatchScope() { ++g_nDispatchDepth; }
    ~CDispatchScope() { --g_nDispatchDepth; }
};

// QPointers turn null when Qt deletes the widget, so a window that dies while it holds the
// capture, the mouse or the focus leaves no dangling pointer here.
QPointer<QWidget> g_pCaptureWidget;
QPointer<QWidget> g_pMouseWidget;
QPointer<QWidget> g_pLastFocusWidget;
// Set only while a key press is offered to PreTranslateMessage; otherwise CurrentKeyTarget falls
// back to Qt's focus widget.
QPointer<QWidget> g_pKeyTarget;
// Modifiers of the last input event the filter saw. GetKeyState answers from here, so it tells the
// state at that event and not at the moment of the call.
Qt::KeyboardModifiers g_modifiers;
bool g_bHaveMousePos = false;
QPoint g_ptMouse;

// The capture is tracked also where the mouse cannot be grabbed.
bool CanGrabMouse() { return !IsOffscreenPlatform(); }

// Tells windows whose painting and input run through a CWnd from Qt's own controls, which need
// signals and their own text properties instead.
bool IsOurWidget(const QWidget* w) { return dynamic_cast<const CWndWidget*>(w) != nullptr; }

// Can create a generic window object, because Owner() makes one for a live record that has none. A
// widget without a record gives nullptr and does not get one here.
CWnd* OwnerOf(QWidget* w)
{
    CWndRecord* r = CWndRecord::FromWidget(w);
    return r ? r->Owner() : nullptr;
}

// The nearest window at or above w (widgets without a window of their own are skipped).
CWnd* NearestWindow(QWidget* w)
{
    for (; w; w = w->parentWidget()) {
        if (CWnd* p = OwnerOf(w))
            return p;
        // Stop at the top-level widget: the parent of a dialog is another window, not one that
        // contains w.
        if (w->isWindow())
            break;
    }
    return nullptr;
}

HWND HandleOf(CWnd* p) { return p ? p->GetSafeHwnd() : 0; }

// Sends WM_COMMAND with a control notification from a Qt control to its parent window.
void NotifyParentCommand(CWndRecord* record, UINT code)
{
    // A signal can still arrive after the window was destroyed and before its widget is deleted.
    if (!record->IsAlive())
        return;
    // The command handler may close the dialog that holds this control. The scope makes
    // DisposeWidget put off the deletion, since the control's signal is still on the stack.
    CDispatchScope scope;
    CWnd* parent = record->m_pWidget->parentWidget() ? NearestWindow(record->m_pWidget->parentWidget()) : nullptr;
    if (!parent)
        return;
    // The control id is kept as the widget's object name; a name that is no number gives 0.
    // WM_COMMAND carries only the low 16 bits of it.
    const int id = record->m_pWidget->objectName().toInt();
    ::SendMessage(parent->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(code)),
                  static_cast<LPARAM>(record->m_hWnd));
}

} // namespace

// --- records -------------------------------------------------------------------------------

CWndRecord::CWndRecord(QWidget* pWidget) : m_pWidget(pWidget)
{
    InstallUiEventFilter();
    // The widget owns its record as a QObject child, so deleting the widget deletes the record
    // too.
    setParent(pWidget);
    m_hWnd = RegisterWindow(this);
    HandleMap().insert(m_hWnd, this);
    WidgetMap().insert(pWidget, this);
    // A top-level widget can have a parent as well, a dialog for example; that makes it an owned
    // window and not a child.
    if (pWidget->parentWidget() && !pWidget->isWindow())
        m_dwStyle |= WS_CHILD;
    // Our widgets get their input through event(); for a Qt control the signals tell what the user
    // did.
    if (!IsOurWidget(pWidget))
        ConnectNotifications();
}

// After DestroyWindowTree only the widget entry is left to remove. Otherwise Qt deleted the widget
// directly, and the handle and the owner are let go here without a WM_DESTROY. The widget pointer
// serves only as a key at this point.
CWndRecord::~CWndRecord()
{
    if (!m_bDestroyed) {
        m_bDestroyed = true;
        UnregisterWindow(m_hWnd);
        HandleMap().remove(m_hWnd);
        if (m_pOwner)
            m_pOwner->DetachRecord();
    }
    WidgetMap().remove(m_pWidget);
}

// Picks signals that stay silent when the program changes the control: textEdited does not fire on
// setText, nor activated on setCurrentIndex, so SetWindowText sends no notification to the parent.
// The record is the context object, which ends the connections with it.
void CWndRecord::ConnectNotifications()
{
    if (auto* button = qobject_cast<QAbstractButton*>(m_pWidget)) {
        QObject::connect(button, &QAbstractButton::clicked, this, [this] { NotifyParentCommand(this, BN_CLICKED); });
    } else if (auto* combo = qobject_cast<QComboBox*>(m_pWidget)) {
        // activated also fires when the user picks the item that is already selected. The line
        // edit below exists only in an editable combo box, so setEditable has to come before the
        // record is created.
        QObject::connect(combo, &QComboBox::activated, this, [this] { NotifyParentCommand(this, CBN_SELCHANGE); });
        // Only the user's typing counts as an edit change.
        if (QLineEdit* edit = combo->lineEdit())
            QObject::connect(edit, &QLineEdit::textEdited, this, [this] { NotifyParentCommand(this, CBN_EDITCHANGE); });
    } else if (auto* edit = qobject_cast<QLineEdit*>(m_pWidget)) {
        QObject::connect(edit, &QLineEdit::textEdited, this, [this] { NotifyParentCommand(this, EN_CHANGE); });
    }
}

// A record that is not alive answers 0. A live one without a window object gets a generic one
// through Owner(), so the default handling still runs.
LRESULT CWndRecord::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* owner = IsAlive() ? Owner() : nullptr;
    if (!owner)
        return 0;
    return owner->WindowProc(message, wParam, lParam);
}

// Makes a plain CWnd on demand, so that code can talk to a control nobody has subclassed. Once
// destruction has begun no new object is made, and the result can be nullptr.
CWnd* CWndRecord::Owner()
{
    if (m_bDestroyed || (m_bDestroying && !m_pOwner))
        return m_pOwner;
    if (!m_pOwner) {
        // The generic object stays with the record and is reused: when a subclassing window
        // detaches, the next call attaches the same one again.
        if (!m_pGeneric)
            m_pGeneric = std::make_unique<CWnd>();
        m_pGeneric->AttachRecord(this);
    }
    return m_pOwner;
}

// Looks up only and creates nothing; a record that is no longer alive counts as none.
CWndRecord* CWndRecord::FromWidget(const QWidget* pWidget)
{
    CWndRecord* r = pWidget ? WidgetMap().value(pWidget) : nullptr;
    return r && r->IsAlive() ? r : nullptr;
}

CWndRecord* CWndRecord::FromHandle(HWND hWnd) { return HandleMap().value(hWnd); }

CWndRecord* CWndRecord::Ensure(QWidget* pWidget)
{
    if (!pWidget)
        return nullptr;
    if (CWndRecord* r = WidgetMap().value(pWidget))
        return r->IsAlive() ? r : nullptr;
    // Not leaked: the constructor makes the widget the owner of the record and enters it in both
    // maps.
    return new CWndRecord(pWidget);
}

// --- our widget --------------------------------------------------------------------------

CWndWidget::CWndWidget(QWidget* pParent, Qt::WindowFlags flags) : QWidget(pParent, flags)
{
    // Windows paint their whole area themselves (after the erase step), so Qt need not
    // paint the parent below them first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Qt fills no background either; the WM_ERASEBKGND step of HandlePaintEvent does that.
    setAttribute(Qt::WA_NoSystemBackground);
    // Moves must arrive without a button held too, for WM_MOUSEMOVE and the cursor.
    setMouseTracking(true);
    // CreateInWidget raises this to StrongFocus for windows with WS_TABSTOP.
    setFocusPolicy(Qt::NoFocus);
}

// When Qt deletes the widget itself, for example along with its parent, WM_DESTROY still goes out.
// It is sent here because the child widgets still exist before the QWidget destructor runs. After
// DestroyWindowTree the flags are set and nothing is sent twice.
CWndWidget::~CWndWidget()
{
    if (m_pRecord && !m_pRecord->m_bDestroying && !m_pRecord->m_bDestroyed)
        DestroyWindowTree(this);
}

bool CWndWidget::event(QEvent* pEvent)
{
    // Reads m_pOwner directly rather than calling Owner(), so an event does not bring a generic
    // object into being.
    CWnd* owner = m_pRecord && m_pRecord->IsAlive() ? m_pRecord->m_pOwner : nullptr;
    if (owner) {
        // The handler may destroy this very window. With the depth above 0 the widget is only
        // scheduled for deletion, so QWidget::event below still has a valid object.
        CDispatchScope scope;
        if (owner->HandleWidgetEvent(pEvent))
            return true;
    }
    return QWidget::event(pEvent);
}

// Ends the windows of pRoot and everything below it but deletes no widget; DisposeWidget does
// that. Three passes are needed: mark all, send WM_DESTROY to all, then detach all.
void DestroyWindowTree(QWidget* pRoot)
{
    // QPointers, since a WM_DESTROY handler may delete a widget and with it a record still in the
    // list.
    std::vector<QPointer<CWndRecord>> records;
    auto collect = [&](QWidget* w) {
        if (CWndRecord* r = WidgetMap().value(w); r && !r->m_bDestroying && !r->m_bDestroyed) {
            // With the whole tree marked beforehand, DestroyWindow called on a child from a
            // WM_DESTROY handler returns at once, and no window gets the message twice.
            r->m_bDestroying = true;
            records.emplace_back(r);
        }
    };
    collect(pRoot);
    // findChildren goes through all levels and also returns owned top-level windows such as
    // dialogs, which end together with their owner.
    for (QWidget* w : pRoot->findChildren<QWidget*>())
        collect(w);
    // Parents first, while every window of the tree can still be reached.
    for (const auto& r : records) {
        if (r && r->m_pOwner)
            r->m_pOwner->WindowProc(WM_DESTROY, 0, 0);
    }
    for (const auto& r : records) {
        if (!r)
            continue;
        r->m_bDestroyed = true;
        UnregisterWindow(r->m_hWnd);
        HandleMap().remove(r->m_hWnd);
        // The window object outlives its window. Detached, it has the handle 0 and its destructor
        // has nothing left to destroy.
        if (r->m_pOwner)
            r->m_pOwner->DetachRecord();
    }
}

// Deletes at once only when no event is being dispatched; otherwise a caller further up the stack
// could still be using the widget.
void DisposeWidget(QWidget* pWidget)
{
    if (g_nDispatchDepth == 0) {
        delete pWidget;
        return;
    }
    // Until Qt carries out the deletion the widget has to look gone. Its id is cleared so that
    // GetDlgItem does not stop at the dead control when a new one was created under the same id.
    pWidget->hide();
    pWidget->setObjectName(QString());
    pWidget->deleteLater();
}

bool IsOffscreenPlatform()
{
    // Fixed at the first call, so the application object must exist by then: before that Qt has no
    // platform name to give.
    static const bool s_offscreen = QGuiApplication::platformName() == QLatin1String("offscreen") ||
                                    QGuiApplication::platformName() == QLatin1String("minimal");
    return s_offscreen;
}

void RaiseWindow(QWidget* pWidget)
{
    if (!IsOffscreenPlatform())
        pWidget->raise();
}

QWidget* CurrentKeyTarget() { return g_pKeyTarget ? g_pKeyTarget.data() : QApplication::focusWidget(); }

// While the mouse is captured the cursor is the capturing window's affair, wherever the mouse is.
QWidget* CursorTargetWidget() { return g_pCaptureWidget ? g_pCaptureWidget.data() : g_pMouseWidget.data(); }

// Gives 0 for a key without a counterpart, which callers take as a sign to leave it to Qt.
// Letters, digits and function keys lie in sequence on both sides, so an offset is enough: Key_F5
// is 4 past Key_F1 and becomes VK_F1 + 4.
UINT VirtualKeyFromQt(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<UINT>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<UINT>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    // Qt reports Shift+Tab as a key of its own. Both give VK_TAB, and Shift is found through the
    // modifiers.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Menu: return VK_APPS;
    default: return 0;
    }
}

// The result 0 means that there is no message, as for the middle button.
UINT MouseMessageFromQt(QEvent::Type type, Qt::MouseButton button)
{
    const bool left = button == Qt::LeftButton;
    const bool right = button == Qt::RightButton;
    switch (type) {
    case QEvent::MouseMove: return WM_MOUSEMOVE;
    case QEvent::MouseButtonPress: return left ? WM_LBUTTONDOWN : right ? WM_RBUTTONDOWN : 0;
    case QEvent::MouseButtonRelease: return left ? WM_LBUTTONUP : right ? WM_RBUTTONUP : 0;
    // The second press of a right double click arrives as one more WM_RBUTTONDOWN, so that the
    // release that follows still has its press.
    case QEvent::MouseButtonDblClick: return left ? WM_LBUTTONDBLCLK : right ? WM_RBUTTONDOWN : 0;
    default: return 0;
    }
}

// Qt leaves the released button out of buttons(), so WM_LBUTTONUP comes without MK_LBUTTON, while
// the press before it has the flag. A left press with Shift held gives MK_LBUTTON | MK_SHIFT.
UINT MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    UINT flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        flags |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        flags |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        flags |= MK_CONTROL;
    return flags;
}

// Knows the three modifier keys only; any other key counts as up, and the toggle bit is never set.
short GetKeyState(int nVirtKey)
{
    Qt::KeyboardModifiers mods = g_modifiers;
    // As a short, -128 is 0xFF80, so both usual tests work for a key that is down: the value is
    // below 0, and the bit 0x8000 is set.
    auto down = [](bool b) { return static_cast<short>(b ? -128 : 0); };
    switch (nVirtKey) {
    case VK_SHIFT: return down(mods & Qt::ShiftModifier);
    case VK_CONTROL: return down(mods & Qt::ControlModifier);
    case VK_MENU: return down(mods & Qt::AltModifier);
    default: return 0;
    }
}

// Tracks the modifiers of input events and offers key presses to PreTranslateMessage of
// the focused window and its parents before anything else sees them.
class CUiEventFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            // The cast holds because the event types listed above all derive from QInputEvent; a
            // type added there must do so too.
            g_modifiers = static_cast<QInputEvent*>(e)->modifiers();
            if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) {
                // Only mouse and wheel events get here, and both are QSinglePointEvents.
                g_ptMouse = static_cast<QSinglePointEvent*>(e)->globalPosition().toPoint();
                g_bHaveMousePos = true;
            }
            break;
        default:
            return false;
        }
        // Key releases and mouse events are only observed, never held back.
        if (e->type() != QEvent::KeyPress)
            return false;
        // Qt passes a key to its window object before the widget; only the delivery to a widget
        // counts.
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w)
            return false;
        // A key the receiver ignored travels on to its parent: that is the same press.
        if (e == m_pLastKey && m_pLastReceiver && w == m_pLastReceiver->parentWidget()) {
            // PreTranslate has already asked this parent. Moving the marker up lets the next step
            // of the same press be recognised as well.
            m_pLastReceiver = w;
            return false;
        }
        m_pLastKey = e;
        m_pLastReceiver = w;
        return PreTranslate(w, static_cast<QKeyEvent*>(e));
    }

private:
    // Asks the windows from the receiver up to its top-level widget, and the first one that takes
    // the message ends the walk. The result true makes Qt drop the key press.
    static bool PreTranslate(QWidget* w, const QKeyEvent* ke)
    {
        MSG msg;
        msg.message = (ke->modifiers() & Qt::AltModifier) ? WM_SYSKEYDOWN : WM_KEYDOWN;
        msg.wParam = VirtualKeyFromQt(ke->key());
        // The low word is the repeat count 1, and bit 30 says that the key was already down: a
        // held key gives 0x40000001.
        msg.lParam = 1 | (ke->isAutoRepeat() ? (1 << 30) : 0);
        if (msg.wParam == 0)
            return false;
        // Keeps the widgets of this walk in existence if PreTranslateMessage destroys their
        // windows.
        CDispatchScope scope;
        // Key presses can nest, for instance when a handler runs a modal dialog. CRestore puts the
        // outer target back on each way out.
        const QPointer<QWidget> previous = g_pKeyTarget;
        g_pKeyTarget = w;
        struct CRestore {
            QPointer<QWidget> widget;
            ~CRestore() { g_pKeyTarget = widget; }
        } restore{previous};
        for (QWidget* p = w; p; p = p->parentWidget()) {
            if (CWndRecord* r = CWndRecord::FromWidget(p); r && r->m_pOwner) {
                // The message names the innermost window on the way, also when one of its parents
                // is being asked.
                if (!msg.hwnd)
                    msg.hwnd = r->m_hWnd;
                if (r->m_pOwner->PreTranslateMessage(&msg))
                    return true;
            }
            // Keys typed in a dialog are not offered to the window that owns it.
            if (p->isWindow())
                break;
        }
        return false;
    }

    // Compared by address and never read through, because the event is gone once it has been
    // delivered.
    const QEvent* m_pLastKey = nullptr;
    QPointer<QWidget> m_pLastReceiver;
};

// Does nothing without an application object and does not remember the attempt, so the next record
// tries again. After the first success further calls return at once.
void InstallUiEventFilter()
{
    static CUiEventFilter* s_filter = nullptr;
    if (s_filter || !qApp)
        return;
    s_filter = new CUiEventFilter;
    s_filter->setParent(qApp);
    qApp->installEventFilter(s_filter);
}

BOOL GetCursorPos(CPoint* lpPoint)
{
    // The position of the last mouse event goes before the system's, so a handler sees the point
    // of the event it is handling even if the real cursor has moved on.
    const QPoint p = g_bHaveMousePos ? g_ptMouse : QCursor::pos();
    *lpPoint = CPoint{p.x(), p.y()};
    return TRUE;
}

BOOL ReleaseCapture()
{
    QWidget* old = g_pCaptureWidget;
    if (!old)
        return TRUE;
    // Cleared before the message goes out: a WM_CAPTURECHANGED handler that calls GetCapture or
    // ReleaseCapture then finds no capture and cannot start a second round.
    g_pCaptureWidget = nullptr;
    if (CanGrabMouse())
        old->releaseMouse();
    if (CWnd* p = OwnerOf(old))
        p->SendMessage(WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

// --- CWnd ----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() = default;

// Only an object that created its widget destroys it; a subclassing one lets go and leaves the
// control in place. The derived part is gone by now, so a class that wants its own WM_DESTROY
// handling to run has to call DestroyWindow earlier.
CWnd::~CWnd()
{
    if (!m_pRecord)
        return;
    if (m_bCreatedHere)
        DestroyWindow();
    else
        DetachRecord();
}

HWND CWnd::GetSafeHwnd() const { return m_pRecord ? m_pRecord->m_hWnd : 0; }
QWidget* CWnd::GetWidget() const { return m_pRecord ? m_pRecord->m_pWidget : nullptr; }

// Gives nullptr for an unknown handle or a destroyed window. For a control without a window object
// it creates the generic one, so the result is not always an object the program made.
CWnd* CWnd::FromHandle(HWND hWnd)
{
    CWndRecord* r = CWndRecord::FromHandle(hWnd);
    return r && r->IsAlive() ? r->Owner() : nullptr;
}

CWnd* CWnd::FromWidget(QWidget* pWidget) { return OwnerOf(pWidget); }

// Takes the record over from its former owner and clears that one's pointer, so that no two
// objects hold the same record.
void CWnd::AttachRecord(CWndRecord* pRecord)
{
    if (pRecord->m_pOwner == this)
        return;
    if (pRecord->m_pOwner)
        pRecord->m_pOwner->m_pRecord = nullptr;
    if (m_pRecord)
        DetachRecord();
    pRecord->m_pOwner = this;
    m_pRecord = pRecord;
    // No widget has this size, so the next DispatchSizeIfChanged is sure to send a WM_SIZE.
    m_sizeLast = CSize{-1, -1};
}

void CWnd::DetachRecord()
{
    if (!m_pRecord)
        return;
    // The record may belong to another window by now, whose link must stay.
    if (m_pRecord->m_pOwner == this)
        m_pRecord->m_pOwner = nullptr;
    m_pRecord = nullptr;
    m_bCreatedHere = false;
}

BOOL CWnd::Create(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateEx(0, QString(), dwStyle, rect, pParentWnd, nID);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, const QString& strWindowName, DWORD dwStyle, const CRect& rect,
                    CWnd* pParentWnd, UINT nID)
{
    QWidget* parentWidget = pParentWnd ? pParentWnd->GetWidget() : nullptr;
    // A parent object without a window would otherwise pass for no parent at all and yield a free
    // top-level window.
    if (pParentWnd && !parentWidget)
        return FALSE;
    return CreateInWidget(dwExStyle, strWindowName, dwStyle, rect, parentWidget, nID);
}

BOOL CWnd::CreateInWidget(DWORD dwExStyle, const QString& strWindowName, DWORD dwStyle, const CRect& rect,
                          QWidget* parentWidget, UINT nID)
{
    if (m_pRecord)
        return FALSE;
    const bool child = (dwStyle & WS_CHILD) != 0;
    if (child && !parentWidget)
        return FALSE;
    // A window that is not a child is owned by the parent's top-level widget, even if the given
    // parent is a control deep inside it.
    CWndWidget* w = child ? new CWndWidget(parentWidget, Qt::Widget)
                          : new CWndWidget(parentWidget ? parentWidget->window() : nullptr, Qt::Window);
    if (dwStyle & WS_TABSTOP)
        w->setFocusPolicy(Qt::StrongFocus);
    w->setObjectName(QString::number(nID));
    w->setGeometry(ToQRect(rect));
    auto* record = new CWndRecord(w);
    w->m_pRecord = record;
    // Visibility and the enabled state live in the widget, and GetStyle reads them from there. A
    // stored copy would go stale with the first ShowWindow or EnableWindow.
    record->m_dwStyle = dwStyle & ~(WS_VISIBLE | WS_DISABLED);
    record->m_dwExStyle = dwExStyle;
    record->m_strText = strWindowName;
    if (!child)
        w->setWindowTitle(strWindowName);
    // Must come before PreSubclassWindow and WM_CREATE, whose handlers already use the widget, for
    // example as the parent of their controls.
    AttachRecord(record);
    m_bCreatedHere = true;
    if (dwExStyle & WS_EX_LAYOUTRTL)
        w->setLayoutDirection(Qt::RightToLeft);
    PreSubclassWindow();

    // Lives on the stack, so the pointer that OnCreate gets is valid only during the message.
    CREATESTRUCT cs;
    cs.style = dwStyle;
    cs.dwExStyle = dwExStyle;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.Width();
    cs.cy = rect.Height();
    cs.hwndParent = parentWidget ? HandleOf(NearestWindow(parentWidget)) : 0;
    cs.nID = nID;
    cs.strName = strWindowName;
    // With -1 OnCreate refuses the window. The widget is destroyed again, WM_DESTROY included, and
    // the object has no record afterwards.
    if (WindowProc(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow();
        return FALSE;
    }
    if (!m_pRecord) // destroyed during creation
        return FALSE;
    // WM_SIZE follows WM_CREATE, so OnSize finds the controls that OnCreate made, and it comes
    // before the window shows.
    DispatchSizeIfChanged();
    if (dwStyle & WS_DISABLED)
        w->setEnabled(false);
    // Shown last, because show() leads to WM_SHOWWINDOW and painting, which expect a complete
    // window.
    if (dwStyle & WS_VISIBLE)
        w->show();
    return TRUE;
}

BOOL CWnd::DestroyWindow()
{
    if (!m_pRecord)
        return FALSE;
    CWndRecord* record = m_pRecord;
    if (record->m_bDestroying)
        return TRUE; // an enclosing window is being destroyed and takes this one with it
    // Fetched beforehand: DestroyWindowTree clears m_pRecord, so after it only w is used.
    QWidget* w = record->m_pWidget;
    // Given back while the window is still attached, so that it gets its WM_CAPTURECHANGED.
    if (g_pCaptureWidget == w)
        ReleaseCapture();
    DestroyWindowTree(w);
    DisposeWidget(w);
    return TRUE;
}

// Attaches to an existing widget without taking charge of its life: m_bCreatedHere stays false,
// and the destructor only detaches.
BOOL CWnd::SubclassWidget(QWidget* pWidget)
{
    if (!pWidget || m_pRecord)
        return FALSE;
    CWndRecord* record = CWndRecord::Ensure(pWidget);
    // A generic object may be pushed aside, but not a window object that the program attached.
    if (!record || (record->m_pOwner && record->m_pOwner != record->m_pGeneric.get()))
        return FALSE;
    AttachRecord(record);
    PreSubclassWindow();
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    CWnd* item = pParent ? pParent->GetDlgItem(static_cast<int>(nID)) : nullptr;
    if (!item)
        return FALSE;
    // An earlier call has attached this object already, so repeating the call is harmless.
    if (item == this)
        return TRUE;
    return SubclassWidget(item->GetWidget());
}

// Unlike SubclassWidget this also takes a window away from an owner the program attached;
// AttachRecord leaves that one without a window.
BOOL CWnd::SubclassWindow(HWND hWnd)
{
    CWndRecord* record = CWndRecord::FromHandle(hWnd);
    if (!record || !record->IsAlive() || m_pRecord)
        return FALSE;
    AttachRecord(record);
    PreSubclassWindow();
    return TRUE;
}

// Names that are not numbers, such as those Qt gives to inner parts of its controls, count as id
// 0.
int CWnd::GetDlgCtrlID() const
{
    bool ok = false;
    const int id = GetWidget() ? GetWidget()->objectName().toInt(&ok) : 0;
    return ok ? id : 0;
}

void CWnd::SetDlgCtrlID(int nID)
{
    if (QWidget* w = GetWidget())
        w->setObjectName(QString::number(nID));
}

// Skips container widgets without a window. For an owned top-level window the result is found from
// its owner.
CWnd* CWnd::GetParent() const
{
    QWidget* w = GetWidget();
    if (!w || !w->parentWidget())
        return nullptr;
    return NearestWindow(w->parentWidget());
}

// A top-level window gets itself as the answer.
CWnd* CWnd::GetTopLevelParent() const
{
    QWidget* w = GetWidget();
    return w ? NearestWindow(w->window()) : nullptr;
}

// Searches level by level, so the control closest to this window wins when an id occurs twice: a
// direct child goes before one inside a group box. It also looks into containers and nested
// controls, but not into other top-level windows.
CWnd* CWnd::GetDlgItem(int nID) const
{
    QWidget* root = GetWidget();
    if (!root)
        return nullptr;
    const QString name = QString::number(nID);
    std::deque<QWidget*> queue{root};
    while (!queue.empty()) {
        QWidget* w = queue.front();
        queue.pop_front();
        const QObjectList children = w->children();
        for (QObject* o : children) {
            auto* c = qobject_cast<QWidget*>(o);
            if (!c || c->isWindow())
                continue;
            if (c->objectName() == name) {
                // Looking a control up gives it its record, and with the record the WM_COMMAND
                // notifications to its parent.
                CWndRecord* r = CWndRecord::Ensure(c);
                return r ? r->Owner() : nullptr;
            }
            queue.push_back(c);
        }
    }
    return nullptr;
}

BOOL CWnd::IsChild(const CWnd* pWnd) const
{
    QWidget* w = GetWidget();
    QWidget* c = pWnd ? pWnd->GetWidget() : nullptr;
    // isAncestorOf does not cross into another window, so an owned dialog is no child. The test c
    // != w keeps a window from being its own.
    return w && c && c != w && w->isAncestorOf(c);
}

DWORD CWnd::GetStyle() const
{
    if (!m_pRecord)
        return 0;
    QWidget* w = m_pRecord->m_pWidget;
    DWORD style = m_pRecord->m_dwStyle;
    // isHidden and not isVisible: a window inside a hidden parent still has WS_VISIBLE.
    if (!w->isHidden())
        style |= WS_VISIBLE;
    if (!w->isEnabled())
        style |= WS_DISABLED;
    if (auto* combo = qobject_cast<QComboBox*>(w))
        style |= combo->isEditable() ? CBS_DROPDOWN : CBS_DROPDOWNLIST;
    return style;
}

DWORD CWnd::GetExStyle() const { return m_pRecord ? m_pRecord->m_dwExStyle : 0; }

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT)
{
    if (!m_pRecord)
        return FALSE;
    const DWORD keep = WS_VISIBLE | WS_DISABLED;
    // Removing comes before adding, so a bit in both masks ends up set. The two state bits are
    // kept out and applied to the widget below.
    m_pRecord->m_dwStyle = (m_pRecord->m_dwStyle & ~dwRemove & ~keep) | (dwAdd & ~keep);
    if (dwAdd & WS_DISABLED)
        EnableWindow(FALSE);
    else if (dwRemove & WS_DISABLED)
        EnableWindow(TRUE);
    if (dwAdd & WS_VISIBLE)
        ShowWindow(SW_SHOWNA);
    else if (dwRemove & WS_VISIBLE)
        ShowWindow(SW_HIDE);
    if (dwAdd & WS_TABSTOP)
        m_pRecord->m_pWidget->setFocusPolicy(Qt::StrongFocus);
    GetWidget()->update();
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT)
{
    if (!m_pRecord)
        return FALSE;
    m_pRecord->m_dwExStyle = (m_pRecord->m_dwExStyle & ~dwRemove) | dwAdd;
    if (dwAdd & WS_EX_LAYOUTRTL)
        GetWidget()->setLayoutDirection(Qt::RightToLeft);
    else if (dwRemove & WS_EX_LAYOUTRTL)
        GetWidget()->setLayoutDirection(Qt::LeftToRight);
    return TRUE;
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint)
{
    QWidget* w = GetWidget();
    if (!w)
        return;
    // A negative size, as from a layout in a window that is too small, becomes 0.
    w->setGeometry(x, y, std::max(0, nWidth), std::max(0, nHeight));
    // Qt holds the resize event of a hidden widget back until it shows, yet callers expect WM_SIZE
    // now. The late event then finds the size unchanged and sends nothing more.
    DispatchSizeIfChanged();
    if (bRepaint)
        Invalidate(TRUE);
}

void CWnd::MoveWindow(const CRect& rect, BOOL bRepaint)
{
    MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), bRepaint);
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    QWidget* w = GetWidget();
    if (!w)
        return FALSE;
    if (!(nFlags & SWP_NOMOVE))
        w->move(x, y);
    if (!(nFlags & SWP_NOSIZE)) {
        w->resize(std::max(0, cx), std::max(0, cy));
        DispatchSizeIfChanged();
    }
    if (!(nFlags & SWP_NOZORDER) && pWndInsertAfter && pWndInsertAfter->GetWidget()) {
        QWidget* after = pWndInsertAfter->GetWidget();
        // Qt can stack only siblings, so for any other window the order stays as it is. Otherwise
        // w goes right below the given window and follows it in the tab order too.
        if (after->parentWidget() == w->parentWidget()) {
            w->stackUnder(after);
            QWidget::setTabOrder(after, w);
        }
    }
    if (nFlags & SWP_SHOWWINDOW)
        ShowWindow((nFlags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    else if (nFlags & SWP_HIDEWINDOW)
        ShowWindow(SW_HIDE);
    if (!(nFlags & SWP_NOREDRAW) && !(nFlags & SWP_NOSIZE))
        Invalidate(TRUE);
    return TRUE;
}

// The insets from SetClientInsets come off at the right and the bottom: a widget of 200 x 100 with
// the insets 16 and 0 gives {0, 0, 184, 100}. Without a window the rectangle is empty.
void CWnd::GetClientRect(CRect* lpRect) const
{
    QWidget* w = GetWidget();
    *lpRect = CRect{};
    if (w)
        *lpRect = CRect{0, 0, std::max(0, w->width() - m_nInsetRight), std::max(0, w->height() - m_nInsetBottom)};
}

void CWnd::GetWindowRect(CRect* lpRect) const
{
    QWidget* w = GetWidget();
    *lpRect = CRect{};
    if (!w)
        return;
    // For a top-level window the title bar and the frame count too, and geometry() would leave
    // them out.
    if (w->isWindow()) {
        *lpRect = ToCRect(w->frameGeometry());
        return;
    }
    // Adding the size to the origin makes right and bottom exclusive: 30 x 40 at 10, 20 on the
    // screen gives {10, 20, 40, 60}.
    const QPoint origin = w->mapToGlobal(QPoint(0, 0));
    *lpRect = CRect{origin.x(), origin.y(), origin.x() + w->width(), origin.y() + w->height()};
}

void CWnd::ClientToScreen(CPoint* lpPoint) const
{
    if (QWidget* w = GetWidget()) {
        const QPoint p = w->mapToGlobal(QPoint(lpPoint->x, lpPoint->y));
        *lpPoint = CPoint{p.x(), p.y()};
    }
}

// Maps just the top left corner and shifts the rectangle by the difference, which keeps its size.
// With the client origin at 100, 200 on the screen, {5, 5, 15, 15} becomes {105, 205, 115, 215}.
void CWnd::ClientToScreen(CRect* lpRect) const
{
    CPoint tl{lpRect->left, lpRect->top};
    ClientToScreen(&tl);
    OffsetRect(lpRect, tl.x - lpRect->left, tl.y - lpRect->top);
}

void CWnd::ScreenToClient(CPoint* lpPoint) const
{
    if (QWidget* w = GetWidget()) {
        const QPoint p = w->mapFromGlobal(QPoint(lpPoint->x, lpPoint->y));
        *lpPoint = CPoint{p.x(), p.y()};
    }
}

void CWnd::ScreenToClient(CRect* lpRect) const
{
    CPoint tl{lpRect->left, lpRect->top};
    ScreenToClient(&tl);
    OffsetRect(lpRect, tl.x - lpRect->left, tl.y - lpRect->top);
}

BOOL CWnd::ShowWindow(int nCmdShow)
{
    QWidget* w = GetWidget();
    if (!w)
        return FALSE;
    // The return value is the state before the call, not success.
    const BOOL wasVisible = !w->isHidden();
    if (nCmdShow == SW_HIDE) {
        w->hide();
    } else {
        // Set anew at each show, so that an earlier SW_SHOWNA does not keep a later SW_SHOW from
        // activating the window.
        w->setAttribute(Qt::WA_ShowWithoutActivating, nCmdShow == SW_SHOWNA || nCmdShow == SW_SHOWNOACTIVATE);
        w->show();
    }
    return wasVisible;
}

// True only if the parents are shown as well, unlike WS_VISIBLE in GetStyle.
BOOL CWnd::IsWindowVisible() const { return GetWidget() && GetWidget()->isVisible(); }

BOOL CWnd::EnableWindow(BOOL bEnable)
{
    QWidget* w = GetWidget();
    if (!w)
        return FALSE;
    // As with ShowWindow the earlier state is returned, here TRUE if the window was disabled.
    const BOOL wasDisabled = !w->isEnabled();
    w->setEnabled(bEnable != FALSE);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return GetWidget() && GetWidget()->isEnabled(); }

void CWnd::SetWindowText(const QString& strText)
{
    QWidget* w = GetWidget();
    if (!w)
        return;
    if (auto* label = qobject_cast<QLabel*>(w))
        SetLabelText(label, strText);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(strText);
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setText(strText);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        plain->setPlainText(strText);
    else if (auto* rich = qobject_cast<QTextEdit*>(w))
        rich->setPlainText(strText);
    else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // A pure list selects the item with exactly this text. If there is none, findText gives -1
        // and the selection is cleared.
        if (combo->isEditable())
            combo->setEditText(strText);
        else
            combo->setCurrentIndex(combo->findText(strText, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    } else if (w->isWindow())
        w->setWindowTitle(strText);
    // Not part of the chain above: a top-level window of ours needs both the title and the stored
    // text, which GetWindowText returns.
    if (IsOurWidget(w)) {
        m_pRecord->m_strText = strText;
        w->update();
    }
}

QString CWnd::GetWindowText() const
{
    QWidget* w = GetWidget();
    if (!w)
        return {};
    if (auto* label = qobject_cast<QLabel*>(w))
        return GetLabelText(label);
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        return plain->toPlainText();
    if (auto* rich = qobject_cast<QTextEdit*>(w))
        return rich->toPlainText();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    if (IsOurWidget(w))
        return m_pRecord->m_strText;
    return w->windowTitle();
}

// Goes through WM_SETFONT so that a window can react to its new font. Only the pointer is kept, so
// the CFont has to live as long as the window may be asked for it.
void CWnd::SetFont(CFont* pFont, BOOL bRedraw)
{
    if (m_pRecord)
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(pFont), bRedraw);
    else
        m_pFont = pFont;
}

void CWnd::OnSetFont(CFont* pFont, BOOL bRedraw)
{
    m_pFont = pFont;
    if (QWidget* w = GetWidget()) {
        // Without a usable font the widget keeps the one it has.
        if (pFont && pFont->GetSafeHandle())
            w->setFont(pFont->GetQFont());
        if (bRedraw)
            w->update();
    }
}

CFont* CWnd::GetFont() const { return m_pFont; }

CWnd* CWnd::SetFocus()
{
    CWnd* old = GetFocus();
    if (QWidget* w = GetWidget())
        w->setFocus(Qt::OtherFocusReason);
    return old;
}

// Qt may give the focus to an inner part of a control; the answer is the nearest window above it.
CWnd* CWnd::GetFocus() { return NearestWindow(QApplication::focusWidget()); }

CWnd* CWnd::SetCapture()
{
    QWidget* w = GetWidget();
    QWidget* old = g_pCaptureWidget;
    CWnd* oldWnd = old ? OwnerOf(old) : nullptr;
    // Capturing again for the same window changes nothing and sends no message.
    if (!w || old == w)
        return oldWnd;
    // Recorded before the old holder is told, so its WM_CAPTURECHANGED handler already sees the
    // new one. Qt lets only a visible widget grab the mouse, but the capture counts even without
    // the grab.
    g_pCaptureWidget = w;
    if (old && CanGrabMouse())
        old->releaseMouse();
    if (w->isVisible() && CanGrabMouse())
        w->grabMouse();
    if (oldWnd)
        oldWnd->SendMessage(WM_CAPTURECHANGED, 0, static_cast<LPARAM>(GetSafeHwnd()));
    return oldWnd;
}

CWnd* CWnd::GetCapture() { return g_pCaptureWidget ? OwnerOf(g_pCaptureWidget) : nullptr; }

// Good for one WM_MOUSELEAVE: the Leave event clears the flag, so a window asks again when the
// mouse comes back.
void CWnd::TrackMouseLeave() { m_bTrackLeave = true; }

void CWnd::Invalidate(BOOL bErase) { InvalidateRect(nullptr, bErase); }

void CWnd::InvalidateRect(const CRect* lpRect, BOOL bErase)
{
    QWidget* w = GetWidget();
    if (!w)
        return;
    // Tells HandlePaintEvent that the next paint is this window's own wish. The erase flag is only
    // ever set here, so Invalidate(TRUE) followed by Invalidate(FALSE) still erases.
    m_bInvalidatedSincePaint = true;
    if (bErase)
        m_bEraseRequested = true;
    if (lpRect)
        w->update(ToQRect(*lpRect));
    else
        w->update();
}

void CWnd::ValidateRect(const CRect*)
{
    // Qt keeps no per-rectangle validation; a paint that draws nothing leaves it as it is.
}

void CWnd::UpdateWindow()
{
    // Delivers the waiting update request of the top-level widget, so painting is done on return.
    // That covers waiting updates of the other windows in it too; if nothing waits, nothing is
    // painted.
    if (QWidget* w = GetWidget())
        QCoreApplication::sendPostedEvents(w->window(), QEvent::UpdateRequest);
}

BOOL CWnd::RedrawWindow(const CRect* lpRectUpdate, const void*, UINT flags)
{
    QWidget* w = GetWidget();
    if (!w)
        return FALSE;
    if (flags & RDW_INVALIDATE) {
        const BOOL erase = (flags & RDW_ERASE) && !(flags & RDW_NOERASE);
        InvalidateRect(lpRectUpdate, erase);
        if (flags & RDW_ALLCHILDREN) {
            // Runs through all levels. Windows with an object also get their erase flag, other Qt
            // widgets a plain update, and separate top-level windows are left out.
            for (QWidget* c : w->findChildren<QWidget*>()) {
                if (CWndRecord* r = CWndRecord::FromWidget(c); r && r->m_pOwner && !c->isWindow())
                    r->m_pOwner->InvalidateRect(nullptr, erase);
                else if (!c->isWindow())
                    c->update();
            }
        }
    }
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
        UpdateWindow();
    return TRUE;
}

void CWnd::SetRedraw(BOOL bRedraw)
{
    if (QWidget* w = GetWidget()) {
        w->setUpdatesEnabled(bRedraw != FALSE);
        // Qt schedules a repaint when updates are allowed again. Marked as the window's own, it
        // does not count as a system paint and erases only if someone asked for it.
        if (bRedraw)
            m_bInvalidatedSincePaint = true;
    }
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // If a handler has destroyed the window, further messages end here with 0.
    return m_pRecord ? WindowProc(message, wParam, lParam) : 0;
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessage(GetSafeHwnd(), message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

LRESULT CWnd::DefWindowProc(UINT, WPARAM, LPARAM) { return 0; }

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

UINT CWnd::OnGetDlgCode() { return 0; }

void CWnd::UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHandler)
{
    QWidget* w = GetWidget();
    if (!w || !pTarget)
        return;
    // A copy of the list, so that an update handler that adds a control does not disturb the loop.
    const QObjectList children = w->children();
    for (QObject* o : children) {
        auto* c = qobject_cast<QWidget*>(o);
        if (!c || c->isWindow())
            continue;
        // FromWidget creates no record, so a Qt control that nobody has looked up yet takes no
        // part.
        CWndRecord* r = CWndRecord::FromWidget(c);
        CWnd* child = r ? r->Owner() : nullptr;
        if (!child || child->GetDlgCtrlID() == 0)
            continue;
        CCmdUI state;
        state.m_nID = static_cast<UINT>(child->GetDlgCtrlID());
        state.m_pOther = child;
        state.DoUpdate(pTarget, bDisableIfNoHandler);
    }
}

// TRUE means handled; FALSE sends the message on to DefWindowProc. Commands and notifications have
// their own path, then the message map is asked, and only then the virtual. A map entry therefore
// replaces the virtual for the same message unless it calls it.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_INTERNAL_INVALIDATE: {
        InvalidateRect(reinterpret_cast<const CRect*>(wParam), static_cast<BOOL>(lParam));
        *pResult = 0;
        return TRUE;
    }
    case WM_COMMAND:
        if (OnCommand(wParam, lParam)) {
            *pResult = 0;
            return TRUE;
        }
        return FALSE;
    case WM_NOTIFY: {
        // A local result, so the caller's value stays untouched when nobody handles the
        // notification.
        LRESULT result = 0;
        if (OnNotify(wParam, lParam, &result)) {
            *pResult = result;
            return TRUE;
        }
        return FALSE;
    }
    default:
        break;
    }

    CMsgCall call;
    call.nMessage = message;
    call.wParam = wParam;
    call.lParam = lParam;
    call.pResult = pResult;
    if (DispatchEntry(message, 0, 0, call))
        return TRUE;

    const CPoint point = LParamToPoint(lParam);
    const UINT flags = static_cast<UINT>(wParam);
    switch (message) {
    case WM_CREATE: *pResult = OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam)); return TRUE;
    case WM_DESTROY: OnDestroy(); return TRUE;
    case WM_SIZE: OnSize(flags, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return TRUE;
    case WM_PAINT: OnPaint(); return TRUE;
    case WM_ERASEBKGND: *pResult = OnEraseBkgnd(reinterpret_cast<CDC*>(wParam)); return TRUE;
    case WM_MOUSEMOVE: OnMouseMove(flags, point); return TRUE;
    case WM_LBUTTONDOWN: OnLButtonDown(flags, point); return TRUE;
    case WM_LBUTTONUP: OnLButtonUp(flags, point); return TRUE;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(flags, point); return TRUE;
    case WM_RBUTTONDOWN: OnRButtonDown(flags, point); return TRUE;
    case WM_RBUTTONUP: OnRButtonUp(flags, point); return TRUE;
    case WM_MOUSELEAVE: OnMouseLeave(); return TRUE;
    case WM_SETCURSOR:
        *pResult = OnSetCursor(FromHandle(static_cast<HWND>(wParam)), LOWORD(static_cast<quintptr>(lParam)),
                               HIWORD(static_cast<quintptr>(lParam)));
        return TRUE;
    case WM_SHOWWINDOW: OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); return TRUE;
    case WM_CONTEXTMENU: OnContextMenu(FromHandle(static_cast<HWND>(wParam)), point); return TRUE;
    case WM_SETFOCUS: OnSetFocus(FromHandle(static_cast<HWND>(wParam))); return TRUE;
    case WM_KILLFOCUS: OnKillFocus(FromHandle(static_cast<HWND>(wParam))); return TRUE;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        OnKeyDown(flags, LOWORD(static_cast<quintptr>(lParam)), HIWORD(static_cast<quintptr>(lParam)));
        return TRUE;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        OnKeyUp(flags, LOWORD(static_cast<quintptr>(lParam)), HIWORD(static_cast<quintptr>(lParam)));
        return TRUE;
    case WM_VSCROLL:
        OnVScroll(LOWORD(wParam), HIWORD(wParam), FromHandle(static_cast<HWND>(lParam)));
        return TRUE;
    case WM_HSCROLL:
        OnHScroll(LOWORD(wParam), HIWORD(wParam), FromHandle(static_cast<HWND>(lParam)));
        return TRUE;
    // The wheel delta is signed: without the cast to short, -120 would arrive as 65416.
    case WM_MOUSEWHEEL:
        *pResult = OnMouseWheel(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), point);
        return TRUE;
    case WM_CAPTURECHANGED: OnCaptureChanged(FromHandle(static_cast<HWND>(lParam))); return TRUE;
    case WM_CANCELMODE: OnCancelMode(); return TRUE;
    case WM_ACTIVATE:
        OnActivate(LOWORD(wParam), FromHandle(static_cast<HWND>(lParam)), HIWORD(wParam));
        return TRUE;
    case WM_CLOSE: OnClose(); return TRUE;
    case WM_SETREDRAW: SetRedraw(static_cast<BOOL>(wParam)); return TRUE;
    case WM_SETFONT: OnSetFont(reinterpret_cast<CFont*>(wParam), static_cast<BOOL>(lParam)); return TRUE;
    default: return FALSE;
    }
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM)
{
    return OnCmdMsg(LOWORD(wParam), HIWORD(wParam), nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult)
{
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (!hdr)
        return FALSE;
    // The sender is asked first, so a control class can handle its own notification by reflection,
    // and this window's map sees what it leaves. A window that is its own sender is not asked
    // twice.
    if (CWnd* sender = FromHandle(hdr->hwndFrom); sender && sender != this) {
        if (sender->OnChildNotify(WM_NOTIFY, hdr->idFrom, lParam, pResult))
            return TRUE;
    }
    return OnCmdMsg(static_cast<UINT>(hdr->idFrom), CN_NOTIFY, hdr, pResult);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_NOTIFY)
        return FALSE;
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    CMsgCall call;
    call.nMessage = CN_REFLECT_NOTIFY;
    call.wParam = wParam;
    call.lParam = lParam;
    call.nID = static_cast<UINT>(hdr->idFrom);
    call.pExtra = hdr;
    call.pResult = pResult;
    return DispatchEntry(CN_REFLECT_NOTIFY, hdr->code, 0, call);
}

// Called right after attaching, both for new windows and for subclassed controls. Subclassing
// sends no WM_CREATE, so set-up that both need belongs here.
void CWnd::PreSubclassWindow() {}

HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) { return nullptr; }

int CWnd::OnCreate(LPCREATESTRUCT) { return 0; }
void CWnd::OnDestroy() {}
void CWnd::OnSize(UINT, int, int) {}
void CWnd::OnPaint() {}

BOOL CWnd::OnEraseBkgnd(CDC* pDC)
{
    if (!pDC)
        return FALSE;
    CRect rc;
    // The clip box is limited to the region being painted, so an erase fills no more than the area
    // around it.
    pDC->GetClipBox(&rc);
    pDC->FillSolidRect(rc, GetBackgroundColor());
    return TRUE;
}

void CWnd::OnMouseMove(UINT, CPoint) {}
void CWnd::OnLButtonDown(UINT, CPoint) {}
void CWnd::OnLButtonUp(UINT, CPoint) {}
void CWnd::OnLButtonDblClk(UINT, CPoint) {}
void CWnd::OnRButtonDown(UINT, CPoint) {}

// The context menu request starts here, with the point turned into screen coordinates. An override
// that does not call the base gets no WM_CONTEXTMENU from the mouse.
void CWnd::OnRButtonUp(UINT, CPoint point)
{
    CPoint screen = point;
    ClientToScreen(&screen);
    SendMessage(WM_CONTEXTMENU, static_cast<WPARAM>(GetSafeHwnd()), PointToLParam(screen));
}

void CWnd::OnMouseLeave() {}

BOOL CWnd::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    // The parent decides first: if it answers TRUE it has chosen the cursor, and the arrow must
    // not replace it.
    if (GetStyle() & WS_CHILD) {
        if (CWnd* parent = GetParent()) {
            if (parent->SendMessage(WM_SETCURSOR, static_cast<WPARAM>(HandleOf(pWnd)),
                                    MAKELPARAM(static_cast<int>(nHitTest), static_cast<int>(message))))
                return TRUE;
        }
    }
    ::SetCursor(LoadStandardCursor(IDC_ARROW));
    return FALSE;
}

void CWnd::OnShowWindow(BOOL, UINT) {}

// Passes the request up from child to parent until a window handles it or a top-level window is
// reached. pWnd stays the window where it began.
void CWnd::OnContextMenu(CWnd* pWnd, CPoint pos)
{
    if (!(GetStyle() & WS_CHILD))
        return;
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_CONTEXTMENU, static_cast<WPARAM>(HandleOf(pWnd)), PointToLParam(pos));
}

void CWnd::OnSetFocus(CWnd*) {}
void CWnd::OnKillFocus(CWnd*) {}
void CWnd::OnKeyDown(UINT, UINT, UINT) {}
void CWnd::OnKeyUp(UINT, UINT, UINT) {}
void CWnd::OnVScroll(UINT, UINT, CWnd*) {}
void CWnd::OnHScroll(UINT, UINT, CWnd*) {}

// A wheel turn that a child does not use goes to its parent, so the panel around a control can
// scroll. The negative delta survives the trip through WORD, since OnWndMsg turns it back into a
// short.
BOOL CWnd::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    if (!(GetStyle() & WS_CHILD))
        return FALSE;
    CWnd* parent = GetParent();
    return parent ? static_cast<BOOL>(parent->SendMessage(WM_MOUSEWHEEL,
                                                          MAKEWPARAM(static_cast<WORD>(nFlags), static_cast<WORD>(zDelta)),
                                                          PointToLParam(pt)))
                  : FALSE;
}

void CWnd::OnCaptureChanged(CWnd*) {}

void CWnd::OnCancelMode()
{
    // Only the window's own capture is given up; another window may hold it.
    if (GetCapture() == this)
        ReleaseCapture();
}

void CWnd::OnActivate(UINT, CWnd*, BOOL) {}

void CWnd::OnClose()
{
    if (!(GetStyle() & WS_CHILD))
        DestroyWindow();
}

// Gives a freshly made Qt control to this object and takes ownership at once: on failure the
// widget is deleted, so the caller must not use it after FALSE. No WM_CREATE is sent; a control
// class sets itself up in PreSubclassWindow.
BOOL CWnd::AttachCreatedWidget(QWidget* pWidget, DWORD dwStyle, const CRect& rect, UINT nID)
{
    if (!pWidget || m_pRecord) {
        delete pWidget;
        return FALSE;
    }
    pWidget->setObjectName(QString::number(nID));
    pWidget->setGeometry(ToQRect(rect));
    CWndRecord* record = CWndRecord::Ensure(pWidget);
    record->m_dwStyle = (dwStyle | WS_CHILD) & ~(WS_VISIBLE | WS_DISABLED);
    AttachRecord(record);
    m_bCreatedHere = true;
    PreSubclassWindow();
    DispatchSizeIfChanged();
    pWidget->setEnabled(!(dwStyle & WS_DISABLED));
    pWidget->setVisible(dwStyle & WS_VISIBLE);
    return TRUE;
}

CWndExtra* CWnd::GetWindowExtra() const { return m_pRecord ? m_pRecord->m_pExtra.get() : nullptr; }

void CWnd::SetWindowExtra(std::unique_ptr<CWndExtra> pExtra)
{
    // The data belongs to the record and stays when another object takes the window over. Without
    // a window it is simply freed.
    if (m_pRecord)
        m_pRecord->m_pExtra = std::move(pExtra);
}

// Changes only what GetClientRect reports from now on. The size check looks at the widget, so new
// insets alone send no WM_SIZE.
void CWnd::SetClientInsets(int nRight, int nBottom)
{
    m_nInsetRight = nRight;
    m_nInsetBottom = nBottom;
}

COLORREF CWnd::GetBackgroundColor() const
{
    QWidget* w = GetWidget();
    const QColor c = w ? w->palette().color(w->backgroundRole()) : QColor(Qt::white);
    return RGB(c.red(), c.green(), c.blue());
}

const QPaintEvent* CWnd::GetCurrentPaintEvent() const { return m_pPaintEvent; }

void CWnd::DispatchSizeIfChanged()
{
    QWidget* w = GetWidget();
    if (!w)
        return;
    const CSize size{w->width(), w->height()};
    // MoveWindow and Qt's resize event may both report the same change; the second one stops here.
    // Compared is the widget's size, while the message carries the client size.
    if (size == m_sizeLast)
        return;
    // Stored before sending, so that an OnSize that comes back here with the same size does not
    // recurse.
    m_sizeLast = size;
    m_bEraseRequested = true;
    CRect client;
    GetClientRect(&client);
    SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
}

void CWnd::HandlePaintEvent(QPaintEvent* pEvent)
{
    // Erase when an invalidation asked for it, or when the system (not this window)
    // asked for the paint.
    const bool erase = m_bEraseRequested || !m_bInvalidatedSincePaint;
    // Reset before the handlers run, so an Invalidate from inside OnPaint counts for the next
    // paint. With Invalidate(FALSE) alone erase is false; for an area that the system uncovered
    // neither flag is set and erase is true.
    m_bEraseRequested = false;
    m_bInvalidatedSincePaint = false;
    // GetCurrentPaintEvent returns this only during the erase and paint messages; Qt's event does
    // not live longer.
    m_pPaintEvent = pEvent;
    if (erase) {
        // The block ends this painter before WM_PAINT, because Qt allows one active painter on a
        // widget and OnPaint may open its own.
        QPainter painter(GetWidget());
        CDC dc(&painter);
        dc.SetDeviceClip(pEvent->region());
        SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc), 0);
    }
    SendMessage(WM_PAINT, 0, 0);
    m_pPaintEvent = nullptr;
}

bool CWnd::HandleMouseEvent(QMouseEvent* me)
{
    g_pMouseWidget = GetWidget();
    const UINT message = MouseMessageFromQt(me->type(), me->button());
    // Taken without a message, so that Qt does not offer a middle click to the parent widget.
    if (message == 0)
        return true;
    // The cursor is chosen before the message itself, and not while some window holds the capture,
    // since that window controls it then.
    if (!g_pCaptureWidget && message != WM_LBUTTONUP && message != WM_RBUTTONUP)
        SendMessage(WM_SETCURSOR, static_cast<WPARAM>(GetSafeHwnd()),
                    MAKELPARAM(static_cast<int>(HTCLIENT), static_cast<int>(message)));
    // The WM_SETCURSOR handler may have destroyed the window.
    if (m_pRecord) {
        const QPoint p = me->position().toPoint();
        SendMessage(message, MouseKeyFlags(me->buttons(), me->modifiers()), MAKELPARAM(p.x(), p.y()));
    }
    return true;
}

bool CWnd::HandleWheelEvent(QWheelEvent* we)
{
    // Wheel messages carry screen coordinates, unlike the other mouse messages. A purely sideways
    // turn has the delta 0 and is taken without a message.
    const QPoint g = we->globalPosition().toPoint();
    const int delta = we->angleDelta().y();
    if (delta != 0)
        SendMessage(WM_MOUSEWHEEL,
                    MAKEWPARAM(static_cast<WORD>(MouseKeyFlags(we->buttons(), we->modifiers())),
                               static_cast<WORD>(static_cast<short>(delta))),
                    MAKELPARAM(g.x(), g.y()));
    return true;
}

bool CWnd::HandleKeyEvent(QKeyEvent* ke)
{
    const UINT vk = VirtualKeyFromQt(ke->key());
    // Tab moves the focus on unless the window asks for Tab itself: a list that takes
    // Enter and Escape (DLGC_WANTALLKEYS) must not trap the keyboard in itself.
    if (vk == VK_TAB && !(OnGetDlgCode() & DLGC_WANTTAB))
        return false; // focus navigation
    // Keys without a virtual key code keep Qt's own handling.
    if (vk == 0)
        return false;
    const bool alt = ke->modifiers() & Qt::AltModifier;
    const UINT message = ke->type() == QEvent::KeyPress ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN)
                                                        : (alt ? WM_SYSKEYUP : WM_KEYUP);
    // 0x4000 in the high word is bit 30 of lParam, the same already-down mark that the event
    // filter sets.
    SendMessage(message, vk, MAKELPARAM(1, ke->isAutoRepeat() ? 0x4000 : 0));
    return !alt; // Alt combinations keep their default meaning (Alt+F4)
}

bool CWnd::HandleFocusIn()
{
    // Qt's event does not name the window that lost the focus, so the last one of ours to have it
    // is remembered. If this window gets it back after a switch to another program, old is this
    // window itself and 0 is sent.
    CWnd* old = g_pLastFocusWidget ? OwnerOf(g_pLastFocusWidget) : nullptr;
    g_pLastFocusWidget = GetWidget();
    SendMessage(WM_SETFOCUS, static_cast<WPARAM>(HandleOf(old == this ? nullptr : old)), 0);
    return false;
}

bool CWnd::HandleActivation(QEvent* e)
{
    UINT state = WA_INACTIVE;
    // A mouse button held at this moment is taken as activation by a click.
    if (e->type() == QEvent::WindowActivate)
        state = QGuiApplication::mouseButtons() != Qt::NoButton ? WA_CLICKACTIVE : WA_ACTIVE;
    SendMessage(WM_ACTIVATE, MAKEWPARAM(static_cast<WORD>(state), 0), 0);
    return false;
}

// The result true ends the event here, and false lets QWidget::event do its part as well, which
// focus, show and resize events need.
bool CWnd::HandleWidgetEvent(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Paint:
        HandlePaintEvent(static_cast<QPaintEvent*>(e));
        return true;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return HandleMouseEvent(static_cast<QMouseEvent*>(e));
    case QEvent::Wheel:
        return HandleWheelEvent(static_cast<QWheelEvent*>(e));
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return HandleKeyEvent(static_cast<QKeyEvent*>(e));
    case QEvent::FocusIn:
        return HandleFocusIn();
    case QEvent::FocusOut:
        // Qt has already moved its focus when FocusOut arrives, so focusWidget() leads to the
        // window that gets it, or to none.
        SendMessage(WM_KILLFOCUS, static_cast<WPARAM>(HandleOf(NearestWindow(QApplication::focusWidget()))), 0);
        return false;
    case QEvent::Resize:
        DispatchSizeIfChanged();
        return false;
    case QEvent::Show:
        m_bEraseRequested = true;
        // Spontaneous events come from the window system, as when the user minimises the window;
        // only showing and hiding by the program is reported.
        if (!e->spontaneous())
            SendMessage(WM_SHOWWINDOW, TRUE, 0);
        return false;
    case QEvent::Hide:
        if (!e->spontaneous())
            SendMessage(WM_SHOWWINDOW, FALSE, 0);
        return false;
    case QEvent::Leave:
        if (m_bTrackLeave) {
            // Cleared first, so the handler can ask for tracking again.
            m_bTrackLeave = false;
            SendMessage(WM_MOUSELEAVE, 0, 0);
        }
        return false;
    // The keyboard has no mouse position to offer, so its request carries -1, -1 instead.
    case QEvent::ContextMenu:
        // Mouse requests come from WM_RBUTTONUP; only the keyboard's arrive here.
        if (static_cast<QContextMenuEvent*>(e)->reason() == QContextMenuEvent::Keyboard)
            SendMessage(WM_CONTEXTMENU, static_cast<WPARAM>(GetSafeHwnd()), MAKELPARAM(-1, -1));
        return true;
    case QEvent::Close:
        // Ignored so that Qt does not hide the window by itself. WM_CLOSE decides: OnClose
        // destroys a top-level window by default, and an override can keep it open.
        e->ignore();
        SendMessage(WM_CLOSE, 0, 0);
        return true;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        return HandleActivation(e);
    default:
        return false;
    }
}
