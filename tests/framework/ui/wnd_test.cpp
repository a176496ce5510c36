/*
 * Checks the window class CWnd through small subclasses that log or count the handler calls they
 * get. The window tests create a host first, put their windows under it, and drive them with
 * direct calls, sent or posted messages, or Qt events. What arrives through the event loop is
 * awaited with PumpUntil, and worker threads are joined before their effects are checked. Windows
 * are locals declared after the host, so they are destructed before it.
 */
#include "framework/core/thread.h"
#include "framework/ui/cmdui.h"
#include "framework/ui/dc.h"
#include "framework/ui/wnd.h"
#include "framework/ui/wndimpl.h"

#include "eventloop.h"
#include "ui/uitest.h"

#include <QApplication>
#include <QPaintEvent>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr UINT WM_TEST_CUSTOM = WM_USER + 77;
constexpr UINT ID_TEST_A = 11800;
constexpr UINT ID_TEST_B = 11801;
constexpr UINT ID_TEST_RANGE_FIRST = 11810;
constexpr UINT ID_TEST_RANGE_LAST = 11819;
// The code is held unsigned, so -900 becomes 4294966396; the maps and Notify() share this constant
// and therefore match.
constexpr UINT NM_TEST = static_cast<UINT>(-900);

// Keeps handler calls as text in arrival order, so one vector comparison checks which handlers
// ran, with which arguments and in what sequence. Paints only move a counter, so a repaint does
// not disturb an expected log.
class CLogWnd : public CWnd {
public:
    std::vector<std::string> m_log;
    // Read when OnUpdateA runs; a change reaches the control only at the next
    // UpdateDialogControls.
    BOOL m_bEnableA = TRUE;
    // Must be set before Create(): -1 makes the creation fail, 0 lets it go on.
    int m_nCreateResult = 0;
    int m_nPaints = 0;
    CRect m_rcLastPaint;

