#include "store/archiveextension.h"

#include "framework/core/archive.h"
#include "store/episode.h"
#include "store/podcast.h"

#include <array>
#include <utility>

namespace {

constexpr quint32 kExtensionMagic = 0x58444F50; // "PODX" as stored
constexpr quint32 kExtensionVersion = 1;

constexpr std::array<CArchiveProperty<CPodcast>, 2> kPodcastProperties{{
    {QLatin1StringView("etag"), &CPodcast::m_strETag},
    {QLatin1StringView("lastModified"), &CPodcast::m_strLastModified},
}};
constexpr std::array<CArchiveProperty<CEpisode>, 2> kEpisodeProperties{{
    {QLatin1StringView("guid"), &CEpisode::m_strGuid},
    {QLatin1StringView("descriptionKey"), &CEpisode::m_strDescriptionKey},
}};

template <typename Record>
bool HasProperties(const Record& record, std::span<const CArchiveProperty<Record>> properties)
{
    for (const auto& property : properties)
        if (!(record.*property.field).isEmpty())
            return true;
    return false;
}

bool AnythingToWrite(const std::vector<CPodcast*>& podcasts)
{
    for (const CPodcast* podcast : podcasts) {
        if (HasProperties(*podcast, PodcastArchiveProperties()))
            return true;
        for (const CEpisode* episode : *podcast->m_pEpisodes)
            if (HasProperties(*episode, EpisodeArchiveProperties()))
                return true;
    }
    return false;
}

template <typename Record>
void WriteProperties(CArchive& ar, const Record& record, std::span<const CArchiveProperty<Record>> properties)
{
    quint32 count = 0;
    for (const auto& property : properties)
        count += (record.*property.field).isEmpty() ? 0 : 1;
    ar << count;
    for (const auto& property : properties)
        if (!(record.*property.field).isEmpty())
            ar << QString(property.name) << record.*property.field;
}

// A record's properties as read, applied only once the whole section has been read.
using CPropertyValues = std::vector<std::pair<QString, QString>>;

CPropertyValues ReadProperties(CArchive& ar)
{
    // Each pair takes at least two bytes per string: the count is checked against the bytes left.
    const quint32 count = ar.ReadCount32();
    CPropertyValues values;
    for (quint32 i = 0; i < count; ++i) {
        QString name;
        QString value;
        ar >> name >> value;
        values.emplace_back(std::move(name), std::move(value));
    }
    return values;
}

template <typename Record>
void ApplyProperties(Record& record, const CPropertyValues& values, std::span<const CArchiveProperty<Record>> properties)
{
    for (const auto& [name, value] : values)
        for (const auto& property : properties)
            if (name == property.name)
                record.*property.field = value;
}

struct CPodcastValues {
    CPropertyValues podcast;
    std::vector<CPropertyValues> episodes;
};

} // namespace

std::span<const CArchiveProperty<CPodcast>> PodcastArchiveProperties() { return kPodcastProperties; }
std::span<const CArchiveProperty<CEpisode>> EpisodeArchiveProperties() { return kEpisodeProperties; }

void WriteArchiveExtension(CArchive& ar, const std::vector<CPodcast*>& podcasts)
{
    if (!AnythingToWrite(podcasts))
        return;
    ar << kExtensionMagic << kExtensionVersion << static_cast<quint32>(podcasts.size());
    for (const CPodcast* podcast : podcasts) {
        WriteProperties(ar, *podcast, PodcastArchiveProperties());
        ar << static_cast<quint32>(podcast->m_pEpisodes->size());
        for (const CEpisode* episode : *podcast->m_pEpisodes)
            WriteProperties(ar, *episode, EpisodeArchiveProperties());
    }
}

void ReadArchiveExtension(CArchive& ar, const std::vector<CPodcast*>& podcasts)
{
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
    std::vector<CPodcastValues> values(count);
    for (quint32 i = 0; i < count; ++i) {
        values[i].podcast = ReadProperties(ar);
        const quint32 episodes = ar.ReadCount32();
        if (episodes != podcasts[i]->m_pEpisodes->size())
            return;
        values[i].episodes.reserve(episodes);
        for (quint32 j = 0; j < episodes; ++j)
            values[i].episodes.push_back(ReadProperties(ar));
    }
    for (quint32 i = 0; i < count; ++i) {
        ApplyProperties(*podcasts[i], values[i].podcast, PodcastArchiveProperties());
        size_t j = 0;
        for (CEpisode* episode : *podcasts[i]->m_pEpisodes)
            ApplyProperties(*episode, values[i].episodes[j++], EpisodeArchiveProperties());
    }
}
