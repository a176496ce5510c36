/*
 * Checks how messages reach a CMessageWnd from the UI thread and from workers. A posted message
 * waits until the UI thread, here the one running the test, pumps its events; a sent one runs the
 * handler and hands back its result. Tests that post must therefore pump before they look at what
 * arrived.
 */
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
        // Stays false once a single message has come in on another thread.
        onUi = onUi && IsUiThread();
        got.emplace_back(msg, w);
        return 0;
    });
    CThread worker;
    worker.Start([&] {
        for (WPARAM i = 0; i < 100; ++i)
            PostMessage(wnd.GetSafeHwnd(), 0x500, i, 0);
    });
    // Posting does not wait for the receiver, so the worker can finish before anything is pumped.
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
        // Still waiting when the window is destroyed at the end of the block, so the later
        // PumpEvents must not run the handler.
        PostMessage(h, 0x500, 0, 0);
    }
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessage(h, 0x500, 0, 0));
    PumpEvents();
    EXPECT_EQ(calls, 0);
}

TEST(WindowMessages, AnObjectPostedWithAMessageIsTheReceiversOrGoesWithTheMessage)
{
    // Counts its deletions.
    struct CCounted {
        explicit CCounted(int* deletions) : m_pDeletions(deletions) {}
        ~CCounted() { ++*m_pDeletions; }
        int* m_pDeletions;
    };
    int deletions = 0;
    std::vector<CCounted*> received;
    auto receive = [&](UINT, WPARAM, LPARAM object) {
        received.push_back(reinterpret_cast<CCounted*>(object));
        return 0;
    };

    // Delivered: the receiver has it, and nothing else deletes it.
    CMessageWnd wnd(receive);
    EXPECT_TRUE(PostMessage(wnd.GetSafeHwnd(), 0x500, 0, std::make_unique<CCounted>(&deletions)));
    PumpEvents();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(deletions, 0);
    delete received[0];
    EXPECT_EQ(deletions, 1);

    // The window goes away before the message arrives: the message deletes it.
    {
        CMessageWnd closing(receive);
        EXPECT_TRUE(PostMessage(closing.GetSafeHwnd(), 0x500, 0, std::make_unique<CCounted>(&deletions)));
    }
    // Nothing was pumped since the post, so the object went together with the window.
    EXPECT_EQ(deletions, 2);
    // No such window: refused, and deleted at once.
    HWND gone = 0;
    {
        CMessageWnd closed(receive);
        gone = closed.GetSafeHwnd();
    }
    EXPECT_FALSE(PostMessage(gone, 0x500, 0, std::make_unique<CCounted>(&deletions)));
    EXPECT_EQ(deletions, 3);
    PumpEvents();
    EXPECT_EQ(received.size(), 1u);
    EXPECT_EQ(deletions, 3);
}

TEST(WindowMessages, SendFromAWorkerRunsOnTheUiThreadAndReturnsTheResult)
{
    CMessageWnd wnd([&](UINT, WPARAM w, LPARAM) { return IsUiThread() ? static_cast<LRESULT>(w * 2) : -1; });
    std::atomic<LRESULT> result{0};
    CThread worker;
    worker.Start([&] { result = SendMessage(wnd.GetSafeHwnd(), 0x500, 21, 0); });
    // Joining right away would hang: the worker waits in SendMessage for the UI thread to run the
    // handler, and that takes pumping.
    ASSERT_TRUE(PumpUntil([&] { return !worker.IsRunning(); }));
    worker.Join();
    EXPECT_EQ(result.load(), 42);
    EXPECT_EQ(SendMessage(wnd.GetSafeHwnd(), 0x500, 5, 0), 10);
}