    int OnCreate(LPCREATESTRUCT cs) override
    {
        // Logged before the result is returned, so a refused creation leaves its entry too.
        m_log.push_back("create " + std::to_string(cs->nID));
        return m_nCreateResult;
    }
    void OnSize(UINT, int cx, int cy) override { m_log.push_back("size " + std::to_string(cx) + "x" + std::to_string(cy)); }
    void OnDestroy() override { m_log.push_back("destroy " + std::to_string(GetDlgCtrlID())); }
    void OnPaint() override
    {
        // The dc's construction fills in rcPaint, so the rectangle is copied while the dc is
        // alive.
        CPaintDC dc(this);
        ++m_nPaints;
        m_rcLastPaint = dc.m_ps.rcPaint;
    }
    // Returning the sum lets a sender check both parameters and the way back at once: 40 and 2
    // give 42.
    LRESULT OnCustom(WPARAM w, LPARAM l)
    {
        m_log.push_back("custom " + std::to_string(w));
        return static_cast<LRESULT>(w) + l;
    }
    void OnCmdA() { m_log.push_back("A"); }
    void OnCmdB() { m_log.push_back("B base"); }
    // One handler serves ten ids, so the id is passed in and logged; both ends of the range belong
    // to it.
    void OnCmdRange(UINT nID) { m_log.push_back("range " + std::to_string(nID)); }
    void OnUpdateA(CCmdUI* pCmdUI) { pCmdUI->Enable(m_bEnableA); }
    void OnTestNotify(NMHDR* hdr, LRESULT* pResult)
    {
        // The answer 5 set below differs from the 9 of CReflectingCtrl, so the sender can tell who
        // answered last.
        m_log.push_back("parent notify " + std::to_string(hdr->idFrom));
        *pResult = 5;
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CLogWnd, CWnd)
    ON_MESSAGE(WM_TEST_CUSTOM, OnCustom)
    ON_COMMAND(ID_TEST_A, OnCmdA)
    ON_COMMAND(ID_TEST_B, OnCmdB)
    ON_COMMAND_RANGE(ID_TEST_RANGE_FIRST, ID_TEST_RANGE_LAST, OnCmdRange)
    ON_UPDATE_COMMAND_UI(ID_TEST_A, OnUpdateA)
    ON_NOTIFY(NM_TEST, ID_TEST_A, OnTestNotify)
END_MESSAGE_MAP()

// Overrides one command of its base; the rest comes from the base's map.
class CDerivedWnd : public CLogWnd {
public:
    // OnCmdB is not virtual; the override works only through the map entry for the same id.
    void OnCmdBDerived() { m_log.push_back("B derived"); }
    DECLARE_MESSAGE_MAP()
};

// Naming CLogWnd as the base keeps its entries reachable: ID_TEST_B is found here first, while
// ID_TEST_A and the range are found one map further on.
BEGIN_MESSAGE_MAP(CDerivedWnd, CLogWnd)
    ON_COMMAND(ID_TEST_B, OnCmdBDerived)
END_MESSAGE_MAP()

// A control that handles its own notification first; m_bPassOn decides whether the parent
// sees it too.
class CReflectingCtrl : public CLogWnd {
public:
    BOOL m_bPassOn = TRUE;
    BOOL OnReflect(NMHDR*, LRESULT* pResult)
    {
        m_log.push_back("child reflect");
        *pResult = 9;
        // TRUE from a reflecting handler ends the routing, hence the negation. With m_bPassOn set
        // this returns FALSE, the parent's map runs as well, and its 5 replaces the 9.
        return !m_bPassOn;
    }
    // Sends WM_NOTIFY to the parent, as a real control does; the reflection back to this window is
    // what is being tested. The header may live on the stack because SendMessage returns only
    // after the handling. Needs a created window with a parent.
    void Notify()
    {
        NMHDR hdr{GetSafeHwnd(), static_cast<UINT_PTR>(GetDlgCtrlID()), NM_TEST};
        m_lastResult = GetParent()->SendMessage(WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
    }
    LRESULT m_lastResult = 0;
    DECLARE_MESSAGE_MAP()
};

// The EX form is needed for a handler that returns whether it consumed the notification; the plain
// form would always keep it from the parent.
BEGIN_MESSAGE_MAP(CReflectingCtrl, CLogWnd)
    ON_NOTIFY_REFLECT_EX(NM_TEST, OnReflect)
END_MESSAGE_MAP()

class CKeyWnd : public CLogWnd {
public:
    UINT m_nConsumeKey = VK_SPACE;
    // Takes one key before it is dispatched: returning TRUE means OnKeyDown does not see it. Other
    // messages, including the release of that same key, go on to the base.
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message == WM_KEYDOWN && pMsg->wParam == m_nConsumeKey) {
            m_log.push_back("pretranslate " + std::to_string(pMsg->wParam));
            return TRUE;
        }
        return CLogWnd::PreTranslateMessage(pMsg);
    }
    void OnKeyDown(UINT nChar, UINT, UINT) override { m_log.push_back("keydown " + std::to_string(nChar)); }
};

// Copies the entries that do not start with the prefix, keeping their order. Used to drop "size"
// entries, whose number a test does not want to depend on. rfind from position 0 can match only at
// the start; an empty prefix would match everything and give an empty result.
std::vector<std::string> Without(const std::vector<std::string>& log, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const auto& s : log)
        if (s.rfind(prefix, 0) != 0)
            out.push_back(s);
    return out;
}

} // namespace

TEST(WindowBase, CreationRunsOnCreateThenOnSizeAndFailsOnMinusOne)
{
    uitest::CHostWnd host;
    CLogWnd child;
    // The size entry comes from the rectangle's extent, not its corner: 110 - 10 by 70 - 20 is
    // 100x50.
    ASSERT_TRUE(child.Create(WS_CHILD | WS_VISIBLE, CRect{10, 20, 110, 70}, &host, 11500));
    EXPECT_EQ(child.m_log, (std::vector<std::string>{"create 11500", "size 100x50"}));
    EXPECT_EQ(child.GetDlgCtrlID(), 11500);
    EXPECT_EQ(host.GetDlgItem(11500), &child);
    EXPECT_EQ(child.GetParent(), &host);
    EXPECT_NE(child.GetSafeHwnd(), 0u);
    EXPECT_EQ(CWnd::FromHandle(child.GetSafeHwnd()), &child);

    CLogWnd failing;
    failing.m_nCreateResult = -1;
    EXPECT_FALSE(failing.Create(WS_CHILD, CRect{0, 0, 10, 10}, &host, 11501));
    // A refused creation must leave nothing behind, neither a handle nor a child that the host can
    // find.
    EXPECT_EQ(failing.GetSafeHwnd(), 0u);
    EXPECT_EQ(host.GetDlgItem(11501), nullptr);
}

