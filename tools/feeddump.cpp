// feeddump [--reread SECOND | --download INDEX] SOURCE
//
// Reads a feed (a path or URL) through the system's real fetch path: a podcast with that
// address, StartFetch, the fetch thread, WM_PODCAST_FETCHED to a headless podcast list
// window that takes the result. With --reread the address then becomes SECOND and the feed
// is fetched again, so its items merge (the same address is asked conditionally, with the
// validators of the first read). With --download the episode at INDEX (0 = the first in the
// podcast's order) is then downloaded through the real queue into the download root below
// MEDIAHOST_HOME; a run after an interrupted one resumes the partial file. Prints the
// podcast as one JSON object (UTF-8). Exit code 0 whenever a result was printed, a failed
// fetch (status 2) or download included.
#include "feed/fetchnow.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Writes JSON to standard output through a buffer, so a large feed needs no second copy.
class CJsonOut {
public:
    ~CJsonOut() { Flush(); }
    void Raw(const char* text) { m_buffer.append(text); Spill(); }
    void Key(const char* key)
    {
        if (m_bNeedComma)
            m_buffer.append(',');
        m_buffer.append('"').append(key).append("\":");
        m_bNeedComma = false;
    }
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
    void Value(const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        m_buffer.append('"');
        qsizetype done = 0;
        for (qsizetype i = 0; i < utf8.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(utf8[i]);
            if (c >= 0x20 && c != '"' && c != '\\')
                continue;
            m_buffer.append(utf8.constData() + done, i - done);
            done = i + 1;
            switch (c) {
            case '"': m_buffer.append("\\\""); break;
            case '\\': m_buffer.append("\\\\"); break;
            case '\n': m_buffer.append("\\n"); break;
            case '\r': m_buffer.append("\\r"); break;
            case '\t': m_buffer.append("\\t"); break;
            default: m_buffer.append("\\u00").append(QByteArray::number(c, 16).rightJustified(2, '0'));
            }
        }
        m_buffer.append(utf8.constData() + done, utf8.size() - done);
        m_buffer.append('"');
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
    void Spill()
    {
        if (m_buffer.size() > 64 * 1024)
            Flush();
    }
    QByteArray m_buffer;
    bool m_bNeedComma = false;
};

void PrintPodcast(const CPodcast& podcast)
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
        out.Close('}');
    }
    out.Close(']');
    out.Close('}');
    out.Raw("\n");
}

int Usage()
{
    std::fputs("usage: feeddump [--reread SECOND | --download INDEX] SOURCE\n", stderr);
    return 2;
}

// Downloads the episode through the podcast's queue and waits until its worker has ended.
void DownloadEpisode(CPodcast& podcast, CEpisode* episode)
{
    episode->m_nStatus = EPISODE_WAITING;
    podcast.StartDownload(episode);
    auto running = [&] {
        CSingleLock lock(podcast.m_lock);
        return episode->m_bWorkerActive != 0;
    };
    while (running())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString second;
    int download = -1;
    if (!args.isEmpty() && args.first() == QLatin1String("--reread")) {
        if (args.size() < 2)
            return Usage();
        second = args[1];
        args = args.mid(2);
    } else if (!args.isEmpty() && args.first() == QLatin1String("--download")) {
        bool ok = false;
        download = args.size() < 2 ? -1 : args[1].toInt(&ok);
        if (!ok || download < 0)
            return Usage();
        args = args.mid(2);
    }
    if (args.size() != 1)
        return Usage();

    // The download root is created below the application folder: without MEDIAHOST_HOME
    // that is a temporary folder, never the user's own data folder.
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("MEDIAHOST_HOME")) {
        if (!home.isValid()) {
            std::fputs("feeddump: cannot create a temporary folder\n", stderr);
            return 1;
        }
        qputenv("MEDIAHOST_HOME", QFile::encodeName(home.path()));
    }

    CPodcast podcast;
    podcast.m_strUrl = args.first();
    FetchNow(podcast);
    if (!second.isEmpty()) {
        podcast.m_strUrl = second;
        FetchNow(podcast);
    }
    if (download >= 0 && podcast.m_nStatus == FETCH_OK) {
        if (static_cast<size_t>(download) >= podcast.m_pEpisodes->size()) {
            std::fprintf(stderr, "feeddump: the feed has %zu episodes\n", podcast.m_pEpisodes->size());
            return 1;
        }
        DownloadEpisode(podcast, *std::next(podcast.m_pEpisodes->begin(), download));
    }
    PrintPodcast(podcast);
    return 0;
}
