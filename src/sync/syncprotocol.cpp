/*
 * Turns the JSON of sync servers into the program's structures and back, keeping no state between
 * calls. Small helpers check single values, and the public readers combine them over a whole
 * reply. A fault in the reply's frame, such as broken JSON, a wrong top level or too many entries,
 * fails the call, while a bad single entry is dropped. The readers fill a local result and hand it
 * over as their last step, so after a failure the caller's output still holds what it held before.
 */
#include "sync/syncprotocol.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <cmath>

namespace {

struct CActionName {
    CSyncActionKind nKind;
    const char* name;
};
// Searched in both directions, by kind in SyncActionName and by name in ParseSyncActionName. A new
// kind needs its row here, or it is written as "play" and refused when read.
constexpr CActionName kActionNames[] = {
    {CSyncActionKind::Download, "download"},
    {CSyncActionKind::Delete, "delete"},
    {CSyncActionKind::Play, "play"},
    {CSyncActionKind::New, "new"},
};

// The document's top-level object; false with a reason when it is none.
bool ReadObject(const QByteArray& json, QJsonObject* pObject, QString* pError)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *pError = QStringLiteral("the server's reply is not JSON: %1").arg(parseError.errorString());
        return false;
    }
    // fromJson also accepts a list at the top level, and object() would turn that into an empty
    // object, so the fields would seem merely missing.
    if (!document.isObject()) {
        *pError = QStringLiteral("the server's reply is not a JSON object");
        return false;
    }
    *pObject = document.object();
    return true;
}

// A whole number of seconds from a JSON number (or a text of digits, as some servers write
// it); -1 when it is neither or out of range.
qint64 WholeNumber(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // The range is checked before the cast, because converting a double that qint64 cannot
        // hold is undefined. Up to 1e15 a double holds whole numbers exactly; a fraction is cut
        // off, so 12.7 gives 12.
        if (!std::isfinite(d) || d < -1 || d > 1e15)
            return -1;
        return static_cast<qint64>(d);
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().toLongLong(&ok);
        return ok && n >= -1 && n <= 1000000000000000LL ? n : -1;
    }
    return -1;
}

// The reply's "timestamp"; false when it is missing or unusable.
bool ReadTimestamp(const QJsonObject& object, qint64* pTimestamp, QString* pError)
{
    // A missing field is an undefined value, which WholeNumber turns into -1, so one test covers
    // missing, wrongly typed and negative clocks.
    const qint64 timestamp = WholeNumber(object.value(QLatin1String("timestamp")));
    if (timestamp < 0) {
        *pError = QStringLiteral("the server's reply has no usable timestamp");
        return false;
    }
    *pTimestamp = timestamp;
    return true;
}

// A usable address or text: a JSON string, not empty, not too long.
bool UsableText(const QJsonValue& value, QString* pText)
{
    if (!value.isString())
        return false;
    // The length is measured after trimming. *pText is written only on success, which lets
    // ReadAction ignore the result for its optional fields.
    QString text = value.toString().trimmed();
    if (text.isEmpty() || text.size() > kMaxSyncTextLength)
        return false;
    *pText = std::move(text);
    return true;
}

// The addresses of a list; entries that are no usable text are left out.
bool ReadAddressList(const QJsonObject& object, const char* key, QStringList* pList, QString* pError)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // A missing or null list counts as empty, while any other type that is not a list fails the
    // reply.
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isArray()) {
        *pError = QStringLiteral("the server's \"%1\" is not a list").arg(QLatin1String(key));
        return false;
    }
    const QJsonArray array = value.toArray();
    if (array.size() > kMaxReplyEntries) {
        *pError = QStringLiteral("the server's reply is too long");
        return false;
    }
    for (const QJsonValue& entry : array) {
        QString text;
        if (UsableText(entry, &text))
            pList->append(text);
    }
    return true;
}

// The number that count decimal digits at text[at] write; false when they are not digits.
bool Digits(const QString& text, qsizetype at, qsizetype count, int* pValue)
{
    // Callers may pass a position at or past the end; this test turns that into a plain false
    // before at() is reached.
    if (at + count > text.size())
        return false;
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const QChar c = text.at(i);
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    *pValue = value;
    return true;
}

// Reads one entry of the list of actions. Both addresses, the name and the time are required, and
// the entry is refused without them. An unusable guid or device just stays empty, and an unusable
// play time becomes -1.
bool ReadAction(const QJsonValue& value, CSyncAction* pAction)
{
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    CSyncAction action;
    QString name;
    if (!UsableText(object.value(QLatin1String("podcast")), &action.strPodcast) ||
        !UsableText(object.value(QLatin1String("episode")), &action.strEpisode) ||
        !UsableText(object.value(QLatin1String("action")), &name) || !ParseSyncActionName(name, &action.nKind))
        return false;
    const QJsonValue timestamp = object.value(QLatin1String("timestamp"));
    action.tTimestamp = timestamp.isString() ? ParseSyncTime(timestamp.toString()) : WholeNumber(timestamp);
    // WholeNumber admits values up to 1e15, far above kLatestSyncTime, so the upper limit is
    // tested here for numbers and texts alike.
    if (action.tTimestamp < 0 || action.tTimestamp > kLatestSyncTime)
        return false;
    UsableText(object.value(QLatin1String("guid")), &action.strGuid);
    UsableText(object.value(QLatin1String("device")), &action.strDevice);
    // Other kinds keep the -1 defaults even if the server sends these fields.
    if (action.nKind == CSyncActionKind::Play) {
        action.nStarted = WholeNumber(object.value(QLatin1String("started")));
        action.nPosition = WholeNumber(object.value(QLatin1String("position")));
        action.nTotal = WholeNumber(object.value(QLatin1String("total")));
    }
    *pAction = std::move(action);
    return true;
}