TEST(WindowBase, SentAndPostedMessagesReachTheMapFromAnyThread)
{
    uitest::CHostWnd host;
    CLogWnd wnd;
    ASSERT_TRUE(wnd.Create(WS_CHILD, CRect{0, 0, 10, 10}, &host, 1));
    // Drops the creation entries, so the wait below can count to five: two sent messages and three
    // posted ones.
    wnd.m_log.clear();
    EXPECT_EQ(wnd.SendMessage(WM_TEST_CUSTOM, 40, 2), 42);
    EXPECT_EQ(::SendMessage(wnd.GetSafeHwnd(), WM_TEST_CUSTOM, 1, 1), 2);

    // The worker gets only the handle, copied here, and does not touch the window object.
    const HWND h = wnd.GetSafeHwnd();
    CThread worker;
    worker.Start([h] {
        for (WPARAM i = 10; i < 13; ++i)
            PostMessage(h, WM_TEST_CUSTOM, i, 0);
    });
    worker.Join();
    // Join proves that the three messages were posted, not that they were handled; that happens
    // when this thread pumps. The log is thus written on this thread alone and needs no lock.
    ASSERT_TRUE(PumpUntil([&] { return wnd.m_log.size() >= 5; }));
    EXPECT_EQ(wnd.m_log, (std::vector<std::string>{"custom 40", "custom 1", "custom 10", "custom 11", "custom 12"}));
}

TEST(WindowBase, CommandsRouteByIdAlongTheMapChain)
{
    uitest::CHostWnd host;
    CDerivedWnd wnd;
    ASSERT_TRUE(wnd.Create(WS_CHILD, CRect{0, 0, 10, 10}, &host, 1));
    wnd.m_log.clear();
    struct Case {
        UINT id;
        const char* expected; // nullptr: not handled
    } cases[] = {
        {ID_TEST_A, "A"},
        {ID_TEST_B, "B derived"},
        {ID_TEST_RANGE_FIRST, "range 11810"},
        {ID_TEST_RANGE_LAST, "range 11819"},
        {ID_TEST_RANGE_LAST + 1, nullptr},
    };
    for (const Case& c : cases) {
        wnd.m_log.clear();
        // Each id goes in twice, directly and as WM_COMMAND, so a handled one must log its text
        // twice. The id just past the range, 11820, must log nothing either way.
        const BOOL handled = wnd.OnCmdMsg(c.id, 0, nullptr, nullptr);
        wnd.SendMessage(WM_COMMAND, c.id, 0);
        if (c.expected) {
            EXPECT_TRUE(handled) << c.id;
            EXPECT_EQ(wnd.m_log, (std::vector<std::string>{c.expected, c.expected})) << c.id;
        } else {
            EXPECT_FALSE(handled) << c.id;
            EXPECT_TRUE(wnd.m_log.empty()) << c.id;
        }
    }
}

TEST(WindowBase, UpdateHandlersEnableChildControlsThatHaveThem)
{
    uitest::CHostWnd host;
    CLogWnd panel;
    ASSERT_TRUE(panel.Create(WS_CHILD | WS_VISIBLE, CRect{0, 0, 200, 100}, &host, 1));
    CWnd withHandler;
    CWnd withoutHandler;
    ASSERT_TRUE(withHandler.Create(WS_CHILD | WS_VISIBLE, CRect{0, 0, 20, 20}, &panel, ID_TEST_A));
    // 11824 lies outside the range 11810 to 11819, so the panel has no handler of any kind for
    // this control.
    ASSERT_TRUE(withoutHandler.Create(WS_CHILD | WS_VISIBLE, CRect{30, 0, 50, 20}, &panel, ID_TEST_RANGE_LAST + 5));

    panel.m_bEnableA = FALSE;
    // FALSE leaves controls without a handler as they are; only the one with ID_TEST_A is asked
    // about and disabled.
    panel.UpdateDialogControls(&panel, FALSE);
    EXPECT_FALSE(withHandler.IsWindowEnabled());
    EXPECT_TRUE(withoutHandler.IsWindowEnabled());

    panel.m_bEnableA = TRUE;
    panel.UpdateDialogControls(&panel, FALSE);
    EXPECT_TRUE(withHandler.IsWindowEnabled());

    // Asked to disable commands nobody handles, the unhandled control greys.
    panel.UpdateDialogControls(&panel, TRUE);
    // Its update handler still decides, and m_bEnableA is TRUE, so the request to disable passes
    // it by.
    EXPECT_TRUE(withHandler.IsWindowEnabled());
    EXPECT_FALSE(withoutHandler.IsWindowEnabled());
}

