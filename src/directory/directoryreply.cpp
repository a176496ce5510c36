#include "directory/directoryreply.h"

#include "feed/feedaddress.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUrl>

#include <cmath>
#include <limits>

namespace {

// An http or https address as a directory gives it, trimmed; empty for anything else (a
// file:// address, a text with blanks inside, a script).
QString CleanAddress(const QJsonValue& value)
{
    const QString text = value.toString().trimmed();
    if (text.size() > 4 * kMaxDirectoryText)
        return {};
    const QString scheme = QUrl(text).scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        ClassifyFeedAddress(text) != CFeedAddressKind::Network)
        return {};
    return text;
}

// A count as a whole non-negative number below INT_MAX; -1 for anything else.
int CleanCount(const QJsonValue& value)
{
    if (!value.isDouble())
        return -1;
    const double count = value.toDouble();
    if (!std::isfinite(count) || count < 0 || count >= std::numeric_limits<int>::max() || count != std::floor(count))
        return -1;
    return static_cast<int>(count);
}

// An id written as a number or as a text of digits; empty otherwise.
QString CleanId(const QJsonValue& value)
{
    QString id;
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (std::isfinite(number) && number > 0 && number < 1e15 && number == std::floor(number))
            id = QString::number(static_cast<qint64>(number));
    } else if (value.isString()) {
        id = value.toString();
    }
    if (id.isEmpty() || id.size() > 20)
        return {};
    for (QChar c : id)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return {};
    return id;
}

// The document of a reply, or why it is none.
bool ReadJson(const QByteArray& body, QJsonDocument* document, QString* error)
{
    QJsonParseError parseError{};
    *document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("not a valid reply (%1)").arg(parseError.errorString());
        return false;
    }
    return true;
}

// Adds a result that has what a list entry needs: a feed address, or for iTunes a title and
// an id to look the address up by; the feed address stands in for a missing title.
void Add(CDirectoryReply& reply, CDirectoryResult result)
{
    if (reply.results.size() >= static_cast<size_t>(kMaxDirectoryResults))
        return;
    if (result.strFeedUrl.isEmpty() && result.strItunesId.isEmpty())
        return;
    if (result.strTitle.isEmpty())
        result.strTitle = CleanDirectoryText(result.strFeedUrl);
    if (result.strTitle.isEmpty())
        return; // an id alone, with nothing to show for it
    reply.results.push_back(std::move(result));
}

CDirectoryReply NotAList()
{
    CDirectoryReply reply;
    reply.strError = QStringLiteral("not a list of podcasts");
    return reply;
}

} // namespace

QString CleanDirectoryText(const QString& text)
{
    QString clean;
    bool blank = false;
    // By code point: a surrogate without its pair reads as U+FFFD, and a cut never splits
    // a pair.
    for (const char32_t c : text.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (QChar::isSpace(c) || category == QChar::Other_Control || category == QChar::Other_Format ||
            category == QChar::Separator_Line || category == QChar::Separator_Paragraph) {
            blank = !clean.isEmpty();
            continue;
        }
        const QString character = QString::fromUcs4(&c, 1);
        if (clean.size() + (blank ? 1 : 0) + character.size() > kMaxDirectoryText)
            break;
        if (blank)
            clean += QLatin1Char(' ');
        blank = false;
        clean += character;
    }
    return clean;
}

namespace {

// Where a directory's format keeps the fields of one podcast; nullptr: it has no such field.
struct CReplyFields {
    const char* title;
    const char* author;
    const char* artwork[3]; // the first usable one is taken
    const char* episodes;
    const char* feed;
    const char* id;
};

constexpr CReplyFields kItunesFields{"collectionName", "artistName", {"artworkUrl600", "artworkUrl100", "artworkUrl60"},
                                     "trackCount", "feedUrl", "collectionId"};
constexpr CReplyFields kGpodderFields{"title", "author", {"logo_url"}, nullptr, "url", nullptr};
constexpr CReplyFields kPodcastIndexFields{"title", "author", {"image", "artwork"}, "episodeCount", "url", nullptr};

// The podcasts of a reply's list, read by the fields of its format.
CDirectoryReply ReadList(const QJsonValue& list, const CReplyFields& fields)
{
    if (!list.isArray())
        return NotAList();
    CDirectoryReply reply;
    const auto field = [](const QJsonObject& item, const char* key) {
        return key ? item.value(QLatin1String(key)) : QJsonValue();
    };
    for (const QJsonValue& value : list.toArray()) {
        const QJsonObject item = value.toObject();
        CDirectoryResult result;
        result.strTitle = CleanDirectoryText(field(item, fields.title).toString());
        result.strAuthor = CleanDirectoryText(field(item, fields.author).toString());
        for (const char* key : fields.artwork)
            if (result.strArtworkUrl.isEmpty())
                result.strArtworkUrl = CleanAddress(field(item, key));
        result.nEpisodeCount = CleanCount(field(item, fields.episodes));
        result.strFeedUrl = CleanAddress(field(item, fields.feed));
        result.strItunesId = CleanId(field(item, fields.id));
        Add(reply, std::move(result));
    }
    return reply;
}

} // namespace

CDirectoryReply ParseItunesReply(const QByteArray& body)
{
    CDirectoryReply reply;
    QJsonDocument document;
    if (!ReadJson(body, &document, &reply.strError))
        return reply;
    return ReadList(document.object().value(QLatin1String("results")), kItunesFields);
}

CDirectoryReply ParseGpodderReply(const QByteArray& body)
{
    CDirectoryReply reply;
    QJsonDocument document;
    if (!ReadJson(body, &document, &reply.strError))
        return reply;
    return ReadList(document.isArray() ? QJsonValue(document.array()) : QJsonValue(), kGpodderFields);
}

CDirectoryReply ParsePodcastIndexReply(const QByteArray& body)
{
    CDirectoryReply reply;
    QJsonDocument document;
    if (!ReadJson(body, &document, &reply.strError))
        return reply;
    const QJsonObject root = document.object();
    // The status is a text ("true") in the replies, a boolean in some of the examples.
    const QJsonValue status = root.value(QLatin1String("status"));
    if (status == QJsonValue(false) || status == QJsonValue(QLatin1String("false"))) {
        const QString why = CleanDirectoryText(root.value(QLatin1String("description")).toString());
        reply.strError = why.isEmpty() ? QStringLiteral("the search was refused") : why;
        return reply;
    }
    return ReadList(root.value(QLatin1String("feeds")), kPodcastIndexFields);
}
