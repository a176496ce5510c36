/*
 * Turns a fetched podcast into JSON on standard output and gives the tools their start and end of
 * process. A tool first settles the home folder, then fetches into a heap record, prints it and
 * ends the process without unwinding. Printing goes through a local buffered writer whose single
 * comma flag is the only state kept between tokens. The writer does not check nesting, so the
 * printing function has to pair its brackets itself.
 */
#include "podcastdump.h"

#include "feed/fetchnow.h"
#include "store/podcast.h"

#include <QByteArray>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// Writes JSON to standard output through a buffer, so a large feed needs no second copy.
class CJsonOut {
public:
    // The room beyond the spill limit takes the text added between two spill checks, so moderate
    // objects need no reallocation.
    CJsonOut() { m_buffer.reserve(kSpillBytes + 64 * 1024); }
    // Writes the tail that never reached the spill limit. The writer must therefore go out of
    // scope before EndToolProcess, which runs no destructors.
    ~CJsonOut() { Flush(); }
    void Raw(const char* text) { m_buffer.append(text); Spill(); }
    // The key is copied unescaped, so it must be plain text without quotes or backslashes.
    // Clearing the flag keeps the value that follows from getting a comma after the colon.
    void Key(const char* key)
    {
        if (m_bNeedComma)
            m_buffer.append(',');
        m_buffer.append('"').append(key).append("\":");
        m_bNeedComma = false;
    }
    // Serves both as a value after a key, where the flag is clear, and as an array element. In
    // "b":[{},{}] the first brace gets no comma, and the second gets one because Close set the
    // flag.
    void Open(char bracket)
    {
        if (m_bNeedComma)
            m_buffer.append(',');
        m_buffer.append(bracket);
        m_bNeedComma = false;
    }
    void Close(char bracket)
    {
        m_buffer.append(bracket);
        m_bNeedComma = true;
        Spill();
    }
    // Writes no comma of its own, so it is only right after Key; a bare string as a second array
    // element would lack its separator. For a"b the loop appends the run a, then the escaped
    // quote, and the append after the loop adds b.
    void Value(const QString& text)
    {
        m_buffer.append('"');
        // Runs of characters that need no escape are encoded straight into the buffer; the
        // escaped ones are all ASCII, so a run never ends inside a surrogate pair.
        const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
        qsizetype done = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = units[i];
            if (c >= 0x20 && c != u'"' && c != u'\\')
                continue;
            // Empty when two escaped characters are adjacent, as in a CR LF pair; AppendUtf8 then
            // adds nothing.
            AppendUtf8(QStringView(units + done, i - done));
            done = i + 1;
            switch (c) {
            case u'"': m_buffer.append("\\\""); break;
            case u'\\': m_buffer.append("\\\\"); break;
            case u'\n': m_buffer.append("\\n"); break;
            case u'\r': m_buffer.append("\\r"); break;
            case u'\t': m_buffer.append("\\t"); break;
            default: m_buffer.append("\\u00").append(QByteArray::number(c, 16).rightJustified(2, '0'));
            }
        }
        AppendUtf8(QStringView(units + done, text.size() - done));
        m_buffer.append('"');
        m_bNeedComma = true;
    }
    void Null() { Number("null"); }
    void Number(const QByteArray& number)
    {
        m_buffer.append(number);
        m_bNeedComma = true;
    }
    void Value(qint64 number)
    {
        m_buffer.append(QByteArray::number(number));
        m_bNeedComma = true;
    }
    void Field(const char* key, const QString& text) { Key(key); Value(text); }
    void Field(const char* key, qint64 number) { Key(key); Value(number); }
    void Flush()
    {
        std::fwrite(m_buffer.constData(), 1, static_cast<size_t>(m_buffer.size()), stdout);
        std::fflush(stdout);
        m_buffer.clear();
    }

private:
    // Grows the buffer by the encoder's upper bound, encodes in place, then cuts it back to the
    // end pointer the encoder returned.
    void AppendUtf8(QStringView text)
    {
        if (text.isEmpty())
            return;
        const qsizetype used = m_buffer.size();
        m_buffer.resize(used + m_encoder.requiredSpace(text.size()));
        char* end = m_encoder.appendToBuffer(m_buffer.data() + used, text);
        m_buffer.resize(end - m_buffer.constData());
    }
    // Called from Raw and Close but not from the value methods, so the texts of one object may
    // take the buffer past the limit until a bracket closes.
    void Spill()
    {
        if (m_buffer.size() > kSpillBytes)
            Flush();
    }
    static constexpr qsizetype kSpillBytes = 64 * 1024;
    QByteArray m_buffer;
    // Stateless: each run is encoded as a whole text, as QString::toUtf8 would.
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    bool m_bNeedComma = false;
};

} // namespace