TEST(WindowBase, NotificationsGoToTheSendingControlFirst)
{
    uitest::CHostWnd host;
    CLogWnd parent;
    ASSERT_TRUE(parent.Create(WS_CHILD, CRect{0, 0, 100, 100}, &host, 1));
    CReflectingCtrl ctrl;
    ASSERT_TRUE(ctrl.Create(WS_CHILD, CRect{0, 0, 10, 10}, &parent, ID_TEST_A));
    parent.m_log.clear();
    ctrl.m_log.clear();

    ctrl.m_bPassOn = TRUE; // handled in the control, then by the parent's map
    ctrl.Notify();
    EXPECT_EQ(ctrl.m_log, (std::vector<std::string>{"child reflect"}));
    EXPECT_EQ(parent.m_log, (std::vector<std::string>{"parent notify 11800"}));
    EXPECT_EQ(ctrl.m_lastResult, 5);

    parent.m_log.clear();
    ctrl.m_log.clear();
    ctrl.m_bPassOn = FALSE; // the control keeps it
    ctrl.Notify();
    EXPECT_EQ(ctrl.m_log, (std::vector<std::string>{"child reflect"}));
    EXPECT_TRUE(parent.m_log.empty());
    EXPECT_EQ(ctrl.m_lastResult, 9);
}

TEST(WindowBase, DestroyingSendsWmDestroyParentFirstAndDropsLaterMessages)
{
    uitest::CHostWnd host;
    std::vector<std::string> order;
    // Both windows write to one shared vector, since separate logs could not show which was
    // destroyed first. It also keeps the destroy entries out of m_log, which the last check relies
    // on.
    struct CRecorder : CLogWnd {
        std::vector<std::string>* pOrder = nullptr;
        void OnDestroy() override { pOrder->push_back("destroy " + std::to_string(GetDlgCtrlID())); }
    };
    CRecorder parent;
    CRecorder child;
    parent.pOrder = child.pOrder = &order;
    ASSERT_TRUE(parent.Create(WS_CHILD, CRect{0, 0, 100, 100}, &host, 1));
    ASSERT_TRUE(child.Create(WS_CHILD, CRect{0, 0, 10, 10}, &parent, 2));
    // Kept now because GetSafeHwnd() gives 0 once the window is gone.
    const HWND hChild = child.GetSafeHwnd();
    // Still waiting in the queue when the window is destroyed; it must not be delivered
    // afterwards.
    PostMessage(hChild, WM_TEST_CUSTOM, 1, 0);

    ASSERT_TRUE(parent.DestroyWindow());
    EXPECT_EQ(order, (std::vector<std::string>{"destroy 1", "destroy 2"}));
    EXPECT_EQ(parent.GetSafeHwnd(), 0u);
    EXPECT_EQ(child.GetSafeHwnd(), 0u);
    EXPECT_FALSE(IsWindow(hChild));
    PumpEvents();
    // Had the posted message arrived, "custom 1" would stand beside "create 2".
    EXPECT_TRUE(Without(child.m_log, "size").size() == 1u); // only its creation
}

TEST(WindowBase, WindowsDestroyedWithTheirQtParentGetWmDestroy)
{
    auto host = std::make_unique<uitest::CHostWnd>();
    CLogWnd child;
    ASSERT_TRUE(child.Create(WS_CHILD, CRect{0, 0, 10, 10}, host.get(), 7));
    // Goes past DestroyWindow: Qt deletes the child widget along with its parent, while the
    // CLogWnd object lives on and must still get its OnDestroy and lose its handle.
    delete host->GetWidget(); // as when the host application deletes its main window
    EXPECT_EQ(child.m_log.back(), "destroy 7");
    EXPECT_EQ(child.GetSafeHwnd(), 0u);
}

TEST(WindowBase, KeysArePreTranslatedByTheFocusedWindowAndItsParents)
{
    uitest::CHostWnd host;
    CKeyWnd panel;
    ASSERT_TRUE(panel.Create(WS_CHILD | WS_VISIBLE, CRect{0, 0, 200, 100}, &host, 1));
    CKeyWnd list;
    // Matches neither key sent below, so the list consumes nothing itself.
    list.m_nConsumeKey = 0;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect{0, 0, 100, 50}, &panel, 2));
    list.SetFocus();

    uitest::Key(list.GetWidget(), Qt::Key_Space);
    uitest::Key(list.GetWidget(), Qt::Key_Delete);
    // Space (32) is passed over by the focused list and taken by the panel, so the list gets no
    // keydown. Delete (46) is taken by neither and reaches the list's OnKeyDown.
    EXPECT_EQ(Without(panel.m_log, "size"), (std::vector<std::string>{"create 1", "pretranslate 32"}));
    EXPECT_EQ(Without(list.m_log, "size"), (std::vector<std::string>{"create 2", "keydown 46"}));
}

