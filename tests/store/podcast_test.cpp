/*
 * Checks that a dying podcast resets the global pointers to itself and its episodes, and leaves
 * pointers to other objects alone.
 */
#include "store/globals.h"
#include "store/podcast.h"

#include <gtest/gtest.h>

TEST(PodcastRecord, DestroyingAPodcastClearsTheShownPodcastAndThePlaybackStateOfItsEpisodes)
{
    auto podcast = std::make_unique<CPodcast>();
    auto* playing = new CEpisode(podcast.get());
    auto* target = new CEpisode(podcast.get());
    podcast->m_pEpisodes->push_back(playing);
    podcast->m_pEpisodes->push_back(target);
    CEpisode other(nullptr);
    g_pShownPodcast = podcast.get();
    g_pNowPlaying = playing;
    g_pPlayTarget = target;
    podcast.reset();
    EXPECT_EQ(g_pShownPodcast.load(), nullptr);
    EXPECT_EQ(g_pNowPlaying, nullptr);
    EXPECT_EQ(g_pPlayTarget, nullptr);

    // Another podcast and another podcast's episode stay where they are.
    CPodcast shown;
    g_pShownPodcast = &shown;
    g_pNowPlaying = &other;
    // The temporary podcast is destroyed at the end of this statement, while the globals point
    // elsewhere.
    CPodcast().m_pEpisodes->clear();
    EXPECT_EQ(g_pShownPodcast.load(), &shown);
    EXPECT_EQ(g_pNowPlaying, &other);
    // Both globals point at locals, so they are cleared before those go.
    g_pShownPodcast = nullptr;
    g_pNowPlaying = nullptr;
}