QJsonArray ToArray(const QStringList& list)
{
    QJsonArray array;
    for (const QString& text : list)
        array.append(text);
    return array;
}

} // namespace

const char* SyncActionName(CSyncActionKind kind)
{
    for (const CActionName& entry : kActionNames)
        if (entry.nKind == kind)
            return entry.name;
    return "play";
}

bool ParseSyncActionName(const QString& name, CSyncActionKind* pKind)
{
    for (const CActionName& entry : kActionNames) {
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) {
            *pKind = entry.nKind;
            return true;
        }
    }
    return false;
}

// Tries a plain number first, then walks the date form: 16 fixed characters up to the minutes,
// then optional parts with at as the cursor. For "2024-05-10T18:30:02+02:00" the date is 19853
// days after 1970-01-01, so t = 19853 * 86400 + 66602 - 7200 = 1715358602, which is 16:30:02 UTC.
CTimeValue ParseSyncTime(const QString& input)
{
    const QString text = input.trimmed();
    if (text.isEmpty() || text.size() > 64)
        return -1;
    bool isNumber = false;
    // A text of digits alone is seconds, never a compact date: "20240510" means 20240510 seconds
    // after 1970.
    const qint64 seconds = text.toLongLong(&isNumber);
    if (isNumber)
        return seconds >= 0 && seconds <= kLatestSyncTime ? seconds : -1;
    // YYYY-MM-DD[T ]HH:MM[:SS][.fraction][Z | +HH[:]MM | -HH[:]MM]
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The order matters: the size test stands before the first at(), and || stops at the first
    // failure, so no index runs past the end.
    if (!Digits(text, 0, 4, &year) || text.size() < 16 || text.at(4) != u'-' || !Digits(text, 5, 2, &month) ||
        text.at(7) != u'-' || !Digits(text, 8, 2, &day) || (text.at(10) != u'T' && text.at(10) != u't' && text.at(10) != u' ') ||
        !Digits(text, 11, 2, &hour) || text.at(13) != u':' || !Digits(text, 14, 2, &minute))
        return -1;
    qsizetype at = 16;
    if (at < text.size() && text.at(at) == u':') {
        if (!Digits(text, at + 1, 2, &second))
            return -1;
        at += 3;
    }
    if (at < text.size() && (text.at(at) == u'.' || text.at(at) == u',')) {
        ++at;
        const qsizetype begin = at;
        // isDigit also accepts digits of other scripts; the comparison with u'9' leaves 0 to 9.
        // The fraction is skipped, not rounded.
        while (at < text.size() && text.at(at).isDigit() && text.at(at) <= u'9')
            ++at;
        if (at == begin)
            return -1;
    }
    int offsetSeconds = 0;
    if (at < text.size()) {
        const QChar zone = text.at(at);
        if (zone == u'Z' || zone == u'z') {
            ++at;
        } else if (zone == u'+' || zone == u'-') {
            int offsetHours = 0, offsetMinutes = 0;
            if (!Digits(text, at + 1, 2, &offsetHours))
                return -1;
            // The colon and the minutes are both optional, so "+02", "+0200" and "+02:00" all give
            // 7200 seconds.
            at += 3;
            if (at < text.size() && text.at(at) == u':')
                ++at;
            if (at < text.size()) {
                if (!Digits(text, at, 2, &offsetMinutes))
                    return -1;
                at += 2;
            }
            if (offsetHours > 23 || offsetMinutes > 59)
                return -1;
            offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (zone == u'-' ? -1 : 1);
        } else {
            return -1;
        }
    }
    // Text left over after the zone refuses the whole. Second 60 is let through for leap seconds
    // and runs into the next minute: 23:59:60 becomes 00:00:00 of the next day.
    if (at != text.size() || hour > 23 || minute > 59 || second > 60)
        return -1;
    const QDate date(year, month, day);
    if (!date.isValid())
        return -1;
    const qint64 days = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    const qint64 t = days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
    // A negative result is the failure sign, so times before 1970 are refused, also those that an
    // offset pushes there: "1970-01-01T00:30+01:00" would be -1800.
    return t >= 0 ? t : -1;
}

