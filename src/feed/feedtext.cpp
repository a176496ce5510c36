// The three normalisations of feed texts: publication dates, HTML descriptions and
// play times. Pure functions; they use no podcast state.
#include "store/podcast.h"

#include <QList>
#include <QStringView>
#include <array>

namespace {

struct CMonthName {
    const char16_t* name;
    int month;
};

constexpr std::array<CMonthName, 14> kMonths{{
    {u"JAN", 1}, {u"FEB", 2}, {u"MAR", 3}, {u"APR", 4}, {u"MAY", 5}, {u"JUN", 6}, {u"JUNE", 6},
    {u"JUL", 7}, {u"JULY", 7}, {u"AUG", 8}, {u"SEP", 9}, {u"OCT", 10}, {u"NOV", 11}, {u"DEC", 12},
}};

int MonthFromName(QStringView field)
{
    const QString upper = field.toString().toUpper();
    for (const CMonthName& m : kMonths)
        if (upper == QStringView(m.name))
            return m.month;
    return 0;
}

// Dates past this year are beyond what the local-time conversion is trusted with.
constexpr int kLastYear = 3000;

// The entity table, applied row by row to each text run. The order matters: "&amp;lt;"
// becomes "<" (row 2 makes "&lt;", row 4 decodes it) while "&amp;nbsp;" stays "&nbsp;".
struct CEntity {
    const char16_t* entity;
    const char16_t* replacement;
};

constexpr std::array<CEntity, 9> kEntities{{
    {u"&nbsp;", u" "},
    {u"&amp;", u"&"},
    {u"&quot;", u"\""},
    {u"&lt;", u"<"},
    {u"&gt;", u">"},
    {u"&lsquo;", u"'"},
    {u"&rsquo;", u"'"},
    {u"&#8217;", u"'"},
    {u"&#8230;", u"\u2026"},
}};

void AppendRun(QString& out, QStringView run)
{
    // Every entity starts with "&": a run without one passes unchanged.
    if (!run.contains(u'&')) {
        out += run;
        return;
    }
    QString text = run.toString();
    for (const CEntity& e : kEntities) {
        const QStringView entity(e.entity);
        const QStringView replacement(e.replacement);
        text.replace(entity.data(), entity.size(), replacement.data(), replacement.size());
    }
    out += text;
}

// Tag names are compared after lower-casing; the common all-ASCII tag needs no copy.
bool TagEquals(QStringView tag, QStringView lowerName)
{
    return tag.size() == lowerName.size() && tag.compare(lowerName, Qt::CaseInsensitive) == 0;
}

bool IsAscii(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

void AppendForTag(QString& out, QStringView tag)
{
    QString lowered;
    if (!IsAscii(tag)) {
        lowered = tag.toString().toLower();
        tag = lowered;
    }
    if (tag.contains(u"br", Qt::CaseInsensitive))
        out += u"\r\n";
    else if (TagEquals(tag, u"p"))
        out += u"\r\n\r\n";
    else if (TagEquals(tag, u"ul"))
        out += u"  ";
    else if (TagEquals(tag, u"li"))
        out += u"\r\n  - ";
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
    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1971 || year > kLastYear)
        return 0;
    const CTimeValue t = LocalMidnight(year, month, day);
    return t < 0 ? 0 : t;
}

QString CPodcast::CleanFeedText(QString text)
{
    QString out;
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
    return out;
}

QString CPodcast::FormatDuration(QString text)
{
    if (text.isEmpty())
        return {};
    const QList<QStringView> fields = QStringView(text).split(u':');
    const qsizetype n = fields.size();
    auto field = [&](qsizetype fromRight) { return n > fromRight ? DecimalToInt(fields[n - 1 - fromRight].toString()) : 0; };
    return QString::asprintf("%02d:%02d:%02d", field(2), field(1), field(0));
}
