// Transcripts of episodes as feeds link them (podcast:transcript): WebVTT, SubRip, the
// JSON transcript format, HTML and plain text, read into one list of cues. A format
// without times (plain text, HTML without <time>) gives untimed cues, one a paragraph.
#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>
#include <algorithm>

struct CTranscriptCue {
    qint64 nStartMs = -1; // -1: untimed
    qint64 nEndMs = -1;   // -1: until the next cue
    QString strSpeaker;   // empty when none is named
    QString strText;      // lines separated by "\n"
    bool operator==(const CTranscriptCue&) const = default;
};

struct CTranscript {
    QList<CTranscriptCue> arrCues;
    // Every cue has a start, and the cues are in the order of their starts.
    bool bTimed = false;
};

enum class CTranscriptFormat { Unknown, Vtt, Srt, Json, Html, Text };

// The most cues a transcript keeps, and the longest text of one (longer ones are cut).
constexpr qsizetype kMaxTranscriptCues = 20000;
constexpr qsizetype kMaxCueText = 4000;

// The format a MIME type names ("text/vtt", "application/x-subrip", "application/srt",
// "text/srt", "application/json", "text/html", "text/plain"; parameters and case do not
// matter); Unknown for any other.
CTranscriptFormat TranscriptFormatOfType(QStringView type);
// The format the document's first bytes look like.
CTranscriptFormat SniffTranscriptFormat(QByteArrayView data);

// Reads a transcript in the format its declared type names; when the type names none, or
// the document gives no timed transcript as that format but does as the format it looks
// like (or nothing at all as the declared one), in the format it looks like. The text is
// UTF-8 (a byte order mark is skipped). Cues with an end before their start get no end;
// empty cues are dropped; a timed transcript is sorted by start.
CTranscript ParseTranscript(QByteArrayView data, QStringView type);
CTranscript ParseTranscriptAs(QByteArrayView data, CTranscriptFormat format);

// The cue that plays at positionMs in a timed transcript: the last one starting at or
// before it; -1 when none has started or the transcript is untimed.
inline qsizetype CueAt(const CTranscript& transcript, qint64 positionMs)
{
    if (!transcript.bTimed)
        return -1;
    const auto& cues = transcript.arrCues;
    const auto after = std::upper_bound(cues.begin(), cues.end(), positionMs,
                                        [](qint64 position, const CTranscriptCue& c) { return position < c.nStartMs; });
    return (after - cues.begin()) - 1;
}
