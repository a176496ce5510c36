// Record data that the archive's version 2 layout has no field for: the item guid and the
// description key and the listener's state of each episode, and the HTTP validators of
// each podcast's feed, the name of its download folder and its playback speed.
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

#include "framework/core/types.h"
#include "store/archivesnapshot.h"

#include <QLatin1StringView>
#include <QString>
#include <algorithm>
#include <span>
#include <vector>

class CArchive;
class CEpisode;
class CPodcast;

// How a property's value is stored (always as text) and shown in archive dumps. A value is
// stored only when it is not empty: false and 0 are not stored.
enum class CPropertyKind {
    Text,   // as it is; dumps show a string
    Flag,   // "1" when set; dumps show true or false
    Number, // decimal, not negative; dumps show a number
};

template <typename Record>
struct CArchiveProperty {
    QLatin1StringView name;
    CPropertyKind kind;
    QString (*get)(const Record& record);
    void (*set)(Record& record, const QString& value);
};

template <typename Record, QString Record::*Field>
constexpr CArchiveProperty<Record> TextProperty(QLatin1StringView name)
{
    return {name, CPropertyKind::Text, [](const Record& r) { return r.*Field; },
            [](Record& r, const QString& value) { r.*Field = value; }};
}

template <typename Record, BOOL Record::*Field>
constexpr CArchiveProperty<Record> FlagProperty(QLatin1StringView name)
{
    return {name, CPropertyKind::Flag, [](const Record& r) { return r.*Field ? QStringLiteral("1") : QString(); },
            [](Record& r, const QString& value) { r.*Field = value == u'1' ? TRUE : FALSE; }};
}

template <typename Record, qint64 Record::*Field>
constexpr CArchiveProperty<Record> NumberProperty(QLatin1StringView name)
{
    return {name, CPropertyKind::Number, [](const Record& r) { return r.*Field > 0 ? QString::number(r.*Field) : QString(); },
            [](Record& r, const QString& value) { r.*Field = std::max<qint64>(0, value.toLongLong()); }};
}

// The extension's properties, by record: their names are also their keys in archive dumps.
std::span<const CArchiveProperty<CPodcast>> PodcastArchiveProperties();
std::span<const CArchiveProperty<CEpisode>> EpisodeArchiveProperties();

// The record's property values, in table order, for a snapshot.
template <typename Record>
void TakeArchiveProperties(const Record& record, std::span<const CArchiveProperty<Record>> properties,
                           CArchivePropertyValues& values)
{
    for (size_t i = 0; i < properties.size(); ++i)
        values[i] = properties[i].get(record);
}

void WriteArchiveExtension(CArchive& ar, const CArchiveSnapshot& snapshot);
// At the end of the history table: reads the section when there is one and gives its values
// to the podcasts that this load read (in file order).
void ReadArchiveExtension(CArchive& ar, const std::vector<CPodcast*>& podcasts);
