// The check of a downloaded or chosen file: is it playable media, how long does it play,
// what kind is it, how big is it; MP3 files get the episode's tags.
#include "host/graph.h"
#include "host/musictaginfo.h"
#include "store/episode.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"

#include <QFileInfo>
#include <cmath>

namespace {

// Play time as hours, minutes and seconds, two digits each at least. Hours are counted in
// full: a play time of a day or more keeps its days (as hours) instead of losing them.
QString FormatPlayTime(double seconds)
{
    qint64 total = std::isfinite(seconds) && seconds > 0 ? static_cast<qint64>(seconds) : 0;
    return QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(total / 3600),
                             static_cast<long long>(total / 60 % 60), static_cast<long long>(total % 60));
}

// What the check needs of the records, copied under the podcast's lock: the UI thread
// changes these texts while a worker may be checking the file.
struct CProbeInput {
    QString path;
    QString extension;
    QString title;
    QString album;
    QString summary;
    CTimeValue published = 0;
};

CProbeInput ReadProbeInput(const CEpisode& episode)
{
    auto copy = [&episode] {
        CProbeInput in;
        in.path = episode.m_strLocalPath;
        in.extension = episode.m_strExtension;
        in.title = episode.m_strTitle;
        in.summary = episode.m_strSummary;
        in.published = episode.m_timePublished;
        if (episode.m_pPodcast)
            in.album = episode.m_pPodcast->m_strTitle;
        return in;
    };
    if (!episode.m_pPodcast)
        return copy();
    CSingleLock lock(episode.m_pPodcast->m_lock);
    return copy();
}

} // namespace

BOOL CEpisode::ProbeMediaFile()
{
    const CProbeInput in = ReadProbeInput(*this);

    // The graph opens files without an audio output device, so a failed load always means
    // the file is not usable media.
    CGraph graph;
    graph.SetFile(in.path);
    if (graph.Load() < 0)
        return 0;
    m_strDuration = FormatPlayTime(graph.GetDuration());
    const int flags = graph.GetMediaFlags();
    if (flags & MEDIA_FLAG_VIDEO)
        m_nKind = MEDIA_VIDEO;
    else if (flags & MEDIA_FLAG_AUDIO)
        m_nKind = MEDIA_AUDIO;
    else
        return 0;

    if (in.extension == QLatin1String("mp3")) {
        CMusicTagInfo tags;
        tags.SetFileName(in.path);
        MUSIC_TAG_INFO info;
        if (tags.GetBrellinMP3FileInfo(&info, 1)) {
            info[MUSIC_TAG_INFO::TAG_TITLE] = in.title;
            info[MUSIC_TAG_INFO::TAG_ALBUM] = in.album;
            // An episode without a date keeps the file's year rather than getting 1970.
            if (in.published != 0) {
                QString year = FormatLocalTime(in.published, "%Y");
                if (!year.isEmpty())
                    info[MUSIC_TAG_INFO::TAG_YEAR] = year;
            }
            info[MUSIC_TAG_INFO::TAG_GENRE] = QStringLiteral("Podcast");
            info[MUSIC_TAG_INFO::TAG_COMMENT] = in.summary;
            tags.SaveBrellinMP3FileInfo(&info);
        }
    }
    // Measured after the tags are written, so the size is that of the file on disk.
    QFileInfo file(in.path);
    if (file.exists())
        m_nSize = file.size();
    return 1;
}
