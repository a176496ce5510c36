// Inside the window base: the record behind a window handle and the widget of our own
// windows. Only the UI platform's own files (and their tests) include this.
#pragma once

#include "framework/ui/wnd.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <memory>

// The window behind an HWND: the widget, its handle, its styles and the CWnd that handles
// its messages. A child QObject of the widget, so it goes when the widget goes.
class CWndRecord : public QObject, public IMessageTarget {
public:
    explicit CWndRecord(QWidget* pWidget);
    ~CWndRecord() override;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The attached CWnd, or a generic one made on first use; nullptr once destroyed.
    CWnd* Owner();
    bool IsAlive() const { return !m_bDestroyed; }

    static CWndRecord* FromWidget(const QWidget* pWidget);
    static CWndRecord* FromHandle(HWND hWnd);
    // The record of a widget, made (with its handle) when it has none.
    static CWndRecord* Ensure(QWidget* pWidget);

    QWidget* m_pWidget;
    HWND m_hWnd = 0;
    CWnd* m_pOwner = nullptr;
    std::unique_ptr<CWnd> m_pGeneric;
    DWORD m_dwStyle = 0;
    DWORD m_dwExStyle = 0;
    QString m_strText; // window text of our own widgets
    std::unique_ptr<CWndExtra> m_pExtra;
    bool m_bDestroying = false;
    bool m_bDestroyed = false;

private:
    void ConnectNotifications();
};

// The widget of our own windows: its events become the CWnd's messages.
class CWndWidget : public QWidget {
public:
    CWndWidget(QWidget* pParent, Qt::WindowFlags flags);
    ~CWndWidget() override;
    CWndRecord* m_pRecord = nullptr;

protected:
    bool event(QEvent* pEvent) override;
};

// Sends WM_DESTROY to the window of pRoot and to every window inside it (parents first),
// then detaches them all from their handles and CWnd objects.
void DestroyWindowTree(QWidget* pRoot);
// Deletes a widget now, or later when an event is being dispatched (a widget must not be
// deleted inside its own event handler).
void DisposeWidget(QWidget* pWidget);
// The widget the cursor set by SetCursor applies to: the capture window, else the window
// whose mouse event is being handled.
QWidget* CursorTargetWidget();
// Off-screen platforms (tests) cannot grab the mouse or raise windows, and say so.
bool IsOffscreenPlatform();
// Raises a top-level window where the platform can.
void RaiseWindow(QWidget* pWidget);
// The widget the key being pre-translated was sent to (normally the focused one).
QWidget* CurrentKeyTarget();
// The virtual key code of a Qt key (0 when there is none).
UINT VirtualKeyFromQt(int nQtKey);
// Mouse key flags (MK_*) from Qt buttons and modifiers.
UINT MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
// The message of a mouse event (move, press, release, double click) of a button; 0 for a
// button the windows take no message of (all but left and right). A right double click is
// a second WM_RBUTTONDOWN.
UINT MouseMessageFromQt(QEvent::Type type, Qt::MouseButton button);
// Makes sure the application-wide key pre-translation and modifier tracking is installed.
void InstallUiEventFilter();
