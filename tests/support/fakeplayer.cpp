/*
 * Logs each player command as a line of text and answers it with 0, without playing anything.
 * MediaPlay and MediaStop leave m_bPlaying alone; IsPlaying reports what SetPlaying last stored.
 * One mutex guards the log and the flag, so commands may come from another thread than the test's.
 */
#include "fakeplayer.h"

void CFakePlayWnd::Record(std::string call)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(call));
}

int CFakePlayWnd::IsPlaying()
{
    // Record locks m_mutex itself, and std::mutex is not recursive, so it has to run before the
    // lock below.
    Record("IsPlaying");
    std::lock_guard lock(m_mutex);
    return m_bPlaying ? 1 : 0;
}

int CFakePlayWnd::MediaStop()
{
    Record("MediaStop");
    return 0;
}

int CFakePlayWnd::SetMediaFile(const QString& path, int type)
{
    Record("SetMediaFile " + path.toStdString() + " " + std::to_string(type));
    return 0;
}

int CFakePlayWnd::SetCurrentPos(std::int64_t position)
{
    Record("SetCurrentPos " + std::to_string(position));
    return 0;
}

int CFakePlayWnd::SetPlaySpeed(int nPercent)
{
    Record("SetPlaySpeed " + std::to_string(nPercent));
    return 0;
}

int CFakePlayWnd::MediaPlay()
{
    Record("MediaPlay");
    return 0;
}

int CFakePlayWnd::CleanMedia()
{
    Record("CleanMedia");
    return 0;
}

void CFakePlayWnd::SetPlaying(bool playing)
{
    std::lock_guard lock(m_mutex);
    m_bPlaying = playing;
}

std::vector<std::string> CFakePlayWnd::Calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void CFakePlayWnd::ClearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}
