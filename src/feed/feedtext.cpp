// The three normalisations of feed texts: publication dates, HTML descriptions and
// play times. Pure functions; they use no podcast state.
#include "store/podcast.h"

#include <QList>
#include <QStringView>
#include <array>
#include <string_view>

namespace {

struct CMonthName {
    std::u16string_view name;
    int month;
};

constexpr std::array<CMonthName, 14> kMonths{{
    {u"JAN", 1}, {u"FEB", 2}, {u"MAR", 3}, {u"APR", 4}, {u"MAY", 5}, {u"JUN", 6}, {u"JUNE", 6},
    {u"JUL", 7}, {u"JULY", 7}, {u"AUG", 8}, {u"SEP", 9}, {u"OCT", 10}, {u"NOV", 11}, {u"DEC", 12},
}};

QStringView View(std::u16string_view text) { return QStringView(text.data(), static_cast<qsizetype>(text.size())); }

bool IsAscii(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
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
    for (const CMonthName& m : kMonths)
        if (field.size() == static_cast<qsizetype>(m.name.size()) && field.compare(View(m.name), Qt::CaseInsensitive) == 0)
            return m.month;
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
// anything new. So two scans give the same text as nine replacements: one for rows 1-2,
// one for rows 3-9 over its output.
struct CEntity {
    std::u16string_view entity;
    char16_t replacement;
};

constexpr std::array<CEntity, 2> kFirstEntities{{{u"&nbsp;", u' '}, {u"&amp;", u'&'}}};
constexpr std::array<CEntity, 7> kLaterEntities{{
    {u"&quot;", u'"'},
    {u"&lt;", u'<'},
    {u"&gt;", u'>'},
    {u"&lsquo;", u'\''},
    {u"&rsquo;", u'\''},
    {u"&#8217;", u'\''},
    {u"&#8230;", u'\u2026'},
}};

// Appends text to out with every entity of the table replaced, in one left-to-right scan.
template <size_t N>
void AppendDecoded(QString& out, QStringView text, const std::array<CEntity, N>& table)
{
    qsizetype done = 0;
    qsizetype amp = text.indexOf(u'&');
    while (amp >= 0) {
        const QStringView rest = text.sliced(amp);
        const CEntity* match = nullptr;
        for (const CEntity& e : table)
            if (rest.startsWith(View(e.entity))) {
                match = &e;
                break;
            }
        if (match) {
            out += text.sliced(done, amp - done);
            out += QChar(match->replacement);
            done = amp + static_cast<qsizetype>(match->entity.size());
        }
        amp = text.indexOf(u'&', match ? done : amp + 1);
    }
    out += text.sliced(done);
}

void AppendRun(QString& out, QStringView run)
{
    if (!run.contains(u'&')) {
        out += run;
        return;
    }
    QString first;
    first.reserve(run.size());
    AppendDecoded(first, run, kFirstEntities);
    AppendDecoded(out, first, kLaterEntities);
}

char16_t AsciiLower(QChar c)
{
    const char16_t u = c.unicode();
    return u >= u'A' && u <= u'Z' ? static_cast<char16_t>(u + 32) : u;
}

bool ContainsBr(QStringView tag)
{
    for (qsizetype i = 0; i + 1 < tag.size(); ++i)
        if (AsciiLower(tag[i]) == u'b' && AsciiLower(tag[i + 1]) == u'r')
            return true;
    return false;
}

bool TagIs(QStringView tag, std::u16string_view lowerName)
{
    if (tag.size() != static_cast<qsizetype>(lowerName.size()))
        return false;
    for (qsizetype i = 0; i < tag.size(); ++i)
        if (AsciiLower(tag[i]) != lowerName[static_cast<size_t>(i)])
            return false;
    return true;
}

void AppendForTag(QString& out, QStringView tag)
{
    // The tag is lower-cased before it is compared; for an all-ASCII tag that is what
    // the ASCII comparisons below do without a copy.
    QString lowered;
    if (!IsAscii(tag)) {
        lowered = tag.toString().toLower();
        tag = lowered;
    }
    if (ContainsBr(tag))
        out += u"\r\n";
    else if (TagIs(tag, u"p"))
        out += u"\r\n\r\n";
    else if (TagIs(tag, u"ul"))
        out += u"  ";
    else if (TagIs(tag, u"li"))
        out += u"\r\n  - ";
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
    int day = 0;
    int month = 0;
    int year = 0;
    for (QStringView field : QStringView(text).split(u' ')) {
        const int v = DecimalToInt(field.toString());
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
    if (!text.contains(u'<') && !text.contains(u'&') && !text.startsWith(u'>'))
        return text;
    QString out;
    out.reserve(text.size());
    const QStringView all(text);
    const qsizetype n = all.size();
    qsizetype pos = 0;
    while (pos < n) {
        const QChar c = all[pos];
        if (c == u'<') {
            const qsizetype close = all.indexOf(u'>', pos + 1);
            if (close < 0)
                break;
            AppendForTag(out, all.sliced(pos + 1, close - pos - 1));
            pos = close + 1;
        } else if (c == u'>') {
            break; // a ">" right where a run or a tag should start ends the text
        } else {
            qsizetype next = all.indexOf(u'<', pos);
            if (next < 0)
                next = n;
            AppendRun(out, all.sliced(pos, next - pos));
            pos = next;
        }
    }
    out.squeeze();
    return out;
}

QString CPodcast::FormatDuration(QString text)
{
    // Plain seconds ("2865") and minutes past 59 ("75:30") are common in real feeds: the
    // fields are added up and shown as hours, minutes and seconds again.
    const qint64 total = CEpisode::DurationSeconds(text);
    if (total < 0)
        return {};
    return QString::asprintf("%02lld:%02lld:%02lld", total / 3600, total % 3600 / 60, total % 60);
}
