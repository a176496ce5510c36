/*
 * Moves subscription lists between OPML files and the podcast archive. An import reads the file,
 * loads the archive, picks the feeds not subscribed yet, appends them as podcasts and saves; an
 * export loads the archive and writes its podcasts as feeds. Both end at the first step that
 * fails, with the reason in the report.
 */
#include "panel/opmlfile.h"

#include "download/downloadfolder.h"
#include "store/archivecontents.h"
#include "store/podcast.h"
#include "store/podcastarchive.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// "1 podcast", "3 podcasts".
QString Counted(int n, const char* noun)
{
    // 1 alone goes without the "s", so 0 gives "0 podcasts".
    return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(noun)).arg(n == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

bool ReadOpmlFile(const QString& path, std::vector<COpmlFeed>& feeds, QString* pError)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *pError = QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
        return false;
    }
    // The read below carries the same limit, so a file that grows after this test still cannot
    // bring in more than that.
    if (file.size() > MAX_OPML_FILE_SIZE) {
        *pError = QStringLiteral("%1 is too large for a subscription list").arg(path);
        return false;
    }
    QString reason;
    if (!ParseOpml(file.read(MAX_OPML_FILE_SIZE), feeds, &reason)) {
        *pError = QStringLiteral("%1 is not an OPML subscription list: %2").arg(path, reason);
        return false;
    }
    return true;
}

bool WriteOpmlFile(const QString& path, const std::vector<COpmlFeed>& feeds, QString* pError)
{
    QSaveFile file(path);
    const QByteArray data = WriteOpml(feeds);
    // The order of the tests matters: commit, which puts the new file in place, is reached only
    // once every byte was accepted. Otherwise QSaveFile discards its temporary file when it is
    // destroyed.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        *pError = QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

std::vector<COpmlFeed> FeedsOf(const std::vector<CPodcast*>& podcasts)
{
    std::vector<COpmlFeed> feeds;
    feeds.reserve(podcasts.size());
    for (const CPodcast* podcast : podcasts)
        feeds.push_back(COpmlFeed{podcast->m_strTitle, podcast->m_strUrl});
    return feeds;
}

QString DescribeImport(const QString& path, const COpmlChoice& choice)
{
    // Both texts go into one arg call, which replaces them in a single pass; chained calls would
    // take a "%2" inside the file name for a placeholder.
    QString text = QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(),
                                                 Counted(static_cast<int>(choice.newFeeds.size()), "new podcast"));
    if (choice.nAlreadySubscribed > 0)
        text += QStringLiteral(", %1 subscribed already").arg(choice.nAlreadySubscribed);
    if (choice.nRefused > 0)
        text += QStringLiteral(", %1 not a feed address on the network, left out").arg(choice.nRefused);
    return text;
}

namespace {

// Loads the archive; false when it exists but cannot be read whole (writing it back would
// lose what could not be read).
bool LoadWholeArchive(CArchiveContents& contents, QString* pReport)
{
    const CArchiveResult loaded = LoadPodcastArchive(PodcastArchivePath(), contents);
    // A missing archive is no failure, so a first import can go on with empty contents.
    if (loaded.nStatus == ARCHIVE_OK || loaded.nStatus == ARCHIVE_MISSING)
        return true;
    *pReport = QStringLiteral("The subscriptions in %1 cannot be read (%2); nothing was changed.")
                   .arg(PodcastArchivePath(), loaded.strError);
    return false;
}

} // namespace

int ImportOpmlIntoArchive(const QString& path, QString* pReport)
{
    std::vector<COpmlFeed> feeds;
    if (!ReadOpmlFile(path, feeds, pReport))
        return 1;
    CArchiveContents contents;
    if (!LoadWholeArchive(contents, pReport))
        return 1;
    QStringList subscribed;
    for (CPodcast* podcast : contents.GetArchivePodcasts())
        subscribed << podcast->m_strUrl;
    // The addresses were collected before anything is appended, so the choice is made against the
    // subscriptions as loaded.
    const COpmlChoice choice = ChooseNewFeeds(feeds, subscribed);
    for (const COpmlFeed& feed : choice.newFeeds) {
        auto podcast = std::make_unique<CPodcast>();
        podcast->m_strUrl = feed.strXmlUrl;
        podcast->m_strTitle = feed.strTitle;
        contents.m_arrPodcasts.push_back(std::move(podcast));
    }
    // Saved even when no feed was new; the report then begins with "0 new podcasts".
    const CArchiveResult saved = SavePodcastArchive(PodcastArchivePath(), contents);
    if (saved.nStatus != ARCHIVE_OK) {
        *pReport = QStringLiteral("The subscriptions cannot be written to %1 (%2).").arg(PodcastArchivePath(), saved.strError);
        return 1;
    }
    *pReport = DescribeImport(path, choice);
    return 0;
}

int ExportArchiveAsOpml(const QString& path, QString* pReport)
{
    CArchiveContents contents;
    if (!LoadWholeArchive(contents, pReport))
        return 1;
    const std::vector<COpmlFeed> feeds = FeedsOf(contents.GetArchivePodcasts());
    if (!WriteOpmlFile(path, feeds, pReport))
        return 1;
    *pReport = QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), Counted(static_cast<int>(feeds.size()), "podcast"));
    return 0;
}
