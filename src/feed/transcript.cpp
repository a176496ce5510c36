#include "feed/transcript.h"

#include "feed/chapters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>

namespace {

QString DecodeUtf8(QByteArrayView data)
{
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    QString text = QString::fromUtf8(data);
    text.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

bool IsAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The character references a cue or a paragraph holds: the named ones that subtitle and
// transcript writers use, and numeric ones. An unknown or broken reference stays as it is.
QString DecodeEntities(QStringView text)
{
    struct CNamed {
        QLatin1StringView name;
        QStringView replacement;
    };
    static constexpr CNamed kNamed[] = {
        {QLatin1StringView("amp"), u"&"},  {QLatin1StringView("lt"), u"<"},   {QLatin1StringView("gt"), u">"},
        {QLatin1StringView("quot"), u"\""}, {QLatin1StringView("apos"), u"'"}, {QLatin1StringView("nbsp"), u" "},
        {QLatin1StringView("lrm"), u""},   {QLatin1StringView("rlm"), u""},
    };
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype amp = text.indexOf(u'&', pos);
        if (amp < 0) {
            out += text.sliced(pos);
            break;
        }
        out += text.sliced(pos, amp - pos);
        const qsizetype semi = text.indexOf(u';', amp + 1);
        // References are short; a far ";" belongs to something else.
        const QStringView name = semi > amp && semi - amp <= 10 ? text.sliced(amp + 1, semi - amp - 1) : QStringView();
        bool done = false;
        if (name.size() > 1 && name.front() == u'#') {
            bool ok = false;
            const bool hex = name[1] == u'x' || name[1] == u'X';
            const uint code = name.sliced(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF) && code != 0xFFFE &&
                code != 0xFFFF) {
                const char32_t c = code;
                out += QString::fromUcs4(&c, 1);
                done = true;
            }
        } else {
            for (const CNamed& named : kNamed)
                if (name == named.name) {
                    out += named.replacement;
                    done = true;
                    break;
                }
        }
        if (done) {
            pos = semi + 1;
        } else {
            out += u'&';
            pos = amp + 1;
        }
    }
    return out;
}

// The text of a subtitle cue: tags removed (styling, timestamps, classes), the speaker of
// the first voice tag ("<v Name>", "<v.loud Name>") taken out, references decoded.
QString CueText(QStringView text, QString& speaker)
{
    QString out;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(u'<', pos);
        if (open < 0) {
            out += text.sliced(pos);
            break;
        }
        out += text.sliced(pos, open - pos);
        const qsizetype close = text.indexOf(u'>', open + 1);
        if (close < 0)
            break; // a tag that never ends hides the rest
        const QStringView tag = text.sliced(open + 1, close - open - 1);
        if (speaker.isEmpty() && tag.size() > 1 && tag.front() == u'v' && (tag[1] == u' ' || tag[1] == u'.' || tag[1] == u'\t')) {
            const qsizetype space = tag.indexOf(u' ');
            if (space > 0)
                speaker = DecodeEntities(tag.sliced(space + 1).trimmed());
        }
        pos = close + 1;
    }
    return DecodeEntities(out);
}

// A cue time of WebVTT ("01:02.500", "01:02:03.500") or SubRip ("01:02:03,500").
qint64 CueTime(QStringView text)
{
    QString time = text.trimmed().toString();
    time.replace(u',', u'.');
    return ParseNormalPlayTime(time);
}

