// A recording stand-in for the host's player window: every call is kept, in order, as a
// short text ("IsPlaying", "MediaStop", "SetMediaFile /a/b.mp3 4", "SetPlaySpeed 100",
// "SetCurrentPos 0", "MediaPlay", "CleanMedia"); IsPlaying answers what the test set.
#pragma once

#include "host/brellinplaywnd.h"

#include <mutex>
#include <string>
#include <vector>

class CFakePlayWnd : public CBrellinPlayWnd {
public:
    int IsPlaying() override;
    int MediaStop() override;
    int SetMediaFile(const QString& path, int type) override;
    int SetCurrentPos(std::int64_t position) override;
    int MediaPlay() override;
    int CleanMedia() override;
    int SetPlaySpeed(int nPercent) override;

    void SetPlaying(bool playing);
    std::vector<std::string> Calls() const;
    void ClearCalls();

private:
    void Record(std::string call);

    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    bool m_bPlaying = false;
};
