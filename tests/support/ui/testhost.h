// A scripted stand-in for the host application's main window in UI tests. It registers as
// the host main window (AfxSetMainWnd) for its lifetime, records every message it receives
// in order, and answers each message as the test says (0 unless told otherwise).
//
// Messages that carry string lists are recorded with a copy of the strings: the sender owns
// the lists of sent messages (valid during the call only); the posted WM_HOST_NEW_FILES
// list belongs to the receiver, so the test host takes it over and deletes it.
#pragma once

#include "framework/core/wnd.h"

#include <QStringList>
#include <functional>
#include <map>
#include <vector>

class CTestHost {
public:
    struct Message {
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        QStringList strings; // the paths or names the message carried, if any
    };
    using Answer = std::function<LRESULT(WPARAM, LPARAM)>;

    CTestHost();
    ~CTestHost();
    CTestHost(const CTestHost&) = delete;
    CTestHost& operator=(const CTestHost&) = delete;

    HWND GetSafeHwnd() const { return m_wnd.GetSafeHwnd(); }

    // The answer to every later message of this number.
    void SetAnswer(UINT message, LRESULT result);
    void SetAnswer(UINT message, Answer answer);

    const std::vector<Message>& Messages() const { return m_messages; }
    // The received messages of this number, in order.
    std::vector<Message> Received(UINT message) const;
    int Count(UINT message) const;
    // A WM_COMMAND with this command id was received.
    int CommandCount(UINT id) const;
    void Clear() { m_messages.clear(); }

private:
    LRESULT Receive(UINT message, WPARAM wParam, LPARAM lParam);

    CMessageWnd m_wnd;
    HWND m_hPreviousMainWnd = 0;
    std::vector<Message> m_messages;
    std::map<UINT, Answer> m_answers;
};
