/*
 * Turns archive contents into a JSON object and builds them again from one. Writing goes from the
 * podcasts to their episodes and then the history table; records get their fixed fields first and
 * then the values from the extension's property tables. Reading takes the same path, with one
 * CJsonReader passed down through the helpers. A bad value does not stop a read: the reader notes
 * the first error, puts a default in its place, and ArchiveFromJson reports the outcome at the
 * end.
 */
#include "store/archivejson.h"

#include "store/archiveextension.h"
#include "store/podcast.h"

#include <QJsonArray>
#include <limits>

namespace {

// The extension's values: a text only when not empty (as it is stored), a flag as true or
// false and a number always.
template <typename Record>
void AddProperties(QJsonObject& json, const Record& record, std::span<const CArchiveProperty<Record>> properties)
{
    for (const auto& property : properties) {
        const QString value = property.get(record);
        switch (property.kind) {
        case CPropertyKind::Text:
            if (!value.isEmpty())
                json.insert(property.name, value);
            break;
        case CPropertyKind::Flag:
            // The getter of a flag gives "1" or an empty text, so not empty means set.
            json.insert(property.name, !value.isEmpty());
            break;
        case CPropertyKind::Number:
            // An empty text converts to 0, so a number that is not stored still shows, as 0.
            json.insert(property.name, value.toLongLong());
            break;
        case CPropertyKind::Setting:
            // Left out rather than shown as 0, so that a dump tells no value from a value of 0.
            // ReadProperties turns the missing key back into an empty text.
            if (!value.isEmpty())
                json.insert(property.name, value.toLongLong());
            break;
        }
    }
}

QJsonObject EpisodeToJson(const CEpisode& episode)
{
    QJsonObject json{
        {"title", episode.m_strTitle},
        {"description", episode.m_strDescription},
        {"fileName", episode.m_strFileName},
        {"extension", episode.m_strExtension},
        {"url", episode.m_strUrl},
        {"kind", episode.m_nKind.load()},
        {"reserved", episode.m_strReserved},
        {"size", episode.m_nSize.load()},
        {"status", episode.m_nStatus.load()},
        {"localPath", episode.m_strLocalPath},
        {"duration", episode.m_strDuration.Get()},
        {"result", episode.m_nResult.load()},
        {"summary", episode.m_strSummary},
        {"published", episode.m_timePublished},
    };
    // insert replaces a key that is already there, so a property's name must differ from the fixed
    // keys above or it would overwrite that field.
    AddProperties(json, episode, EpisodeArchiveProperties());
    return json;
}

QJsonObject PodcastToJson(const CPodcast& podcast)
{
    QJsonArray episodes;
    for (const CEpisode* episode : *podcast.m_pEpisodes)
        episodes.append(EpisodeToJson(*episode));
    QJsonObject json{
        {"title", podcast.m_strTitle},
        {"description", podcast.m_strDescription},
        {"url", podcast.m_strUrl},
        {"server", podcast.m_strServer},
        {"folder", podcast.m_strFolder},
        {"status", podcast.m_nStatus},
        {"published", podcast.m_timePublished},
        {"episodes", episodes},
    };
    AddProperties(json, podcast, PodcastArchiveProperties());
    return json;
}

// Reads typed values out of JSON objects, keeping the first error; later reads after an
// error return defaults, so a caller checks once at the end.
class CJsonReader {
public:
    QString Text(const QJsonObject& object, const char* key)
    {
        const QJsonValue value = object.value(QLatin1StringView(key));
        if (value.isUndefined())
            return {};
        // A missing key is fine and gives an empty text, but an explicit null is present without
        // being a string and counts as an error.
        if (!value.isString())
            Fail(key, "a string");
        return value.toString();
    }

