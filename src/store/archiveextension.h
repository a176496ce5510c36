// Record data that the archive's version 2 layout has no field for: the item guid and the
// description key of each episode, and the HTTP validators of each podcast's feed and the
// name of its download folder.
//
// They travel in an optional section after the history table, where a reader of the
// version 2 layout never looks. The section is written only when a record has such a value,
// so an archive with none is written byte for byte as before. Layout (little-endian):
//
//   magic "PODX" (the bytes 50 4F 44 58), section version (32-bit, 1),
//   podcast count N (32-bit, the podcasts written before it, in the same order),
//   N times: the podcast's properties, episode count M (32-bit), M times the episode's properties.
//
// Properties: a count (32-bit), then that many pairs of name and value (archive strings).
// Only non-empty values are written; a reader skips names it does not know, so later data can
// join without a new section version. A section whose counts do not match the podcasts just
// read is ignored as a whole: nothing in it is essential.
#pragma once

#include "store/archivesnapshot.h"

#include <QLatin1StringView>
#include <QString>
#include <span>
#include <vector>

class CArchive;
class CEpisode;
class CPodcast;

template <typename Record>
struct CArchiveProperty {
    QLatin1StringView name;
    QString Record::*field;
};

// The extension's properties, by record: their names are also their keys in archive dumps.
std::span<const CArchiveProperty<CPodcast>> PodcastArchiveProperties();
std::span<const CArchiveProperty<CEpisode>> EpisodeArchiveProperties();

// The record's property values, in table order, for a snapshot.
template <typename Record>
void TakeArchiveProperties(const Record& record, std::span<const CArchiveProperty<Record>> properties,
                           CArchivePropertyValues& values)
{
    for (size_t i = 0; i < properties.size(); ++i)
        values[i] = record.*properties[i].field;
}

void WriteArchiveExtension(CArchive& ar, const CArchiveSnapshot& snapshot);
// At the end of the history table: reads the section when there is one and gives its values
// to the podcasts that this load read (in file order).
void ReadArchiveExtension(CArchive& ar, const std::vector<CPodcast*>& podcasts);