// WebVTT and SubRip: blocks apart by blank lines; a cue block has its timing line first or
// after one identifier line (a cue id, an SRT number). Blocks without a timing line (the
// WEBVTT header, NOTE, STYLE and REGION blocks) are skipped.
QList<CTranscriptCue> ParseCueBlocks(const QString& text)
{
    QList<CTranscriptCue> cues;
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    qsizetype i = 0;
    while (i < lines.size() && cues.size() < kMaxTranscriptCues) {
        while (i < lines.size() && lines[i].trimmed().isEmpty())
            ++i;
        const qsizetype first = i;
        while (i < lines.size() && !lines[i].trimmed().isEmpty())
            ++i;
        qsizetype timing = -1;
        for (qsizetype t = first; t < std::min(i, first + 2); ++t)
            if (lines[t].contains(QLatin1StringView("-->"))) {
                timing = t;
                break;
            }
        if (timing < 0)
            continue;
        const QStringView line = lines[timing];
        const qsizetype arrow = line.indexOf(QLatin1StringView("-->"));
        // After the end time come the cue settings ("align:start position:10%").
        const QStringView rest = line.sliced(arrow + 3).trimmed();
        const qsizetype space = rest.indexOf(u' ');
        CTranscriptCue cue;
        cue.nStartMs = CueTime(line.first(arrow));
        cue.nEndMs = CueTime(space < 0 ? rest : rest.first(space));
        if (cue.nStartMs < 0)
            continue;
        QStringList textLines;
        for (qsizetype t = timing + 1; t < i; ++t)
            textLines.append(CueText(lines[t], cue.strSpeaker).trimmed());
        cue.strText = textLines.join(u'\n');
        cues.append(std::move(cue));
    }
    return cues;
}

// A segment continues the cue before: the same speaker, a start (both timed, in order),
// the cue not at a sentence's end and not long already.
bool JoinsCue(const CTranscriptCue& last, const CTranscriptCue& next)
{
    constexpr qsizetype kLineLength = 200;
    static const QString kSentenceEnds = QStringLiteral(".!?\u2026\u3002\uFF01\uFF1F");
    return last.strSpeaker == next.strSpeaker && last.nStartMs >= 0 && next.nStartMs >= last.nStartMs &&
           last.strText.size() + next.strText.size() < kLineLength && !kSentenceEnds.contains(last.strText.back());
}

QList<CTranscriptCue> ParseJsonSegments(QByteArrayView data)
{
    QList<CTranscriptCue> cues;
    const QJsonArray segments = QJsonDocument::fromJson(data.toByteArray()).object().value(QLatin1StringView("segments")).toArray();
    for (const QJsonValue& item : segments) {
        if (cues.size() >= kMaxTranscriptCues)
            break;
        const QJsonObject segment = item.toObject();
        CTranscriptCue cue;
        cue.nStartMs = JsonTimeToMs(segment.value(QLatin1StringView("startTime")));
        cue.nEndMs = JsonTimeToMs(segment.value(QLatin1StringView("endTime")));
        cue.strSpeaker = segment.value(QLatin1StringView("speaker")).toString();
        cue.strText = segment.value(QLatin1StringView("body")).toString().trimmed();
        if (cue.strText.isEmpty())
            continue;
        // Generators often give a segment a word: words of one speaker join the cue before
        // until a sentence ends, so that the listener reads lines, not single words.
        if (!cues.isEmpty() && JoinsCue(cues.back(), cue)) {
            CTranscriptCue& last = cues.back();
            last.strText += u' ' + cue.strText;
            last.nEndMs = cue.nEndMs;
            continue;
        }
        cues.append(std::move(cue));
    }
    return cues;
}

