// The feed reader on one document, read twice as a subscription is: the first read builds
// the episodes, the re-read merges its items into them by address. A document without a
// DOCTYPE that reads is read once more with one (which may declare entities, and so takes
// the parser's entity handling): the result must be the same.
#include "fuzzprocess.h"

#include "store/feedresult.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    InitFuzzProcess(argc, argv);
    return 0;
}

namespace {

// One fetch as the fetch thread and the UI thread run it, without the thread: the reader
// fills a result of its own, then the result is merged into the podcast.
int ReadAndMerge(CPodcast& podcast, const QString& path)
{
    CFeedResult result;
    result.strUrl = path;
    const int status = podcast.LoadFeed(result);
    FuzzCheck(status == result.nStatus, "LoadFeed returns the status it stores");
    FuzzCheck(status == FETCH_OK || result.items.empty(), "a failed read keeps no items");
    podcast.ApplyFetchResult(result);
    return status;
}

// What a read gave, field by field.
QString Describe(const CPodcast& podcast)
{
    QStringList fields{podcast.m_strTitle, podcast.m_strDescription, QString::number(podcast.m_timePublished),
                       QString::number(podcast.m_timeNewest)};
    for (const CEpisode* e : *podcast.m_pEpisodes)
        fields << e->m_strTitle << e->m_strUrl << e->m_strGuid << e->m_strDescription << e->m_strDuration.Get()
               << QString::number(e->m_nSize) << QString::number(e->m_nKind) << QString::number(e->m_timePublished);
    return fields.join(u'\n');
}

// The same document with a DOCTYPE after its declaration; empty when it does not start
// with "<" (a byte order mark or a wide encoding, where inserted ASCII would not read).
QByteArray WithDoctype(QByteArrayView xml)
{
    if (!xml.startsWith('<'))
        return {};
    qsizetype at = 0;
    if (xml.startsWith("<?xml")) {
        at = xml.indexOf("?>");
        if (at < 0)
            return {};
        at += 2;
    }
    return xml.first(at).toByteArray() + "<!DOCTYPE d>" + xml.sliced(at).toByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = WriteFuzzInput("feed.xml", data, size);
    CPodcast podcast;
    podcast.m_strUrl = path;
    const int status = ReadAndMerge(podcast, path);
    const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (status == FETCH_OK && !input.contains("<!DOCTYPE")) {
        if (const QByteArray other = WithDoctype(input); !other.isEmpty()) {
            const QString otherPath = WriteFuzzInput("doctype.xml", reinterpret_cast<const uint8_t*>(other.constData()),
                                                     static_cast<size_t>(other.size()));
            CPodcast read;
            read.m_strUrl = otherPath;
            FuzzCheck(ReadAndMerge(read, otherPath) == FETCH_OK, "a DOCTYPE does not fail a feed that reads");
            FuzzCheck(Describe(read) == Describe(podcast), "a DOCTYPE reads a feed alike");
        }
    }
    const size_t episodes = podcast.m_pEpisodes->size();
    FuzzCheck(ReadAndMerge(podcast, path) == status, "the same document reads with the same status");
    FuzzCheck(podcast.m_pEpisodes->size() == episodes, "re-reading an unchanged feed adds no episode");
    return 0;
}
