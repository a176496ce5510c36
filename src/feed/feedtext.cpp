// The three normalisations of feed texts: publication dates, HTML descriptions and
// play times. Pure functions; they use no podcast state.
#include "store/podcast.h"

#include <QList>
#include <QStringDecoder>
#include <QStringView>
#include <QUtf8StringView>
#include <array>
#include <string_view>

namespace {

// The months by their English names. A field names a month when, upper-cased and without a
// trailing ".", it is the first three letters of the name or more of it ("AUG", "AUGUST",
// "SEPT").
constexpr std::array<std::u16string_view, 12> kMonths{
    u"JANUARY", u"FEBRUARY", u"MARCH", u"APRIL", u"MAY", u"JUNE",
    u"JULY", u"AUGUST", u"SEPTEMBER", u"OCTOBER", u"NOVEMBER", u"DECEMBER",
};


char16_t Unit(QChar c) { return c.unicode(); }
char16_t Unit(char c) { return static_cast<unsigned char>(c); }

template <typename View>
bool IsAscii(View text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (Unit(text[i]) >= 0x80)
            return false;
    return true;
}

int MonthFromName(QStringView field)
{
    // Upper-casing an all-ASCII field is a case-insensitive ASCII comparison; other
    // characters go through the full conversion (some of them upper-case to ASCII).
    QString upper;
    if (!IsAscii(field)) {
        upper = field.toString().toUpper();
        field = upper;
    }
    if (field.endsWith(u'.'))
        field.chop(1);
    if (field.size() < 3 || field.size() > 9)
        return 0;
    const auto upperAscii = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    // Most fields that get here are weekdays and zones: the first letter tells most of them.
    const char16_t first = upperAscii(field[0].unicode());
    for (size_t m = 0; m < kMonths.size(); ++m) {
        const std::u16string_view name = kMonths[m];
        if (name[0] != first || static_cast<size_t>(field.size()) > name.size())
            continue;
        qsizetype i = 1;
        while (i < field.size() && upperAscii(field[i].unicode()) == name[static_cast<size_t>(i)])
            ++i;
        if (i == field.size())
            return static_cast<int>(m) + 1;
    }
    return 0;
}

// Dates past this year are beyond what the local-time conversion is trusted with.
constexpr int kLastYear = 3000;

// The entity table runs row by row over each text run, each row replacing every
// occurrence before the next one runs: "&amp;lt;" becomes "<" (row 2 makes "&lt;", row 4
// decodes it) while "&amp;nbsp;" stays "&nbsp;" (row 1 had already run).
//
// Rows 1 and 2 cannot interact with each other (two entities never overlap: each holds one
// "&", at its start), and rows 3 to 9 produce no "&" and overlap neither each other nor
// anything new; the "&" that row 2 makes is followed by the text that followed "&amp;",
// since none of the later entities holds a "&" after its first character. So one
// left-to-right scan gives the same text as nine replacements: "&nbsp;" is a space,
// "&amp;" directly followed by the rest of a later entity is that entity's replacement,
// any other "&amp;" is "&", and a later entity is its replacement.
//
// The clean-up runs over UTF-16 (QStringView) or UTF-8 (QUtf8StringView) alike: everything
// it looks for is ASCII, which UTF-8 never holds inside a multi-byte character, and the
// UTF-8 text is decoded only where it is appended to the output.
struct CEntity {
    std::string_view entity;
    char16_t replacement;
};

constexpr CEntity kNbsp{"&nbsp;", u' '};
constexpr CEntity kAmp{"&amp;", u'&'};
constexpr std::array<CEntity, 7> kLaterEntities{{
    {"&quot;", u'"'},
    {"&lt;", u'<'},
    {"&gt;", u'>'},
    {"&lsquo;", u'\''},
    {"&rsquo;", u'\''},
    {"&#8217;", u'\''},
    {"&#8230;", u'\u2026'},
}};

bool StartsWith(QStringView text, std::string_view ascii)
{
    return text.startsWith(QLatin1StringView(ascii.data(), static_cast<qsizetype>(ascii.size())));
}
bool StartsWith(QUtf8StringView text, std::string_view ascii)
{
    return std::string_view(text.data(), static_cast<size_t>(text.size())).starts_with(ascii);
}

qsizetype IndexOf(QStringView text, char c, qsizetype from) { return text.indexOf(QLatin1Char(c), from); }
qsizetype IndexOf(QUtf8StringView text, char c, qsizetype from)
{
    const std::string_view bytes(text.data(), static_cast<size_t>(text.size()));
    const size_t at = bytes.find(c, static_cast<size_t>(from));
    return at == std::string_view::npos ? -1 : static_cast<qsizetype>(at);
}

void Append(QString& out, QStringView text) { out += text; }
void Append(QString& out, QUtf8StringView text)
{
    // Decoded straight into the output: UTF-16 never takes more units than UTF-8 bytes.
    const qsizetype size = out.size();
    out.resize(size + text.size());
    // Stateless: a broken sequence at the end of a run becomes a replacement character, as
    // it would in a conversion of the whole text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QChar* end = decoder.appendToBuffer(out.data() + size, QByteArrayView(text.data(), text.size()));
    out.truncate(end - out.constData());
}

// The later entity that text starts with (without its "&" when that was written as
// "&amp;"); null when none.
template <typename View>
const CEntity* LaterEntityAt(View text, bool afterAmp)
{
    for (const CEntity& e : kLaterEntities)
        if (StartsWith(text, afterAmp ? e.entity.substr(1) : e.entity))
            return &e;
    return nullptr;
}

// Appends a text run to out with the entity table applied.
template <typename View>
void AppendRun(QString& out, View run)
{
    qsizetype done = 0;
    qsizetype amp = IndexOf(run, '&', 0);
    while (amp >= 0) {
        const View rest = run.sliced(amp);
        CEntity match{};
        qsizetype length = 0;
        if (StartsWith(rest, kNbsp.entity)) {
            match = kNbsp;
        } else if (StartsWith(rest, kAmp.entity)) {
            match = kAmp;
            length = static_cast<qsizetype>(kAmp.entity.size());
            if (const CEntity* later = LaterEntityAt(rest.sliced(length), true)) {
                match.replacement = later->replacement;
                length += static_cast<qsizetype>(later->entity.size()) - 1;
            }
        } else if (const CEntity* later = LaterEntityAt(rest, false)) {
            match = *later;
        } else {
            amp = IndexOf(run, '&', amp + 1);
            continue;
        }
        if (length == 0)
            length = static_cast<qsizetype>(match.entity.size());
        Append(out, run.sliced(done, amp - done));
        out += QChar(match.replacement);
        done = amp + length;
        amp = IndexOf(run, '&', done);
    }
    Append(out, run.sliced(done));
}

char16_t AsciiLower(char16_t u) { return u >= u'A' && u <= u'Z' ? static_cast<char16_t>(u + 32) : u; }
template <typename View>
bool ContainsBr(View tag)
{
    for (qsizetype i = 0; i + 1 < tag.size(); ++i)
        if (AsciiLower(Unit(tag[i])) == u'b' && AsciiLower(Unit(tag[i + 1])) == u'r')
            return true;
    return false;
}

template <typename View>
bool TagIs(View tag, std::u16string_view lowerName)
{
    if (tag.size() != static_cast<qsizetype>(lowerName.size()))
        return false;
    for (qsizetype i = 0; i < tag.size(); ++i)
        if (AsciiLower(Unit(tag[i])) != lowerName[static_cast<size_t>(i)])
            return false;
    return true;
}

// An all-ASCII tag, compared without a copy: ASCII comparisons are what lower-casing it
// first would give.
template <typename View>
void AppendForAsciiTag(QString& out, View tag)
{
    if (ContainsBr(tag))
        out += u"\r\n";
    else if (TagIs(tag, u"p"))
        out += u"\r\n\r\n";
    else if (TagIs(tag, u"ul"))
        out += u"  ";
    else if (TagIs(tag, u"li"))
        out += u"\r\n  - ";
}

// The tag is lower-cased before it is compared.
template <typename View>
void AppendForTag(QString& out, View tag)
{
    if (IsAscii(tag)) {
        AppendForAsciiTag(out, tag);
        return;
    }
    QString lowered;
    Append(lowered, tag);
    lowered = std::move(lowered).toLower();
    AppendForAsciiTag(out, QStringView(lowered));
}

// Texts are cleaned into one buffer per thread, which keeps its room from text to text, and
// copied out at their final length: one exact allocation per text, where growing or
// reserving the result itself cost a large allocation and a reallocation for each, and
// grew the fetch thread's heap in small steps.
template <typename View>
QString CleanText(View all)
{
    thread_local QString out;
    // Kept for the next text up to this many characters; room for a larger one is given back.
    constexpr qsizetype kKeptRoom = 4 * 1024 * 1024;
    struct CRelease {
        ~CRelease()
        {
            if (out.capacity() > kKeptRoom)
                out = QString();
        }
    } release;
    out.resize(0);
    // A tag's replacement may be longer than the tag ("<li>" gives six characters), by half
    // at most; the rest is never longer than its input.
    out.reserve(all.size() + all.size() / 2);
    const qsizetype n = all.size();
    qsizetype pos = 0;
    while (pos < n) {
        const char16_t c = Unit(all[pos]);
        if (c == u'<') {
            const qsizetype close = IndexOf(all, '>', pos + 1);
            if (close < 0)
                break;
            AppendForTag(out, all.sliced(pos + 1, close - pos - 1));
            pos = close + 1;
        } else if (c == u'>') {
            break; // a ">" right where a run or a tag should start ends the text
        } else {
            qsizetype next = IndexOf(all, '<', pos);
            if (next < 0)
                next = n;
            AppendRun(out, all.sliced(pos, next - pos));
            pos = next;
        }
    }
    return QString(out.constData(), out.size());
}

template <typename View>
bool IsPlainText(View text)
{
    return IndexOf(text, '<', 0) < 0 && IndexOf(text, '&', 0) < 0 && (text.isEmpty() || Unit(text[0]) != u'>');
}

// Local midnight at the start of a calendar day; 0 for a day that is out of range.
CTimeValue MidnightOf(int year, int month, int day)
{
    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1971 || year > kLastYear)
        return 0;
    const CTimeValue t = LocalMidnight(year, month, day);
    return t < 0 ? 0 : t;
}