// HTML: the text of the body, a cue a paragraph (p, div, li, br, headings and table rows
// end one). A <cite> names the speaker of what follows ("Name:"), a <time> the start of
// the next paragraph; scripts, styles and the head are not text.
class CHtmlTranscriptReader {
public:
    QList<CTranscriptCue> Read(QStringView html)
    {
        qsizetype pos = 0;
        while (pos < html.size() && m_cues.size() < kMaxTranscriptCues) {
            const qsizetype open = html.indexOf(u'<', pos);
            AddText(html.sliced(pos, (open < 0 ? html.size() : open) - pos));
            if (open < 0)
                break;
            if (html.sliced(open).startsWith(QLatin1StringView("<!--"))) {
                const qsizetype end = html.indexOf(QLatin1StringView("-->"), open + 4);
                pos = end < 0 ? html.size() : end + 3;
                continue;
            }
            const qsizetype close = html.indexOf(u'>', open + 1);
            if (close < 0)
                break;
            pos = close + 1;
            const QStringView tag = html.sliced(open + 1, close - open - 1);
            const bool closing = tag.startsWith(u'/');
            qsizetype nameEnd = closing ? 1 : 0;
            while (nameEnd < tag.size() && (IsAsciiLetter(tag[nameEnd]) || (nameEnd > 0 && tag[nameEnd].isDigit())))
                ++nameEnd;
            const QString name = tag.sliced(closing ? 1 : 0, nameEnd - (closing ? 1 : 0)).toString().toLower();
            if (!closing && (name == u"script" || name == u"style" || name == u"head" || name == u"title")) {
                const qsizetype end = html.indexOf(QStringLiteral("</") + name, pos, Qt::CaseInsensitive);
                pos = end < 0 ? html.size() : end;
            } else if (name == u"cite" || name == u"time") {
                if (!closing) {
                    EndParagraph();
                    m_pCapture = name == u"cite" ? &m_strCite : &m_strTime;
                    m_pCapture->clear();
                } else if (m_pCapture) {
                    EndCapture();
                }
            } else if (IsBlock(name)) {
                EndParagraph();
            }
        }
        if (m_pCapture)
            EndCapture();
        EndParagraph();
        return std::move(m_cues);
    }

private:
    static bool IsBlock(const QString& name)
    {
        static const QStringList kBlocks{"p", "div", "br", "li", "tr", "h1", "h2", "h3", "h4", "h5", "h6", "body", "section", "article", "blockquote"};
        return kBlocks.contains(name);
    }

    void AddText(QStringView run)
    {
        if (run.isEmpty())
            return;
        QString& to = m_pCapture ? *m_pCapture : m_strText;
        if (to.size() < kMaxCueText)
            to += DecodeEntities(run);
    }

    void EndCapture()
    {
        if (m_pCapture == &m_strCite) {
            QString speaker = m_strCite.simplified();
            if (speaker.endsWith(u':'))
                speaker.chop(1);
            m_strSpeaker = speaker.trimmed();
        } else {
            m_nStartMs = ParseNormalPlayTime(m_strTime.simplified());
        }
        m_pCapture = nullptr;
    }

    void EndParagraph()
    {
        const QString text = m_strText.simplified();
        m_strText.clear();
        if (text.isEmpty())
            return;
        m_cues.append({m_nStartMs, -1, m_strSpeaker, text});
        m_nStartMs = -1;
    }

    QList<CTranscriptCue> m_cues;
    QString m_strText;
    QString m_strCite;
    QString m_strTime;
    QString* m_pCapture = nullptr; // the text of an open <cite> or <time> goes there
    QString m_strSpeaker;
    qint64 m_nStartMs = -1;
};

// Plain text: a cue a paragraph (paragraphs apart by blank lines).
QList<CTranscriptCue> ParsePlainText(const QString& text)
{
    QList<CTranscriptCue> cues;
    QStringList paragraph;
    const auto end = [&] {
        if (!paragraph.isEmpty())
            cues.append({-1, -1, {}, paragraph.join(u'\n')});
        paragraph.clear();
    };
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (cues.size() >= kMaxTranscriptCues)
            break;
        if (line.trimmed().isEmpty())
            end();
        else
            paragraph.append(line.trimmed().toString());
    }
    end();
    return cues;
}