TEST(WindowBase, InvalidateFromAWorkerRepaintsThatRectangle)
{
    uitest::CHostWnd host;
    CLogWnd wnd;
    ASSERT_TRUE(wnd.Create(WS_CHILD | WS_VISIBLE, CRect{0, 0, 200, 100}, &host, 1));
    // The first paint must be over before the worker asks for its own, or the two could merge into
    // one larger rectangle.
    ASSERT_TRUE(PumpUntil([&] { return wnd.m_nPaints > 0; }));
    const int before = wnd.m_nPaints;
    const HWND h = wnd.GetSafeHwnd();
    CThread worker;
    worker.Start([h] {
        const CRect rc{10, 20, 30, 40};
        ::InvalidateRect(h, &rc, FALSE);
    });
    worker.Join();
    ASSERT_TRUE(PumpUntil([&] { return wnd.m_nPaints > before; }));
    EXPECT_EQ(wnd.m_rcLastPaint, (CRect{10, 20, 30, 40}));
}

namespace {

// Counts state changes instead of logging them. Erasing and cancel mode still call the base, whose
// default handling the tests depend on.
class CStateWnd : public CWnd {
public:
    int m_nErases = 0;
    int m_nPaints = 0;
    int m_nLeaves = 0;
    int m_nCancelModes = 0;
    // One entry for each loss of the capture: the window that took it, or nullptr when it was
    // simply released.
    std::vector<CWnd*> m_captureTakers;

protected:
    BOOL OnEraseBkgnd(CDC* pDC) override
    {
        ++m_nErases;
        return CWnd::OnEraseBkgnd(pDC);
    }
    void OnPaint() override
    {
        CPaintDC dc(this);
        ++m_nPaints;
    }
    void OnMouseLeave() override { ++m_nLeaves; }
    void OnCaptureChanged(CWnd* pWnd) override { m_captureTakers.push_back(pWnd); }
    void OnCancelMode() override
    {
        ++m_nCancelModes;
        CWnd::OnCancelMode();
    }
};

} // namespace

TEST(WindowBase, OnlyErasingInvalidationsEraseTheBackground)
{
    uitest::CHostWnd host;
    CStateWnd wnd;
    ASSERT_TRUE(wnd.Create(WS_CHILD | WS_VISIBLE, CRect{0, 0, 100, 100}, &host, 1));
    ASSERT_TRUE(PumpUntil([&] { return wnd.m_nPaints > 0; }));
    // A baseline rather than a fixed number, so the checks below compare only what each
    // invalidation adds.
    const int erases = wnd.m_nErases;
    EXPECT_GT(erases, 0); // the first paint of a shown window erases

    wnd.Invalidate(FALSE);
    wnd.UpdateWindow();
    ASSERT_TRUE(PumpUntil([&] { return wnd.m_nPaints >= 2; }));
    EXPECT_EQ(wnd.m_nErases, erases);

    wnd.Invalidate(TRUE);
    wnd.UpdateWindow();
    ASSERT_TRUE(PumpUntil([&] { return wnd.m_nPaints >= 3; }));
    EXPECT_EQ(wnd.m_nErases, erases + 1);
}

TEST(WindowBase, MouseLeaveIsReportedOncePerRequest)
{
    uitest::CHostWnd host;
    CStateWnd wnd;
    ASSERT_TRUE(wnd.Create(WS_CHILD | WS_VISIBLE, CRect{0, 0, 100, 100}, &host, 1));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(wnd.GetWidget(), &leave);
    EXPECT_EQ(wnd.m_nLeaves, 0); // nobody asked
    // One request pays for one report: of the two leaves that follow, only the first is counted.
    wnd.TrackMouseLeave();
    QApplication::sendEvent(wnd.GetWidget(), &leave);
    QApplication::sendEvent(wnd.GetWidget(), &leave);
    EXPECT_EQ(wnd.m_nLeaves, 1);
}

