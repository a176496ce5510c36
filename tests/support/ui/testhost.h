// A scripted stand-in for the host application's main window in UI tests. It registers as
// the host main window (AfxSetMainWnd) for its lifetime, records every message it receives
// in order, and answers each message as the test says (0 unless told otherwise).
//
// Messages that carry string lists are recorded with a copy of the strings: the sender owns
// the lists of sent messages (valid during the call only); the posted WM_HOST_NEW_FILES
// list belongs to the receiver, so the test host takes it over and deletes it.
#pragma once

#include "framework/core/wnd.h"
#include "store/podcastdefs.h"

#include <QStringList>
#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

class CTestHost {
public:
    struct Message {
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        QStringList strings; // the paths, names or text the message carried, if any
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


inline CTestHost::CTestHost()
    : m_wnd([this](UINT message, WPARAM wParam, LPARAM lParam) { return Receive(message, wParam, lParam); }),
      m_hPreviousMainWnd(AfxGetMainWnd())
{
    AfxSetMainWnd(m_wnd.GetSafeHwnd());
}

inline CTestHost::~CTestHost() { AfxSetMainWnd(m_hPreviousMainWnd); }

inline void CTestHost::SetAnswer(UINT message, LRESULT result)
{
    m_answers[message] = [result](WPARAM, LPARAM) { return result; };
}

inline void CTestHost::SetAnswer(UINT message, Answer answer) { m_answers[message] = std::move(answer); }

inline std::vector<CTestHost::Message> CTestHost::Received(UINT message) const
{
    std::vector<Message> result;
    std::copy_if(m_messages.begin(), m_messages.end(), std::back_inserter(result),
                 [message](const Message& m) { return m.message == message; });
    return result;
}

inline int CTestHost::Count(UINT message) const
{
    return static_cast<int>(std::count_if(m_messages.begin(), m_messages.end(),
                                          [message](const Message& m) { return m.message == message; }));
}

inline int CTestHost::CommandCount(UINT id) const
{
    return static_cast<int>(std::count_if(m_messages.begin(), m_messages.end(), [id](const Message& m) {
        return m.message == WM_COMMAND && (m.wParam & 0xFFFF) == id;
    }));
}

inline LRESULT CTestHost::Receive(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INTERNAL_INVALIDATE)
        return 0;
    Message record{message, wParam, lParam, {}};
    switch (message) {
    case WM_HOST_NEW_FILES: {
        std::unique_ptr<CStringList> files(reinterpret_cast<CStringList*>(lParam));
        if (files)
            record.strings = *files;
        record.lParam = 0; // deleted here: nothing may look at it later
        break;
    }
    case WM_HOST_SEND_TO_PHONE:
        if (wParam)
            record.strings = *reinterpret_cast<const CStringList*>(wParam);
        break;
    case WM_HOST_SHOW_FAILURE:
    case WM_HOST_SHOW_STATUS:
    case WM_HOST_SHOW_SYNC_STATUS:
        if (wParam)
            record.strings = QStringList{*reinterpret_cast<const QString*>(wParam)};
        break;
    case WM_HOST_NEW_EPISODES:
        // The note's title, address and count.
        if (const auto* note = reinterpret_cast<const CNewEpisodesNote*>(wParam))
            record.strings = QStringList{note->strTitle, note->strUrl, QString::number(note->nCount)};
        record.wParam = 0;
        break;
    case WM_HOST_SEND_FILES:
    case WM_HOST_SEND_FILES_TO:
        if (lParam)
            record.strings = *reinterpret_cast<const CStringList*>(lParam);
        break;
    default:
        break;
    }
    m_messages.push_back(record);
    auto answer = m_answers.find(message);
    return answer == m_answers.end() ? 0 : answer->second(wParam, lParam);
}