// Whatever the format: texts cleaned and cut, empty cues dropped, an end before its start
// forgotten, and a transcript whose every cue has a start put in the order of the starts.
CTranscript Finish(QList<CTranscriptCue> cues)
{
    CTranscript transcript;
    bool timed = true;
    for (CTranscriptCue& cue : cues) {
        for (QChar& c : cue.strText)
            if (c.category() == QChar::Other_Control && c != u'\n')
                c = u' ';
        cue.strText = cue.strText.trimmed();
        if (cue.strText.size() > kMaxCueText) {
            cue.strText.truncate(kMaxCueText);
            if (cue.strText.back().isHighSurrogate())
                cue.strText.chop(1);
        }
        cue.strSpeaker = cue.strSpeaker.simplified().left(200);
        if (cue.strText.isEmpty())
            continue;
        if (cue.nEndMs < cue.nStartMs)
            cue.nEndMs = -1;
        timed = timed && cue.nStartMs >= 0;
        transcript.arrCues.append(std::move(cue));
        if (transcript.arrCues.size() >= kMaxTranscriptCues)
            break;
    }
    transcript.bTimed = timed && !transcript.arrCues.isEmpty();
    if (transcript.bTimed)
        std::stable_sort(transcript.arrCues.begin(), transcript.arrCues.end(),
                         [](const CTranscriptCue& a, const CTranscriptCue& b) { return a.nStartMs < b.nStartMs; });
    return transcript;
}

} // namespace

CTranscriptFormat TranscriptFormatOfType(QStringView type)
{
    const qsizetype semi = type.indexOf(u';');
    const QString mime = (semi < 0 ? type : type.first(semi)).trimmed().toString().toLower();
    if (mime == u"text/vtt")
        return CTranscriptFormat::Vtt;
    if (mime == u"application/x-subrip" || mime == u"application/srt" || mime == u"text/srt")
        return CTranscriptFormat::Srt;
    if (mime == u"application/json")
        return CTranscriptFormat::Json;
    if (mime == u"text/html")
        return CTranscriptFormat::Html;
    if (mime == u"text/plain")
        return CTranscriptFormat::Text;
    return CTranscriptFormat::Unknown;
}

CTranscriptFormat SniffTranscriptFormat(QByteArrayView data)
{
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    const QByteArrayView head = data.first(std::min<qsizetype>(data.size(), 1024)).trimmed();
    if (head.startsWith("WEBVTT"))
        return CTranscriptFormat::Vtt;
    if (head.startsWith('{'))
        return CTranscriptFormat::Json;
    if (head.startsWith('<'))
        return CTranscriptFormat::Html;
    if (head.contains("-->"))
        return CTranscriptFormat::Srt;
    return CTranscriptFormat::Text;
}

CTranscript ParseTranscriptAs(QByteArrayView data, CTranscriptFormat format)
{
    switch (format) {
    case CTranscriptFormat::Vtt:
    case CTranscriptFormat::Srt:
        return Finish(ParseCueBlocks(DecodeUtf8(data)));
    case CTranscriptFormat::Json:
        return Finish(ParseJsonSegments(data));
    case CTranscriptFormat::Html:
        return Finish(CHtmlTranscriptReader().Read(DecodeUtf8(data)));
    case CTranscriptFormat::Text:
        return Finish(ParsePlainText(DecodeUtf8(data)));
    case CTranscriptFormat::Unknown:
        break;
    }
    return {};
}

CTranscript ParseTranscript(QByteArrayView data, QStringView type)
{
    const CTranscriptFormat declared = TranscriptFormatOfType(type);
    const CTranscriptFormat sniffed = SniffTranscriptFormat(data);
    if (declared == CTranscriptFormat::Unknown || declared == sniffed)
        return ParseTranscriptAs(data, sniffed);
    // Servers mislabel transcripts (subtitles as text/html or text/plain): a document that
    // gives no timed transcript as what its type says is read as what it looks like when
    // that gives one, or when the type gave nothing.
    CTranscript transcript = ParseTranscriptAs(data, declared);
    if (transcript.bTimed)
        return transcript;
    CTranscript looks = ParseTranscriptAs(data, sniffed);
    return looks.bTimed || transcript.arrCues.isEmpty() ? looks : transcript;
}