TEST(WindowBase, CaptureMovesBetweenWindowsAndTheLoserHearsOfIt)
{
    uitest::CHostWnd host;
    CStateWnd a;
    CStateWnd b;
    ASSERT_TRUE(a.Create(WS_CHILD | WS_VISIBLE, CRect{0, 0, 50, 50}, &host, 1));
    ASSERT_TRUE(b.Create(WS_CHILD | WS_VISIBLE, CRect{50, 0, 100, 50}, &host, 2));
    EXPECT_EQ(a.SetCapture(), nullptr);
    EXPECT_EQ(CWnd::GetCapture(), &a);
    // SetCapture returns the previous holder, here a, which is also told that b took over.
    EXPECT_EQ(b.SetCapture(), &a);
    EXPECT_EQ(a.m_captureTakers, (std::vector<CWnd*>{&b}));
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_EQ(b.m_captureTakers, (std::vector<CWnd*>{nullptr}));

    // The system taking the mouse away: the default handling lets the capture go.
    a.SetCapture();
    a.SendMessage(WM_CANCELMODE);
    EXPECT_EQ(a.m_nCancelModes, 1);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST(WindowBase, RightClickSendsTheContextMenuToTheWindowThenItsParent)
{
    // Records the requests it gets; with handle false it also calls the default handling, which
    // passes the request to the parent.
    struct CMenuWnd : CWnd {
        std::vector<std::pair<HWND, CPoint>> requests;
        bool handle = false;
        void OnContextMenu(CWnd* pWnd, CPoint pos) override
        {
            requests.emplace_back(pWnd ? pWnd->GetSafeHwnd() : 0, pos);
            if (!handle)
                CWnd::OnContextMenu(pWnd, pos);
        }
    };
    uitest::CHostWnd host;
    CMenuWnd parent;
    CMenuWnd child;
    parent.handle = true;
    ASSERT_TRUE(parent.Create(WS_CHILD | WS_VISIBLE, CRect{0, 0, 200, 200}, &host, 1));
    ASSERT_TRUE(child.Create(WS_CHILD | WS_VISIBLE, CRect{20, 30, 120, 130}, &parent, 2));
    uitest::Click(child.GetWidget(), QPoint(5, 6), Qt::NoModifier, Qt::RightButton);
    // The click is given in the child's coordinates but the request carries screen coordinates, so
    // the expected point is converted.
    CPoint screen{5, 6};
    child.ClientToScreen(&screen);
    ASSERT_EQ(child.requests.size(), 1u);
    EXPECT_EQ(child.requests[0].first, child.GetSafeHwnd());
    EXPECT_EQ(child.requests[0].second, screen);
    ASSERT_EQ(parent.requests.size(), 1u); // passed on by the child's default handling
    // The parent is told the window that was clicked, not itself.
    EXPECT_EQ(parent.requests[0].first, child.GetSafeHwnd());
}

TEST(WindowBase, MouseEventsBecomeTheMessagesOfTheirButton)
{
    struct Case {
        QEvent::Type type;
        Qt::MouseButton button;
        // 0 stands for no message, as for the middle button and the wheel.
        UINT message;
    };
    const Case cases[] = {
        {QEvent::MouseMove, Qt::NoButton, WM_MOUSEMOVE},
        {QEvent::MouseMove, Qt::LeftButton, WM_MOUSEMOVE},
        {QEvent::MouseButtonPress, Qt::LeftButton, WM_LBUTTONDOWN},
        {QEvent::MouseButtonPress, Qt::RightButton, WM_RBUTTONDOWN},
        {QEvent::MouseButtonPress, Qt::MiddleButton, 0},
        {QEvent::MouseButtonRelease, Qt::LeftButton, WM_LBUTTONUP},
        {QEvent::MouseButtonRelease, Qt::RightButton, WM_RBUTTONUP},
        {QEvent::MouseButtonRelease, Qt::MiddleButton, 0},
        {QEvent::MouseButtonDblClick, Qt::LeftButton, WM_LBUTTONDBLCLK},
        // The windows take no right double click: it is a second press.
        {QEvent::MouseButtonDblClick, Qt::RightButton, WM_RBUTTONDOWN},
        {QEvent::MouseButtonDblClick, Qt::MiddleButton, 0},
        {QEvent::Wheel, Qt::NoButton, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MouseMessageFromQt(c.type, c.button), c.message) << int(c.type) << " " << int(c.button);
}