// A field of exactly `digits` ASCII digits at the start of text; -1 otherwise.
int FixedDigits(QStringView text, qsizetype digits)
{
    if (text.size() < digits)
        return -1;
    int value = 0;
    for (qsizetype i = 0; i < digits; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

CTimeValue CPodcast::ParseFeedDate(QString text)
{
    // An ISO 8601 date ("2024-05-10T18:30:02Z", "2024-05-10") reads as an Atom date. An RSS
    // date never has a "-" after four characters.
    const QStringView leading = QStringView(text).trimmed();
    if (leading.size() >= 10 && leading[4] == u'-')
        return ParseAtomDate(text);
    int day = 0;
    int month = 0;
    int year = 0;
    // Fields are separated by blanks and by commas, so that "Mon,06 Jan 2025" has its day
    // in a field of its own.
    const QStringView all(text);
    qsizetype start = 0;
    while (start <= all.size()) {
        qsizetype end = start;
        while (end < all.size() && all[end] != u' ' && all[end] != u',')
            ++end;
        const QStringView field = all.sliced(start, end - start);
        start = end + 1;
        if (field.isEmpty())
            continue;
        // A field that starts with a letter (a weekday, a month, a zone) is no number.
        const char16_t first = field[0].unicode();
        const bool letter = (first >= u'a' && first <= u'z') || (first >= u'A' && first <= u'Z');
        const int v = letter ? 0 : DecimalToInt(field);
        if (v <= 0) {
            if (int m = MonthFromName(field))
                month = m;
        } else if (v >= 32) {
            // Two- and three-digit years count from 2000.
            year = field.size() >= 4 ? v : v + 2000;
        } else {
            day = v;
        }
        if (day > 0 && month > 0 && year > 0)
            break;
    }
    return MidnightOf(year, month, day);
}

CTimeValue CPodcast::ParseAtomDate(QString text)
{
    // "2024-05-10T18:30:02Z": the calendar date leads; the clock time and zone are ignored,
    // as in an RSS date.
    const QStringView date = QStringView(text).trimmed();
    if (date.size() < 10 || date[4] != u'-' || date[7] != u'-')
        return 0;
    const int year = FixedDigits(date, 4);
    const int month = FixedDigits(date.sliced(5), 2);
    const int day = FixedDigits(date.sliced(8), 2);
    if (year < 0 || month < 0 || day < 0)
        return 0;
    return MidnightOf(year, month, day);
}

QString CPodcast::CleanFeedText(QString text)
{
    // Plain text is one run without entities: it comes back unchanged, sharing its data.
    if (IsPlainText(QStringView(text)))
        return text;
    return CleanText(QStringView(text));
}

QString CPodcast::CleanFeedText(QUtf8StringView text)
{
    if (IsPlainText(text)) {
        QString out;
        Append(out, text);
        return out;
    }
    return CleanText(text);
}

QString CPodcast::FormatDuration(QString text)
{
    // Plain seconds ("2865") and minutes past 59 ("75:30") are common in real feeds: the
    // fields are added up and shown as hours, minutes and seconds again.
    const qint64 total = CEpisode::DurationSeconds(text);
    if (total < 0)
        return {};
    // "%02lld:%02lld:%02lld", written directly: every item of a feed has one.
    const auto twoDigits = [](qint64 value) {
        return value < 10 ? QString(u'0') + QString::number(value) : QString::number(value);
    };
    return twoDigits(total / 3600) + u':' + twoDigits(total % 3600 / 60) + u':' + twoDigits(total % 60);
}