    // A missing key gives 0 before the range is looked at, so min and max apply only to values
    // that are present.
    qint64 Integer(const QJsonObject& object, const char* key, qint64 min, qint64 max)
    {
        const QJsonValue value = object.value(QLatin1StringView(key));
        if (value.isUndefined())
            return 0;
        // toInteger gives its default for anything but an integral number: two defaults
        // tell a real value from a fallback.
        const qint64 n = value.toInteger(0);
        // For 2.5 the two calls give 0 and 1, which differ, so it is refused; for 7 both give 7.
        // The isDouble test turns away strings and other types.
        if (!value.isDouble() || n != value.toInteger(1) || n < min || n > max) {
            Fail(key, "an integer in range");
            return 0;
        }
        return n;
    }

    int Int32(const QJsonObject& object, const char* key)
    {
        // The range makes the cast lossless: 2147483648 is refused and becomes 0 instead of
        // wrapping to a negative number.
        return static_cast<int>(
            Integer(object, key, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
    }
    qint64 Int64(const QJsonObject& object, const char* key)
    {
        return Integer(object, key, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    }

    bool Flag(const QJsonObject& object, const char* key)
    {
        const QJsonValue value = object.value(QLatin1StringView(key));
        if (value.isUndefined())
            return false;
        if (!value.isBool())
            Fail(key, "true or false");
        return value.toBool();
    }

    QJsonArray Array(const QJsonObject& object, const char* key)
    {
        const QJsonValue value = object.value(QLatin1StringView(key));
        if (!value.isUndefined() && !value.isArray())
            Fail(key, "an array");
        return value.toArray();
    }

    // Takes the value itself because array elements have no key; the second argument is only the
    // label for the error message. On failure the empty object makes the reads that follow return
    // defaults.
    QJsonObject Object(const QJsonValue& value, const char* what)
    {
        if (!value.isObject())
            Fail(what, "an object");
        return value.toObject();
    }

    const QString& Error() const { return m_strError; }

private:
    void Fail(const char* key, const char* expected)
    {
        // Only the first error is kept, as later ones may merely follow from it. The text names
        // the key, such as "size", but not the record it was in.
        if (m_strError.isEmpty())
            m_strError = QStringLiteral("\"%1\" must be %2").arg(QLatin1StringView(key), QLatin1StringView(expected));
    }

    QString m_strError;
};

// Calls the setter of each property in the table, also when its key is missing. Setters take the
// stored text form, so flags and numbers are checked as JSON values first and then turned back
// into text.
template <typename Record>
void ReadProperties(CJsonReader& reader, const QJsonObject& json, Record& record,
                    std::span<const CArchiveProperty<Record>> properties)
{
    for (const auto& property : properties) {
        // The reader needs a null-terminated key, which a QLatin1StringView does not promise by
        // itself. It holds here because the names in the tables are string literals.
        const char* key = property.name.data();
        switch (property.kind) {
        case CPropertyKind::Text:
            property.set(record, reader.Text(json, key));
            break;
        case CPropertyKind::Flag:
            property.set(record, reader.Flag(json, key) ? QStringLiteral("1") : QString());
            break;
        case CPropertyKind::Number:
            // Stored numbers are not negative, so -5 is an error and the setter gets "0".
            property.set(record, QString::number(reader.Integer(json, key, 0, std::numeric_limits<qint64>::max())));
            break;
        case CPropertyKind::Setting:
            // Integer gives 0 for a missing key, so presence is tested first: no key passes an
            // empty text, while a key with 0 passes "0".
            property.set(record, json.contains(property.name)
                                     ? QString::number(reader.Integer(json, key, 0, std::numeric_limits<qint32>::max()))
                                     : QString());
            break;
        }
    }
}

std::unique_ptr<CEpisode> EpisodeFromJson(CJsonReader& reader, const QJsonObject& json, CPodcast* podcast)
{
    auto episode = std::make_unique<CEpisode>(podcast);
    episode->m_strTitle = reader.Text(json, "title");
    episode->m_strDescription = reader.Text(json, "description");
    episode->m_strFileName = reader.Text(json, "fileName");
    episode->m_strExtension = reader.Text(json, "extension");
    episode->m_strUrl = reader.Text(json, "url");
    episode->m_nKind = reader.Int32(json, "kind");
    episode->m_strReserved = reader.Text(json, "reserved");
    episode->m_nSize = reader.Int64(json, "size");
    episode->m_nStatus = reader.Int32(json, "status");
    episode->m_strLocalPath = reader.Text(json, "localPath");
    episode->m_strDuration = reader.Text(json, "duration");
    episode->m_nResult = reader.Int32(json, "result");
    episode->m_strSummary = reader.Text(json, "summary");
    episode->m_timePublished = reader.Int64(json, "published");
    ReadProperties(reader, json, *episode, EpisodeArchiveProperties());
    return episode;
}

std::unique_ptr<CPodcast> PodcastFromJson(CJsonReader& reader, const QJsonObject& json)
{
    auto podcast = std::make_unique<CPodcast>();
    podcast->m_strTitle = reader.Text(json, "title");
    podcast->m_strDescription = reader.Text(json, "description");
    podcast->m_strUrl = reader.Text(json, "url");
    podcast->m_strServer = reader.Text(json, "server");
    podcast->m_strFolder = reader.Text(json, "folder");
    podcast->m_nStatus = reader.Int32(json, "status");
    podcast->m_timePublished = reader.Int64(json, "published");
    ReadProperties(reader, json, *podcast, PodcastArchiveProperties());
    for (const QJsonValue& value : reader.Array(json, "episodes")) {
        // The address given to the episode stays right after the return, since moving the
        // unique_ptr does not move the podcast.
        auto episode = EpisodeFromJson(reader, reader.Object(value, "episodes[]"), podcast.get());
        // The list holds plain pointers. Without release() the episode would be destroyed at the
        // end of this pass and leave a dangling pointer in the list.
        podcast->m_pEpisodes->push_back(episode.release());
    }
    return podcast;
}

} // namespace

QJsonObject ArchiveToJson(const CArchiveContents& contents)
{
    QJsonArray podcasts;
    for (const auto& podcast : contents.m_arrPodcasts)
        podcasts.append(PodcastToJson(*podcast));
    QJsonArray history;
    for (const auto& [key, item] : contents.m_mapHistory) {
        // An entry may have a key but no item; it has nothing to show and would be dereferenced
        // below.
        if (!item)
            continue;
        history.append(QJsonObject{
            {"key", key},
            {"url", item->m_strUrl},
            {"title", item->m_strTitle},
            {"description", item->m_strDescription},
            {"added", item->m_timeAdded},
        });
    }
    return QJsonObject{
        {"version", contents.m_nArchiveVersion},
        {"podcasts", podcasts},
        {"history", history},
    };
}

// Adds to what the contents already hold, so start with empty ones to get just what the JSON
// describes. When it returns false, the contents still have the records built so far, with
// defaults for the bad values. The version is not read back.
bool ArchiveFromJson(const QJsonObject& json, CArchiveContents& contents, QString& error)
{
    CJsonReader reader;
    for (const QJsonValue& value : reader.Array(json, "podcasts"))
        contents.m_arrPodcasts.push_back(PodcastFromJson(reader, reader.Object(value, "podcasts[]")));
    for (const QJsonValue& value : reader.Array(json, "history")) {
        const QJsonObject entry = reader.Object(value, "history[]");
        auto item = std::make_unique<CHistoryItem>();
        item->m_strUrl = reader.Text(entry, "url");
        item->m_strTitle = reader.Text(entry, "title");
        item->m_strDescription = reader.Text(entry, "description");
        item->m_timeAdded = reader.Int64(entry, "added");
        // Of two entries with the same key the later one replaces the earlier. Entries without a
        // key share the empty key, so only the last of them stays.
        contents.m_mapHistory[reader.Text(entry, "key")] = std::move(item);
    }
    error = reader.Error();
    return error.isEmpty();
}
