/*
 * Turns start times and chapters documents from feeds into milliseconds and a chapter list.
 * ParseChaptersJson hands the startTime of each entry to JsonTimeToMs, which sends numbers to
 * JsonSecondsToMs and texts to ParseNormalPlayTime. All three report an unusable time as -1, so
 * one test for a negative start drops the entry. No state is kept between calls.
 */
#include "feed/chapters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace {

QString TextOf(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

} // namespace

qint64 JsonTimeToMs(const QJsonValue& value)
{
    if (value.isDouble())
        return JsonSecondsToMs(value.toDouble());
    if (value.isString())
        return ParseNormalPlayTime(value.toString());
    return -1;
}

qint64 JsonSecondsToMs(double seconds)
{
    // The limit is tested on the double, because llround has no defined result for a value outside
    // its range.
    if (!std::isfinite(seconds) || seconds < 0 || seconds * 1000 > static_cast<double>(kMaxMediaMs))
        return -1;
    return std::llround(seconds * 1000);
}

CChapterList ParseChaptersJson(QByteArrayView json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray());
    // Unreadable JSON or a member of another type becomes an empty array here, so the loop is
    // skipped.
    const QJsonArray array = document.object().value(QLatin1StringView("chapters")).toArray();
    // Every entry is looked at: the ones kept are the earliest, wherever they stand (the
    // document is bounded by its fetch).
    CChapterList chapters;
    for (const QJsonValue& item : array) {
        const QJsonObject object = item.toObject();
        const qint64 start = JsonTimeToMs(object.value(QLatin1StringView("startTime")));
        if (start < 0)
            continue;
        const QJsonValue toc = object.value(QLatin1StringView("toc"));
        // Only a JSON false clears the flag; a missing or non-boolean "toc" counts as true.
        chapters.append({start, TextOf(object, QLatin1StringView("title")), TextOf(object, QLatin1StringView("url")),
                         TextOf(object, QLatin1StringView("img")), !(toc.isBool() && !toc.toBool())});
    }
    return NormalizeChapters(std::move(chapters));
}

qint64 ParseNormalPlayTime(QStringView text)
{
    text = text.trimmed();
    if (text.startsWith(u"npt:"))
        text = text.sliced(4);
    const qsizetype dot = text.indexOf(u'.');
    const QStringView whole = dot < 0 ? text : text.first(dot);
    const QStringView fraction = dot < 0 ? QStringView() : text.sliced(dot + 1);
    const QList<QStringView> parts = whole.split(u':');
    if (parts.size() > 3 || (dot >= 0 && fraction.isEmpty()))
        return -1;
    const auto digits = [](QStringView part, qsizetype maxDigits) {
        if (part.isEmpty() || part.size() > maxDigits)
            return false;
        for (QChar c : part)
            if (c < u'0' || c > u'9')
                return false;
        return true;
    };
    qint64 seconds = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // The first part may be any number of hours, minutes or seconds; the later ones
        // are two-digit minutes or seconds (one digit is tolerated).
        const bool first = i == 0;
        // Nine digits keep the sum within qint64: even as hours they give about 3.6e15 ms.
        if (!digits(parts[i], first ? 9 : 2))
            return -1;
        const qint64 value = parts[i].toLongLong();
        if (!first && value >= 60)
            return -1;
        // "01:02:03" runs 1, 62, 3723.
        seconds = seconds * 60 + value;
    }
    if (!fraction.isEmpty() && !digits(fraction, 9))
        return -1;
    qint64 ms = seconds * 1000;
    // The scale goes 100, 10, 1, 0, so ".0359" adds 35 and the fourth digit is dropped, not
    // rounded.
    qint64 scale = 100;
    for (qsizetype i = 0; i < fraction.size() && scale > 0; ++i, scale /= 10)
        ms += (fraction[i].unicode() - u'0') * scale;
    return ms > kMaxMediaMs ? -1 : ms;
}
