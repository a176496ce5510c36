// What the player shows beside the medium of the episode it plays: its chapters and its
// transcripts. The host asks which episode plays (GetPlayingDocuments) and loads the
// documents on a thread of its own (LoadChapters, LoadTranscript: blocking); a document
// fetched once is kept for the run, so reopening an episode does not fetch it again.
#pragma once

#include "feed/transcript.h"
#include "framework/core/export.h"
#include "store/chapterlist.h"
#include "store/episode.h"

#include <QList>
#include <QString>
#include <atomic>

struct CEpisodeDocuments {
    QString strFile;         // the file the player was given
    QString strChaptersUrl;  // the feed's chapters document (podcast:chapters); empty: none
    CChapterList arrFeedChapters; // chapters written in the item (psc:chapters)
    QList<CTranscriptLink> arrTranscripts;
};

// The documents of the episode the player plays now (the panel's g_pNowPlaying); false,
// with documents untouched, when nothing plays.
PODCAST_API bool GetPlayingDocuments(CEpisodeDocuments& documents);

// The largest chapters document or transcript fetched.
constexpr qint64 kMaxEpisodeDocumentBytes = 2 * 1024 * 1024;

// The chapters to show, in this order of preference: the feed's chapters document, the
// chapters written in the item, the chapters in the media file. error gets the reason the
// chapters document could not be had (the others are then tried); abort may be null.
PODCAST_API CChapterList LoadChapters(const CEpisodeDocuments& documents, const std::atomic<bool>* abort,
                                      QString* error);
// A transcript, fetched and read (ParseTranscript). An address that is not http or https
// is refused. error gets the reason of a failure (a document without text is none: it
// gives an empty transcript and leaves error as it was).
PODCAST_API CTranscript LoadTranscript(const CTranscriptLink& link, const std::atomic<bool>* abort, QString* error);
// Which of an episode's transcripts to show: the first of the richest format the player
// reads (WebVTT, JSON, SubRip, HTML, plain text), else the first. links is not empty.
PODCAST_API qsizetype PreferredTranscript(const QList<CTranscriptLink>& links);

// Forgets the documents kept for the run (for tests).
PODCAST_API void ForgetEpisodeDocuments();
