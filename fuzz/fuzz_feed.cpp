// The feed reader on one document, read twice as a subscription is: the first read builds
// the episodes, the re-read merges its items into them by address. A document without a
// DOCTYPE that reads is read once more with one, by the other parser: the result must be
// the same.
#include "fuzzprocess.h"

#include "store/feedresult.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"

#include <QByteArray>
#include <QRegularExpression>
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

// The same UTF-8 document with a DOCTYPE after its declaration; empty when it does not
// start as a plain UTF-8 document does. A declaration must name UTF-8 or no encoding: for
// any other name libxml2 converts the input through iconv, and its pull and text readers
// (which read documents with a DOCTYPE) fail where a converted multi-byte character
// straddles their input blocks while the push parser reads on.
QByteArray WithDoctype(QByteArrayView xml)
{
    if (!xml.startsWith('<') || QString::fromUtf8(xml).toUtf8() != xml)
        return {};
    qsizetype at = 0;
    if (xml.startsWith("<?xml")) {
        const QByteArrayView declaration = xml.first(std::max<qsizetype>(xml.indexOf("?>"), 0));
        if (const qsizetype encoding = declaration.indexOf("encoding"); encoding >= 0) {
            const QByteArray value = declaration.sliced(encoding + 8).toByteArray().toLower();
            if (!QRegularExpression(QStringLiteral("^\\s*=\\s*(['\"])utf-8\\1")).match(QString::fromLatin1(value)).hasMatch())
                return {};
        }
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
            FuzzCheck(Describe(read) == Describe(podcast), "both parsers read a feed alike");
        }
    }
    const size_t episodes = podcast.m_pEpisodes->size();
    FuzzCheck(ReadAndMerge(podcast, path) == status, "the same document reads with the same status");
    FuzzCheck(podcast.m_pEpisodes->size() == episodes, "re-reading an unchanged feed adds no episode");
    return 0;
}
