// The context menu's flags as a function of the selected episodes alone: states, marks,
// kinds, the podcast's fetch and the host's answer about the phone.
#include "views/episodelist.h"

#include "store/episode.h"
#include "store/podcastdefs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One selected episode: 'D' downloaded audio, 'V' downloaded video, 'N' not downloaded,
// 'W' waiting, 'X' downloading at 40 percent, 'F' downloading at 100 percent; a following
// '*' marks it, 'p' makes it played, 'n' new to the listener.
std::vector<std::unique_ptr<CEpisode>> MakeEpisodes(const std::string& states)
{
    std::vector<std::unique_ptr<CEpisode>> episodes;
    for (char c : states) {
        if (c == '*' || c == 'p' || c == 'n') {
            BOOL& flag = c == '*' ? episodes.back()->m_bMarked : c == 'p' ? episodes.back()->m_bPlayed : episodes.back()->m_bNew;
            flag = TRUE;
            continue;
        }
        auto e = std::make_unique<CEpisode>(nullptr);
        e->m_nKind = c == 'V' ? MEDIA_VIDEO : MEDIA_AUDIO;
        e->m_nStatus = c == 'D' || c == 'V' ? EPISODE_DOWNLOADED
                       : c == 'W'           ? EPISODE_WAITING
                       : c == 'X' || c == 'F' ? EPISODE_DOWNLOADING
                                            : EPISODE_NONE;
        e->m_nPercent = c == 'X' ? 40 : c == 'F' ? 100 : 0;
        episodes.push_back(std::move(e));
    }
    return episodes;
}

// The flags as a string in a fixed order, one letter per enabled flag:
// G(et) C(ancel) T(o phone) M(ark) U(nmark) P(lay) I(nfo) D(escription) E(dit) S(end to).
std::string Letters(const CEpisodeMenuFlags& f)
{
    std::string s;
    const std::pair<bool, char> all[] = {{f.bDownload, 'G'}, {f.bCancel, 'C'}, {f.bToPhone, 'T'}, {f.bMark, 'M'},
                                         {f.bUnmark, 'U'},   {f.bPlay, 'P'},   {f.bInfo, 'I'},    {f.bDescription, 'D'},
                                         {f.bEdit, 'E'},     {f.bSendTo, 'S'}};
    for (const auto& [on, letter] : all)
        if (on)
            s += letter;
    return s;
}

} // namespace

TEST(EpisodeMenuFlags, FollowTheSelection)
{
    struct Case {
        const char* states;
        bool bFetching;
        bool bHostCanSend;
        const char* flags;
        int nPhoneQuestions; // how often the host is asked about the phone
    };
    const Case cases[] = {
        {"N", false, true, "GMD", 0},       // no file: no phone, play, information, edit, send-to
        {"D", false, true, "TMPIDES", 1},
        {"D*", false, true, "TUPIDES", 1},
        {"V", false, true, "TMPIDE", 1},    // video: no send-to
        {"D", false, false, "MPIDES", 1},   // the host cannot take the file
        {"DD", false, true, "TMES", 2},     // two: no play, information or description
        {"DV", false, true, "TM", 2},       // two kinds: no edit
        {"D*D", false, true, "TES", 2},     // marked and unmarked: neither command
        {"DN", false, true, "M", 1},        // one without its file: no phone, edit, send-to
        {"ND", false, true, "M", 0},        // not asked once the phone is off
        {"W", false, true, "CMD", 0},
        {"X", false, true, "CMD", 0},
        {"F", false, true, "MD", 0},        // complete but not yet done: nothing to cancel
        {"WX", false, true, "CM", 0},
        {"N", true, true, "MD", 0},         // no download while the feed is fetched
        {"NW", false, true, "M", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.states) + (c.bFetching ? " fetching" : ""));
        const auto owned = MakeEpisodes(c.states);
        CEpisodePtrList episodes;
        for (const auto& e : owned)
            episodes.push_back(e.get());
        int questions = 0;
        const CEpisodeMenuFlags flags = EpisodeMenuFlags(episodes, c.bFetching, [&](const CEpisode&) {
            ++questions;
            return c.bHostCanSend;
        });
        EXPECT_EQ(Letters(flags), c.flags);
        EXPECT_EQ(questions, c.nPhoneQuestions);
    }
}

// Mark as played, not played and new: each is offered while it would change one of the
// selected episodes, whatever their files.
TEST(EpisodeMenuFlags, ListeningStateCommandsFollowTheSelection)
{
    const struct {
        const char* states;
        const char* flags; // P(layed) U(nplayed) N(ew)
    } cases[] = {
        {"D", "PN"},   {"Dn", "P"},  {"Dp", "UN"}, {"Dpn", "U"}, {"N", "PN"},
        {"Wp", "UN"},  {"DpDp", "UN"}, {"DpD", "PUN"}, {"DnDn", "P"}, {"DpnNn", "PU"},
    };
    for (const auto& c : cases) {
        const auto owned = MakeEpisodes(c.states);
        CEpisodePtrList episodes;
        for (const auto& e : owned)
            episodes.push_back(e.get());
        const CEpisodeMenuFlags f = EpisodeMenuFlags(episodes, false, [](const CEpisode&) { return true; });
        std::string letters;
        for (const auto& [on, letter] : {std::pair{f.bMarkPlayed, 'P'}, {f.bMarkUnplayed, 'U'}, {f.bMarkNew, 'N'}})
            if (on)
                letters += letter;
        EXPECT_EQ(letters, c.flags) << c.states;
    }
}
