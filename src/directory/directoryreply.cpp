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

// Adds a result that has what a list entry needs: a title (the feed address in its place
// when there is none) and a feed address, or for iTunes an id to look it up by.
void Add(CDirectoryReply& reply, CDirectoryResult result)
{
    if (reply.results.size() >= static_cast<size_t>(kMaxDirectoryResults))
        return;
    if (result.strFeedUrl.isEmpty() && result.strItunesId.isEmpty())
        return;
    if (result.strTitle.isEmpty())
        result.strTitle = CleanDirectoryText(result.strFeedUrl);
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

CDirectoryReply ParseItunesReply(const QByteArray& body)
{
    CDirectoryReply reply;
    QJsonDocument document;
    if (!ReadJson(body, &document, &reply.strError))
        return reply;
    const QJsonValue results = document.object().value(QLatin1String("results"));
    if (!document.isObject() || !results.isArray())
        return NotAList();
    for (const QJsonValue& value : results.toArray()) {
        const QJsonObject item = value.toObject();
        CDirectoryResult result;
        result.strTitle = CleanDirectoryText(item.value(QLatin1String("collectionName")).toString());
        result.strAuthor = CleanDirectoryText(item.value(QLatin1String("artistName")).toString());
        for (const char* key : {"artworkUrl600", "artworkUrl100", "artworkUrl60"}) {
            result.strArtworkUrl = CleanAddress(item.value(QLatin1String(key)));
            if (!result.strArtworkUrl.isEmpty())
                break;
        }
        result.nEpisodeCount = CleanCount(item.value(QLatin1String("trackCount")));
        result.strFeedUrl = CleanAddress(item.value(QLatin1String("feedUrl")));
        result.strItunesId = CleanId(item.value(QLatin1String("collectionId")));
        Add(reply, std::move(result));
    }
    return reply;
}

CDirectoryReply ParseGpodderReply(const QByteArray& body)
{
    CDirectoryReply reply;
    QJsonDocument document;
    if (!ReadJson(body, &document, &reply.strError))
        return reply;
    if (!document.isArray())
        return NotAList();
    for (const QJsonValue& value : document.array()) {
        const QJsonObject item = value.toObject();
        CDirectoryResult result;
        result.strTitle = CleanDirectoryText(item.value(QLatin1String("title")).toString());
        result.strAuthor = CleanDirectoryText(item.value(QLatin1String("author")).toString());
        result.strArtworkUrl = CleanAddress(item.value(QLatin1String("logo_url")));
        result.strFeedUrl = CleanAddress(item.value(QLatin1String("url")));
        if (!result.strFeedUrl.isEmpty())
            Add(reply, std::move(result));
    }
    return reply;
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
    const QJsonValue feeds = root.value(QLatin1String("feeds"));
    if (!document.isObject() || !feeds.isArray())
        return NotAList();
    for (const QJsonValue& value : feeds.toArray()) {
        const QJsonObject item = value.toObject();
        CDirectoryResult result;
        result.strTitle = CleanDirectoryText(item.value(QLatin1String("title")).toString());
        result.strAuthor = CleanDirectoryText(item.value(QLatin1String("author")).toString());
        result.strArtworkUrl = CleanAddress(item.value(QLatin1String("image")));
        if (result.strArtworkUrl.isEmpty())
            result.strArtworkUrl = CleanAddress(item.value(QLatin1String("artwork")));
        result.nEpisodeCount = CleanCount(item.value(QLatin1String("episodeCount")));
        result.strFeedUrl = CleanAddress(item.value(QLatin1String("url")));
        if (!result.strFeedUrl.isEmpty())
            Add(reply, std::move(result));
    }
    return reply;
}
