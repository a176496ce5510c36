// Window handles and window messages.
//
// A window is any object that registers a message target; it gets an opaque HWND. Messages
// posted to a handle from any thread are queued as events on the target's thread (the UI
// thread) and delivered in order; messages to a window that no longer exists are dropped,
// also when they were posted before it went away. SendMessage runs the target's handler
// synchronously and returns its result; from another thread it blocks until the UI thread
// has run it.
#pragma once

#include "framework/core/export.h"
#include "framework/core/types.h"

#include <QObject>
#include <functional>
#include <memory>

class IMessageTarget {
public:
    virtual ~IMessageTarget() = default;
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// Internal message used to marshal InvalidateRect to the window's thread. wParam is a CRect*
// (or 0 for the whole client area), valid while the handler runs and owned by the message;
// lParam is the erase flag.
constexpr UINT WM_INTERNAL_INVALIDATE = 0x7F00;

// Registers a target that lives on the calling thread (which must run a Qt event loop for
// posted messages to arrive). The target must call UnregisterWindow before it is destroyed.
HWND RegisterWindow(IMessageTarget* target);
void UnregisterWindow(HWND hWnd);
bool IsWindow(HWND hWnd);

BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// Posts a message whose lParam is a heap object for the receiver, which takes it over when
// the message arrives. A message that never arrives (no such window, or the window went
// away before it came) deletes its object.
PODCAST_API BOOL PostObjectMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM object, void (*deleteObject)(LPARAM));
template <class T>
BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, std::unique_ptr<T> object)
{
    return PostObjectMessage(hWnd, message, wParam, reinterpret_cast<LPARAM>(object.release()),
                             [](LPARAM p) { delete reinterpret_cast<T*>(p); });
}
LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// Marks a rectangle (nullptr: the whole client area) for repainting; callable from any thread.
BOOL InvalidateRect(HWND hWnd, const CRect* rect, BOOL erase);

// The host application's main window, which receives the host messages.
PODCAST_API void AfxSetMainWnd(HWND hWnd);
PODCAST_API HWND AfxGetMainWnd();

// Runs fn on the UI (main) thread and waits for it; runs it directly when already there.
void RunOnUiThread(const std::function<void()>& fn);
bool IsUiThread();

// A window without a screen presence: the engine's message receiver for tools and tests.
// Messages go to the handler given at construction.
class PODCAST_API CMessageWnd : public IMessageTarget {
public:
    using Handler = std::function<LRESULT(UINT, WPARAM, LPARAM)>;
    explicit CMessageWnd(Handler handler = {});
    ~CMessageWnd() override;
    CMessageWnd(const CMessageWnd&) = delete;
    CMessageWnd& operator=(const CMessageWnd&) = delete;

    HWND GetSafeHwnd() const { return m_hWnd; }
    void SetHandler(Handler handler) { m_handler = std::move(handler); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    Handler m_handler;
    HWND m_hWnd = 0;
};
