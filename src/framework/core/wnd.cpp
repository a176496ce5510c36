/*
 * Gives windows integer handles and carries messages to them over Qt's event queue. RegisterWindow
 * creates a port, a QObject living on the calling thread, and the registry maps the handle to it
 * under one mutex. Posted messages become CMessageEvents queued at that port, whose event() passes
 * them to the target's WindowProc; SendMessage calls WindowProc directly on the window's own
 * thread and otherwise blocks until that thread has run it. A window must therefore be registered
 * on the thread that is to handle its messages, and that thread needs a running event loop.
 */
#include "framework/core/wnd.h"

#include "framework/core/tsanannotate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

const QEvent::Type kMessageEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class CMessageEvent : public QEvent {
public:
    CMessageEvent(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
        : QEvent(kMessageEventType), m_hWnd(hWnd), m_message(message), m_wParam(wParam), m_lParam(lParam) {}
    // Runs after delivery, when Qt discards the event with its port, and when it was never posted
    // because the handle was unknown.
    ~CMessageEvent() override
    {
        if (m_pDeleteObject)
            m_pDeleteObject(m_lParam);
    }
    CMessageEvent(const CMessageEvent&) = delete;
    CMessageEvent& operator=(const CMessageEvent&) = delete;
    HWND m_hWnd;
    UINT m_message;
    WPARAM m_wParam;
    LPARAM m_lParam;
    // The rectangle of an invalidation travels with its event, so it is freed whether the
    // message is delivered or dropped with a window that went away.
    std::unique_ptr<CRect> m_pRect;
    // Set while the event owns the object in m_lParam (PostObjectMessage): the receiver
    // takes it over on delivery, so only an undelivered message deletes it.
    void (*m_pDeleteObject)(LPARAM) = nullptr;
};

// Receives the queued events of one window on the window's thread. Deleting the port
// discards the events still queued for it, so nothing reaches a destroyed window.
class CMessagePort : public QObject {
public:
    CMessagePort(HWND hWnd, IMessageTarget* target) : m_hWnd(hWnd), m_target(target) {}
    bool event(QEvent* e) override
    {
        if (e->type() != kMessageEventType)
            return QObject::event(e);
        auto* me = static_cast<CMessageEvent*>(e);
        TSAN_ACQUIRE(me);
        if (me->m_hWnd == m_hWnd) {
            // Cleared before the call, not after: the receiver may already have deleted the object
            // when WindowProc returns.
            me->m_pDeleteObject = nullptr;
            m_target->WindowProc(me->m_message, me->m_wParam, me->m_lParam);
        }
        return true;
    }
    HWND m_hWnd;
    IMessageTarget* m_target;
};

// The mutex guards both the map and the counter. Handles count up from 0x100 and are not handed
// out again after a window goes, so a stale handle finds no port instead of a newer window.
struct Registry {
    std::mutex mutex;
    std::unordered_map<HWND, CMessagePort*> ports;
    HWND next = 0x100;
};

Registry& registry()
{
    static Registry r;
    return r;
}

std::atomic<HWND> g_hMainWnd{0};

} // namespace

HWND RegisterWindow(IMessageTarget* target)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    HWND h = r.next++;
    r.ports.emplace(h, new CMessagePort(h, target));
    return h;
}

// An unknown handle is ignored. Call this on the window's thread, since Qt does not allow a
// QObject to be deleted while another thread may be delivering events to it.
void UnregisterWindow(HWND hWnd)
{
    CMessagePort* port = nullptr;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.ports.find(hWnd);
        if (it == r.ports.end())
            return;
        port = it->second;
        r.ports.erase(it);
    }
    // Outside the lock, because discarding queued events can run their delete functions, and one
    // that came back to this registry would deadlock on the mutex.
    delete port;
}

bool IsWindow(HWND hWnd)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.ports.count(hWnd) != 0;
}

