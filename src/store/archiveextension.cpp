#include "store/archiveextension.h"

#include "framework/core/archive.h"
#include "store/episode.h"
#include "store/podcast.h"

#include <array>
#include <utility>

namespace {

constexpr quint32 kExtensionMagic = 0x58444F50; // "PODX" as stored
constexpr quint32 kExtensionVersion = 1;

// The removed episodes' identities, one a line, sorted so that a save is the same each time.
QString JoinRemoved(const CPodcast& podcast)
{
    QStringList removed(podcast.m_setRemoved.begin(), podcast.m_setRemoved.end());
    removed.sort();
    return removed.join(u'\n');
}
void SplitRemoved(CPodcast& podcast, const QString& value)
{
    podcast.m_setRemoved.clear();
    for (const QString& identity : value.split(u'\n', Qt::SkipEmptyParts))
        podcast.m_setRemoved.insert(identity);
}

// The episode's feed info, field by field (CEpisode::FeedInfo).
template <QString CEpisodeFeedInfo::*Field>
constexpr CArchiveProperty<CEpisode> FeedInfoText(QLatin1StringView name)
{
    return {name, CPropertyKind::Text, [](const CEpisode& e) { return e.FeedInfo().*Field; },
            [](CEpisode& e, const QString& value) {
                if (!value.isEmpty())
                    e.EditFeedInfo().*Field = value;
            }};
}

// Transcripts stored as one text: a line per transcript, its address and type separated by
// a tab (neither holds a control character: the reader keeps none that does).
QString TranscriptsText(const CEpisode& episode)
{
    QString text;
    for (const CTranscriptLink& link : episode.FeedInfo().arrTranscripts)
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + link.strUrl + u'\t' + link.strType;
    return text;
}

void SetTranscripts(CEpisode& episode, const QString& text)
{
    QList<CTranscriptLink> links;
    for (QStringView line : QStringView(text).tokenize(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype tab = line.indexOf(u'\t');
        if (tab > 0)
            links.append({line.first(tab).toString(), line.sliced(tab + 1).toString()});
    }
    if (!links.isEmpty())
        episode.EditFeedInfo().arrTranscripts = std::move(links);
}

constexpr std::array<CArchiveProperty<CPodcast>, 12> kPodcastProperties{{
    TextProperty<CPodcast, &CPodcast::m_strETag>(QLatin1StringView("etag")),
    TextProperty<CPodcast, &CPodcast::m_strLastModified>(QLatin1StringView("lastModified")),
    TextProperty<CPodcast, &CPodcast::m_strFolderName>(QLatin1StringView("folderName")),
    TextProperty<CPodcast, &CPodcast::m_strBodyHash>(QLatin1StringView("bodyHash")),
    NumberProperty<CPodcast, &CPodcast::m_nPlaybackSpeed>(QLatin1StringView("playbackSpeedPercent")),
    // The podcast's own rules for checks and clean-up.
    SettingProperty<CPodcast, &CPodcast::m_nCheckDownload>(QLatin1StringView("checkDownload")),
    SettingProperty<CPodcast, &CPodcast::m_nCleanupKeep>(QLatin1StringView("cleanupKeep")),
    SettingProperty<CPodcast, &CPodcast::m_nCleanupPlayedDays>(QLatin1StringView("cleanupPlayedDays")),
    {QLatin1StringView("removedItems"), CPropertyKind::Text, JoinRemoved, SplitRemoved},
    // What the feed tells of the podcast.
    TextProperty<CPodcast, &CPodcast::m_strImage>(QLatin1StringView("image")),
    FlagProperty<CPodcast, &CPodcast::m_bSerial>(QLatin1StringView("serial")),
    // Where a load of the feed's older pages starts.
    TextProperty<CPodcast, &CPodcast::m_strOlderPage>(QLatin1StringView("olderPage")),
}};
constexpr std::array<CArchiveProperty<CEpisode>, 15> kEpisodeProperties{{
    TextProperty<CEpisode, &CEpisode::m_strGuid>(QLatin1StringView("guid")),
    TextProperty<CEpisode, &CEpisode::m_strDescriptionKey>(QLatin1StringView("descriptionKey")),
    // The listener's state of the episode.
    FlagProperty<CEpisode, &CEpisode::m_bNew>(QLatin1StringView("new")),
    FlagProperty<CEpisode, &CEpisode::m_bPlayed>(QLatin1StringView("played")),
    NumberProperty<CEpisode, &CEpisode::m_nPosition>(QLatin1StringView("position")),
    NumberProperty<CEpisode, &CEpisode::m_timeLastPlayed>(QLatin1StringView("lastPlayed")),
    // The local file is one the user chose, not a download.
    FlagProperty<CEpisode, &CEpisode::m_bUserFile>(QLatin1StringView("userFile")),
    // What the feed tells of the episode beyond its enclosure.
    FeedInfoText<&CEpisodeFeedInfo::strImage>(QLatin1StringView("image")),
    FeedInfoText<&CEpisodeFeedInfo::strEpisodeType>(QLatin1StringView("episodeType")),
    {QLatin1StringView("season"), CPropertyKind::Number,
     [](const CEpisode& e) { return e.FeedInfo().nSeason > 0 ? QString::number(e.FeedInfo().nSeason) : QString(); },
     [](CEpisode& e, const QString& value) {
         if (const qint64 season = value.toLongLong(); season > 0)
             e.EditFeedInfo().nSeason = season;
     }},
    FeedInfoText<&CEpisodeFeedInfo::strEpisodeNumber>(QLatin1StringView("episode")),
    FeedInfoText<&CEpisodeFeedInfo::strChapters>(QLatin1StringView("chapters")),
    {QLatin1StringView("transcripts"), CPropertyKind::Text, TranscriptsText, SetTranscripts},
    FeedInfoText<&CEpisodeFeedInfo::strNotes>(QLatin1StringView("notes")),
    {QLatin1StringView("inlineChapters"), CPropertyKind::Text,
     [](const CEpisode& e) { return ChaptersToText(e.FeedInfo().arrChapters); },
     [](CEpisode& e, const QString& value) {
         if (CChapterList chapters = ChaptersFromText(value); !chapters.isEmpty())
             e.EditFeedInfo().arrChapters = std::move(chapters);
     }},
}};
static_assert(kPodcastProperties.size() <= kMaxPodcastProperties && kEpisodeProperties.size() <= kMaxEpisodeProperties,
              "a snapshot has room for every property");

bool HasProperties(std::span<const QString> values)
{
    for (const QString& value : values)
        if (!value.isEmpty())
            return true;
    return false;
}

bool AnythingToWrite(const CArchiveSnapshot& snapshot)
{
    for (const CPodcastSnapshot& podcast : snapshot.arrPodcasts) {
        if (HasProperties(podcast.arrProperties))
            return true;
        for (const CEpisodeSnapshot& episode : podcast.arrEpisodes)
            if (HasProperties(episode.arrProperties))
                return true;
    }
    return false;
}

// The properties' names as archive strings, made once per save rather than once per record.
template <typename Record>
std::vector<QString> PropertyNames(std::span<const CArchiveProperty<Record>> properties)
{
    std::vector<QString> names;
    for (const auto& property : properties)
        names.emplace_back(property.name);
    return names;
}

void WriteProperties(CArchive& ar, std::span<const QString> values, const std::vector<QString>& names)
{
    quint32 count = 0;
    for (size_t i = 0; i < names.size(); ++i)
        count += values[i].isEmpty() ? 0 : 1;
    ar << count;
    for (size_t i = 0; i < names.size(); ++i)
        if (!values[i].isEmpty())
            ar << names[i] << values[i];
}

// The section's values as read, applied only once the whole section has been read: the
// name and value pairs of all records in one list (one allocation per section rather than
// per record), and where each record's pairs start, records in file order.
struct CSectionValues {
    std::vector<std::pair<QString, QString>> pairs;
    std::vector<size_t> starts;

    void ReadRecord(CArchive& ar)
    {
        // Noted before the pairs are read, so a record without any still gets its entry and later
        // records keep their numbers.
        starts.push_back(pairs.size());
        // Each pair takes at least two bytes per string: the count is checked against the bytes left.
        const quint32 count = ar.ReadCount32();
        for (quint32 i = 0; i < count; ++i) {
            QString name;
            QString value;
            ar >> name >> value;
            pairs.emplace_back(std::move(name), std::move(value));
        }
    }

    // Gives record number n (in file order) its values.
    template <typename Record>
    void Apply(size_t n, Record& record, std::span<const CArchiveProperty<Record>> properties) const
    {
        const size_t end = n + 1 < starts.size() ? starts[n + 1] : pairs.size();
        for (size_t i = starts[n]; i < end; ++i)
            for (const auto& property : properties)
                if (pairs[i].first == property.name)
                    property.set(record, pairs[i].second);
    }
};

} // namespace

std::span<const CArchiveProperty<CPodcast>> PodcastArchiveProperties() { return kPodcastProperties; }
std::span<const CArchiveProperty<CEpisode>> EpisodeArchiveProperties() { return kEpisodeProperties; }

void WriteArchiveExtension(CArchive& ar, const CArchiveSnapshot& snapshot)
{
    if (!AnythingToWrite(snapshot))
        return;
    const std::vector<QString> podcastNames = PropertyNames(PodcastArchiveProperties());
    const std::vector<QString> episodeNames = PropertyNames(EpisodeArchiveProperties());
    ar << kExtensionMagic << kExtensionVersion << static_cast<quint32>(snapshot.arrPodcasts.size());
    for (const CPodcastSnapshot& podcast : snapshot.arrPodcasts) {
        WriteProperties(ar, podcast.arrProperties, podcastNames);
        ar << static_cast<quint32>(podcast.arrEpisodes.size());
        for (const CEpisodeSnapshot& episode : podcast.arrEpisodes)
            WriteProperties(ar, episode.arrProperties, episodeNames);
    }
}

void ReadArchiveExtension(CArchive& ar, const std::vector<CPodcast*>& podcasts)
{
    // Magic and version take 4 bytes each; with fewer left, the archive simply ends after its
    // history.
    if (ar.GetBytesLeft() < 8)
        return;
    quint32 magic = 0;
    quint32 version = 0;
    ar >> magic >> version;
    // Anything else after the history is not ours to read.
    if (magic != kExtensionMagic || version != kExtensionVersion)
        return;
    const quint32 count = ar.ReadCount32();
    if (count != podcasts.size())
        return;
    CSectionValues values;
    // One record per podcast and one per episode: two podcasts with 3 and 4 episodes make 9.
    size_t records = count;
    for (const CPodcast* podcast : podcasts)
        records += podcast->m_pEpisodes->size();
    values.starts.reserve(records);
    for (quint32 i = 0; i < count; ++i) {
        values.ReadRecord(ar);
        const quint32 episodes = ar.ReadCount32();
        // Returning here drops the values collected so far, and no podcast has been changed yet.
        if (episodes != podcasts[i]->m_pEpisodes->size())
            return;
        for (quint32 j = 0; j < episodes; ++j)
            values.ReadRecord(ar);
    }
    // Must advance exactly as ReadRecord was called above, or values would land on the wrong
    // records.
    size_t n = 0;
    for (CPodcast* podcast : podcasts) {
        values.Apply(n++, *podcast, PodcastArchiveProperties());
        for (CEpisode* episode : *podcast->m_pEpisodes)
            values.Apply(n++, *episode, EpisodeArchiveProperties());
    }
}