// The text carries no zone. ParseSyncTime reads such a text as UTC, so a time from 0 to
// kLatestSyncTime comes back unchanged.
QString FormatSyncTime(CTimeValue t)
{
    return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

bool ParseSubscriptionChanges(const QByteArray& json, CSubscriptionChanges* pChanges, QString* pError)
{
    QJsonObject object;
    CSubscriptionChanges changes;
    // The chain stops at the first failure, so *pError keeps the reason of the step that failed.
    if (!ReadObject(json, &object, pError) || !ReadAddressList(object, "add", &changes.arrAdd, pError) ||
        !ReadAddressList(object, "remove", &changes.arrRemove, pError) ||
        !ReadTimestamp(object, &changes.nTimestamp, pError))
        return false;
    *pChanges = std::move(changes);
    return true;
}

bool ParseEpisodeActions(const QByteArray& json, CEpisodeActions* pActions, QString* pError)
{
    QJsonObject object;
    CEpisodeActions actions;
    if (!ReadObject(json, &object, pError) || !ReadTimestamp(object, &actions.nTimestamp, pError))
        return false;
    const QJsonValue list = object.value(QLatin1String("actions"));
    // Unlike the lists of added and removed addresses, this one must be present: a missing or null
    // list fails the reply.
    if (!list.isArray()) {
        *pError = QStringLiteral("the server's reply has no list of actions");
        return false;
    }
    const QJsonArray array = list.toArray();
    if (array.size() > kMaxReplyEntries) {
        *pError = QStringLiteral("the server's reply is too long");
        return false;
    }
    actions.arrActions.reserve(static_cast<size_t>(array.size()));
    for (const QJsonValue& entry : array) {
        CSyncAction action;
        if (ReadAction(entry, &action))
            actions.arrActions.push_back(std::move(action));
    }
    *pActions = std::move(actions);
    return true;
}

bool ParseUploadReply(const QByteArray& json, CUploadReply* pReply, QString* pError)
{
    CUploadReply reply;
    if (json.trimmed().isEmpty()) {
        *pReply = reply;
        return true;
    }
    QJsonObject object;
    if (!ReadObject(json, &object, pError))
        return false;
    // The clock is optional here: a missing or unusable one becomes 0 instead of failing the
    // reply. In the same way an update_urls that is no list is ignored.
    reply.nTimestamp = std::max<qint64>(0, WholeNumber(object.value(QLatin1String("timestamp"))));
    const QJsonValue updates = object.value(QLatin1String("update_urls"));
    if (updates.isArray()) {
        const QJsonArray array = updates.toArray();
        if (array.size() > kMaxReplyEntries) {
            *pError = QStringLiteral("the server's reply is too long");
            return false;
        }
        for (const QJsonValue& entry : array) {
            // toArray gives an empty array for an entry that is no array, so the size test drops
            // it. A pair that names the same address twice is dropped too, since it renames
            // nothing.
            const QJsonArray pair = entry.toArray();
            QString from, to;
            if (pair.size() == 2 && UsableText(pair.at(0), &from) && UsableText(pair.at(1), &to) && from != to)
                reply.arrUpdateUrls.emplace_back(from, to);
        }
    }
    *pReply = std::move(reply);
    return true;
}

// ReadObject does not fit here, as the top level of this reply is a list. Entries that are no
// object or have no usable id are skipped.
bool ParseDeviceList(const QByteArray& json, QStringList* pIds, QString* pError)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        *pError = QStringLiteral("the server's list of devices is not a JSON list");
        return false;
    }
    QStringList ids;
    for (const QJsonValue& entry : document.array()) {
        QString id;
        if (UsableText(entry.toObject().value(QLatin1String("id")), &id))
            ids.append(id);
    }
    *pIds = std::move(ids);
    return true;
}

// Both keys are written even when their list is empty.
QByteArray WriteSubscriptionChange(const QStringList& add, const QStringList& remove)
{
    QJsonObject object;
    object.insert(QLatin1String("add"), ToArray(add));
    object.insert(QLatin1String("remove"), ToArray(remove));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The device written is the parameter, not the strDevice of the action, so each action goes up
// under the name given here.
QByteArray WriteEpisodeActions(const std::vector<CSyncAction>& actions, const QString& device)
{
    QJsonArray array;
    for (const CSyncAction& action : actions) {
        QJsonObject object;
        object.insert(QLatin1String("podcast"), action.strPodcast);
        object.insert(QLatin1String("episode"), action.strEpisode);
        if (!action.strGuid.isEmpty())
            object.insert(QLatin1String("guid"), action.strGuid);
        if (!device.isEmpty())
            object.insert(QLatin1String("device"), device);
        object.insert(QLatin1String("action"), QLatin1String(SyncActionName(action.nKind)));
        object.insert(QLatin1String("timestamp"), FormatSyncTime(action.tTimestamp));
        // Values that are not known go up as -1, the same mark that WholeNumber returns on
        // reading.
        if (action.nKind == CSyncActionKind::Play) {
            object.insert(QLatin1String("started"), static_cast<qint64>(action.nStarted));
            object.insert(QLatin1String("position"), static_cast<qint64>(action.nPosition));
            object.insert(QLatin1String("total"), static_cast<qint64>(action.nTotal));
        }
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}
