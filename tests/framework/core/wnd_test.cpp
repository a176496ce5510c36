#include "framework/core/thread.h"
#include "framework/core/wnd.h"

#include "eventloop.h"

#include <gtest/gtest.h>
#include <vector>

TEST(WindowMessages, PostedFromWorkersArriveInOrderOnTheUiThread)
{
    std::vector<std::pair<UINT, WPARAM>> got;
    bool onUi = true;
    CMessageWnd wnd([&](UINT msg, WPARAM w, LPARAM) {
        onUi = onUi && IsUiThread();
        got.emplace_back(msg, w);
        return 0;
    });
    CThread worker;
    worker.Start([&] {
        for (WPARAM i = 0; i < 100; ++i)
            PostMessage(wnd.GetSafeHwnd(), 0x500, i, 0);
    });
    worker.Join();
    ASSERT_TRUE(PumpUntil([&] { return got.size() == 100; }));
    EXPECT_TRUE(onUi);
    for (WPARAM i = 0; i < 100; ++i)
        EXPECT_EQ(got[i].second, i);
}

TEST(WindowMessages, MessagesToADestroyedWindowAreDropped)
{
    int calls = 0;
    HWND h;
    {
        CMessageWnd wnd([&](UINT, WPARAM, LPARAM) { return ++calls; });
        h = wnd.GetSafeHwnd();
        PostMessage(h, 0x500, 0, 0);
    }
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessage(h, 0x500, 0, 0));
    PumpEvents();
    EXPECT_EQ(calls, 0);
}

TEST(WindowMessages, SendFromAWorkerRunsOnTheUiThreadAndReturnsTheResult)
{
    CMessageWnd wnd([&](UINT, WPARAM w, LPARAM) { return IsUiThread() ? static_cast<LRESULT>(w * 2) : -1; });
    std::atomic<LRESULT> result{0};
    CThread worker;
    worker.Start([&] { result = SendMessage(wnd.GetSafeHwnd(), 0x500, 21, 0); });
    ASSERT_TRUE(PumpUntil([&] { return !worker.IsRunning(); }));
    worker.Join();
    EXPECT_EQ(result.load(), 42);
    EXPECT_EQ(SendMessage(wnd.GetSafeHwnd(), 0x500, 5, 0), 10);
}
