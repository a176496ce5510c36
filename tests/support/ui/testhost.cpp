/*
 * Puts its own window in place as the application's main window and restores the former one on
 * destruction, so nested instances must end in reverse order. Messages sent there reach Receive,
 * which records them with a copy of any string list they point to, then returns the scripted
 * answer. The query methods read only that record.
 */
#include "testhost.h"

#include "store/podcastdefs.h"

#include <algorithm>
#include <memory>

namespace {

const CStringList* ListAt(quintptr address) { return reinterpret_cast<const CStringList*>(address); }

} // namespace

CTestHost::CTestHost()
    : m_wnd([this](UINT message, WPARAM wParam, LPARAM lParam) { return Receive(message, wParam, lParam); }),
      m_hPreviousMainWnd(AfxGetMainWnd())
{
    AfxSetMainWnd(m_wnd.GetSafeHwnd());
}

CTestHost::~CTestHost() { AfxSetMainWnd(m_hPreviousMainWnd); }

void CTestHost::SetAnswer(UINT message, LRESULT result)
{
    m_answers[message] = [result](WPARAM, LPARAM) { return result; };
}

void CTestHost::SetAnswer(UINT message, Answer answer) { m_answers[message] = std::move(answer); }

std::vector<CTestHost::Message> CTestHost::Received(UINT message) const
{
    std::vector<Message> result;
    std::copy_if(m_messages.begin(), m_messages.end(), std::back_inserter(result),
                 [message](const Message& m) { return m.message == message; });
    return result;
}

int CTestHost::Count(UINT message) const
{
    return static_cast<int>(std::count_if(m_messages.begin(), m_messages.end(),
                                          [message](const Message& m) { return m.message == message; }));
}

int CTestHost::CommandCount(UINT id) const
{
    return static_cast<int>(std::count_if(m_messages.begin(), m_messages.end(), [id](const Message& m) {
        // The command id is the low word alone: a wParam of 0x10065 counts for id 0x65.
        return m.message == WM_COMMAND && (m.wParam & 0xFFFF) == id;
    }));
}

LRESULT CTestHost::Receive(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Dropped before recording, so it never shows up in Received or Count, and an answer set for
    // it is not used.
    if (message == WM_INTERNAL_INVALIDATE)
        return 0;
    Message record{message, wParam, lParam, {}};
    switch (message) {
    case WM_HOST_NEW_FILES: {
        // Takes ownership: the sender must have allocated the list with new and must not use it
        // afterwards.
        std::unique_ptr<CStringList> files(reinterpret_cast<CStringList*>(lParam));
        if (files)
            record.strings = *files;
        record.lParam = 0; // deleted here: nothing may look at it later
        break;
    }
    case WM_HOST_SEND_TO_PHONE:
        // Here the list stays the sender's; only a copy is kept.
        if (wParam)
            record.strings = *ListAt(wParam);
        break;
    case WM_HOST_SEND_FILES:
    case WM_HOST_SEND_FILES_TO:
        if (lParam)
            record.strings = *ListAt(static_cast<quintptr>(lParam));
        break;
    default:
        break;
    }
    // Recorded before the answer runs, so an answer function already finds its own message
    // counted.
    m_messages.push_back(record);
    auto answer = m_answers.find(message);
    return answer == m_answers.end() ? 0 : answer->second(wParam, lParam);
}
