// The transcript readers: WebVTT, SubRip, the JSON transcript format, HTML and plain text.
// The input's first byte picks the declared type (or none, so the document's look decides);
// the rest is the document.
#include "fuzzprocess.h"

#include "feed/transcript.h"

#include <array>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    InitFuzzProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static constexpr std::array<const char16_t*, 7> kTypes{u"",          u"text/vtt",         u"application/x-subrip",
                                                            u"application/json", u"text/html", u"text/plain",
                                                            u"application/octet-stream"};
    if (size == 0)
        return 0;
    const QStringView type(kTypes[data[0] % kTypes.size()]);
    const QByteArrayView document(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const CTranscript transcript = ParseTranscript(document, type);
    FuzzCheck(transcript.arrCues.size() <= kMaxTranscriptCues, "a transcript is bounded");
    for (qsizetype i = 0; i < transcript.arrCues.size(); ++i) {
        const CTranscriptCue& cue = transcript.arrCues[i];
        FuzzCheck(!cue.strText.isEmpty() && cue.strText.size() <= kMaxCueText, "a cue holds a bounded text");
        FuzzCheck(cue.nEndMs == -1 || cue.nEndMs >= cue.nStartMs, "a cue does not end before it starts");
        if (transcript.bTimed) {
            FuzzCheck(cue.nStartMs >= 0, "every cue of a timed transcript has a start");
            FuzzCheck(i == 0 || transcript.arrCues[i - 1].nStartMs <= cue.nStartMs, "cues are in the order of their starts");
            FuzzCheck(CueAt(transcript, cue.nStartMs) >= i, "a cue plays from its start");
        }
    }
    // Every format reads the document without harm, whatever it is.
    for (CTranscriptFormat format : {CTranscriptFormat::Vtt, CTranscriptFormat::Json, CTranscriptFormat::Html,
                                     CTranscriptFormat::Text})
        ParseTranscriptAs(document, format);
    return 0;
}