void PrintPodcastJson(const CPodcast& podcast)
{
    CJsonOut out;
    out.Open('{');
    out.Field("status", podcast.m_nStatus);
    out.Field("url", podcast.m_strUrl);
    out.Field("error", podcast.m_strError);
    out.Field("etag", podcast.m_strETag);
    out.Field("lastModified", podcast.m_strLastModified);
    out.Field("title", podcast.m_strTitle);
    out.Field("description", podcast.m_strDescription);
    out.Field("published", podcast.m_timePublished);
    out.Field("newest", podcast.m_timeNewest);
    out.Field("server", podcast.m_strServer);
    out.Field("folder", podcast.m_strFolder);
    out.Field("image", podcast.m_strImage);
    out.Key("episodes");
    out.Open('[');
    for (const CEpisode* e : *podcast.m_pEpisodes) {
        out.Open('{');
        out.Field("title", e->m_strTitle);
        out.Field("description", e->m_strDescription);
        out.Field("summary", e->m_strSummary);
        out.Field("duration", e->m_strDuration.Get());
        out.Field("url", e->m_strUrl);
        out.Field("guid", e->m_strGuid);
        out.Field("fileName", e->m_strFileName);
        out.Field("extension", e->m_strExtension);
        out.Field("localPath", e->m_strLocalPath);
        out.Field("size", e->m_nSize.load());
        out.Field("kind", e->m_nKind.load());
        out.Field("published", e->m_timePublished);
        out.Field("status", e->m_nStatus.load());
        out.Field("error", e->m_strError.Get());
        const CEpisodeFeedInfo& info = e->FeedInfo();
        out.Field("image", info.strImage);
        out.Field("episodeType", info.strEpisodeType);
        out.Key("season");
        // Zero or a negative season is printed as null, so the key is present in each episode.
        if (info.nSeason > 0)
            out.Value(info.nSeason);
        else
            out.Null();
        // A decimal text of digits and at most one ".": a JSON number as it stands.
        out.Key("episode");
        // An empty text would leave nothing after the colon and make the output invalid JSON,
        // hence null.
        if (!info.strEpisodeNumber.isEmpty())
            out.Number(info.strEpisodeNumber.toLatin1());
        else
            out.Null();
        out.Field("chapters", info.strChapters);
        out.Key("transcripts");
        out.Open('[');
        for (const CTranscriptLink& link : info.arrTranscripts) {
            out.Open('{');
            out.Field("url", link.strUrl);
            out.Field("type", link.strType);
            out.Close('}');
        }
        out.Close(']');
        // The chapters written in the item (psc:chapters); start in milliseconds.
        out.Key("chapterMarks");
        out.Open('[');
        for (const CChapter& chapter : info.arrChapters) {
            out.Open('{');
            out.Field("start", chapter.nStartMs);
            out.Field("title", chapter.strTitle);
            out.Field("url", chapter.strUrl);
            out.Field("image", chapter.strImage);
            out.Close('}');
        }
        out.Close(']');
        out.Close('}');
    }
    out.Close(']');
    out.Close('}');
    out.Raw("\n");
}


// A variable that is set but empty counts as unset. The caller must keep home alive while the tool
// works, because the destructor of QTemporaryDir deletes the folder.
bool UseHomeUnlessSet(const QTemporaryDir& home, const char* tool)
{
    if (!qEnvironmentVariableIsEmpty("MEDIAHOST_HOME"))
        return true;
    if (!home.isValid()) {
        std::fprintf(stderr, "%s: cannot create a temporary folder\n", tool);
        return false;
    }
    qputenv("MEDIAHOST_HOME", QFile::encodeName(home.path()));
    return true;
}

CPodcast& FetchPodcast(const QString& source)
{
    auto* podcast = new CPodcast; // freed by the process end
    podcast->m_strUrl = source;
    FetchNow(*podcast);
    return *podcast;
}

// _Exit skips destructors and does not promise to flush stdio, so the folder is removed and both
// streams are flushed by hand first. Only the tool's own temporary folder goes; one named by a
// preset MEDIAHOST_HOME is left alone.
void EndToolProcess(int exitCode, QTemporaryDir& home)
{
    home.remove();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exitCode);
}