namespace {

BOOL PostMessageEvent(std::unique_ptr<CMessageEvent> event)
{
    Registry& r = registry();
    // The lock is held while posting so that the port cannot be deleted in between.
    std::lock_guard lock(r.mutex);
    auto it = r.ports.find(event->m_hWnd);
    if (it == r.ports.end())
        return FALSE;
    // Pairs with the TSAN_ACQUIRE in event(). It has to precede the post, after which the
    // receiving thread may already have deleted the event.
    TSAN_RELEASE(event.get());
    QCoreApplication::postEvent(it->second, event.release());
    return TRUE;
}

} // namespace

BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return PostMessageEvent(std::make_unique<CMessageEvent>(hWnd, message, wParam, lParam));
}

// Owns the object from the call on, even when it returns FALSE: the event is then destroyed here
// and deletes it, so the caller must not.
BOOL PostObjectMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM object, void (*deleteObject)(LPARAM))
{
    auto event = std::make_unique<CMessageEvent>(hWnd, message, wParam, object);
    event->m_pDeleteObject = deleteObject;
    return PostMessageEvent(std::move(event));
}

LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    IMessageTarget* target = nullptr;
    QPointer<CMessagePort> port;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.ports.find(hWnd);
        if (it == r.ports.end())
            return 0;
        port = it->second;
        target = it->second->m_target;
    }
    // A blocking queued call to the current thread would wait for itself forever. The registry
    // lock is already released, so the handler may post, send or register windows.
    if (port->thread() == QThread::currentThread())
        return target->WindowProc(message, wParam, lParam);
    LRESULT result = 0;
    TSAN_RELEASE(&result);
    QMetaObject::invokeMethod(
        port.data(),
        [&] {
            TSAN_ACQUIRE(&result);
            if (IsWindow(hWnd))
                result = target->WindowProc(message, wParam, lParam);
            TSAN_RELEASE(&result);
        },
        Qt::BlockingQueuedConnection);
    TSAN_ACQUIRE(&result);
    return result;
}

// The handler gets a pointer to a copy that lives only as long as the event, so it must not keep
// it beyond WindowProc. A null rect arrives as wParam 0.
BOOL InvalidateRect(HWND hWnd, const CRect* rect, BOOL erase)
{
    auto event = std::make_unique<CMessageEvent>(hWnd, WM_INTERNAL_INVALIDATE, 0, erase);
    if (rect) {
        event->m_pRect = std::make_unique<CRect>(*rect);
        event->m_wParam = reinterpret_cast<WPARAM>(event->m_pRect.get());
    }
    return PostMessageEvent(std::move(event));
}

void AfxSetMainWnd(HWND hWnd) { g_hMainWnd = hWnd; }
HWND AfxGetMainWnd() { return g_hMainWnd; }

bool IsUiThread()
{
    auto* app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

// Returns only after fn has run, which lets the lambda capture by reference. The caller must not
// hold a lock that the UI thread may be waiting for. Without an application object fn runs on the
// calling thread.
void RunOnUiThread(const std::function<void()>& fn)
{
    auto* app = QCoreApplication::instance();
    if (!app || IsUiThread()) {
        fn();
        return;
    }
    int token = 0;
    TSAN_RELEASE(&token);
    QMetaObject::invokeMethod(
        app,
        [&] {
            TSAN_ACQUIRE(&token);
            fn();
            TSAN_RELEASE(&token);
        },
        Qt::BlockingQueuedConnection);
    TSAN_ACQUIRE(&token);
}

CMessageWnd::CMessageWnd(Handler handler) : m_handler(std::move(handler)), m_hWnd(RegisterWindow(this)) {}

// Messages still queued are dropped here, so the handler is not called for them later.
CMessageWnd::~CMessageWnd() { UnregisterWindow(m_hWnd); }

LRESULT CMessageWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return m_handler ? m_handler(message, wParam, lParam) : 0;
}
