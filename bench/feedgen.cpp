// bench_feedgen [--tiny] ITEMS OUT: writes a realistic podcast feed of ITEMS items to OUT.
// With --tiny each item holds only a title, a date and an enclosure (about 110 bytes): the
// feed with the most items per byte, for measuring what a read holds per item.
//
// Each item has a title with entities, link, guid, an RFC 822 date, an HTML description of
// 1-2 KB (half as CDATA, half escaped, with the entities real feeds carry), a short
// itunes:summary, itunes:duration and itunes:explicit, and an audio enclosure. The content
// is pseudo-random with a fixed seed, so the same arguments give the same file.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

// The words hold none of the characters & < >, so they can stand in XML text unescaped. One begins
// with a multi-byte quotation mark, which Sentence may have to capitalize.
const char* const kWords[] = {
    "podcast", "episode", "interview", "history", "science", "music", "story", "guest", "listener",
    "question", "answer", "world", "city", "river", "mountain", "journey", "season", "news", "sport",
    "politics", "economy", "culture", "Stra\xc3\x9f" "e", "caf\xc3\xa9", "na\xc3\xafve", "\xe2\x80\x9cquoted\xe2\x80\x9d",
    "technology", "future", "past", "today", "tomorrow", "weekend", "conversation", "review",
};
const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Builds the parts of a feed from one random stream. The order of calls decides the content: one
// more Pick in an item changes every item after it.
class CGenerator {
public:
    explicit CGenerator(unsigned seed) : m_rng(seed) {}

    // Gives 0 to n - 1; n must be at least 1.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    const char* Word() { return kWords[Pick(static_cast<int>(std::size(kWords)))]; }

    QByteArray Sentence(int words)
    {
        QByteArray s;
        for (int i = 0; i < words; ++i) {
            if (i)
                s += ' ';
            s += Word();
        }
        // Needs at least one word, since it writes to the first byte; the smallest count passed in
        // is 2. The cast is needed because toupper is undefined for negative values, which bytes
        // above 0x7f are where char is signed.
        s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
        return s;
    }

    // HTML as a feed author writes it, with the entities the cleaner knows and others.
    QByteArray Html(int minBytes)
    {
        // Adds whole fragments until the size is reached, so tags stay balanced and the result may
        // be longer than minBytes by up to one fragment. A size of 0 or less gives an empty text.
        QByteArray html;
        while (html.size() < minBytes) {
            switch (Pick(5)) {
            case 0:
                html += "<p>" + Sentence(12 + Pick(20)) + " &amp; " + Sentence(8) + "&#8230;</p>";
                break;
            case 1:
                html += "<p>We talk about <a href=\"https://example.com/topic/" + QByteArray::number(Pick(9999)) +
                        "?ref=feed&amp;utm=rss\">" + Sentence(3) + "</a>, and &quot;" + Sentence(5) +
                        "&quot; &nbsp;with our guest&#8217;s view.<br/>" + Sentence(10) + "</p>";
                break;
            case 2:
                html += "<ul><li>" + Sentence(6) + "</li><li>" + Sentence(7) + " &lt;live&gt;</li><li>" +
                        Sentence(5) + "</li></ul>";
                break;
            case 3:
                html += "<p><strong>" + Sentence(4) + "</strong> &ndash; " + Sentence(15) + " &copy; 2024</p>";
                break;
            default:
                html += Sentence(20 + Pick(10)) + ".<br />";
            }
        }
        return html;
    }

    // Makes text fit for an XML element. Entities already in it are escaped once more, so &amp;
    // becomes &amp;amp; and the XML parser gives back the HTML as it was, the same as from CDATA.
    // Quotation marks are left alone, so the result is not meant for attribute values.
    static QByteArray Escape(const QByteArray& text)
    {
        QByteArray out;
        // Only a first guess that saves some reallocations; the array still grows when the text
        // has more to escape.
        out.reserve(text.size() * 5 / 4);
        for (char c : text) {
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
            }
        }
        return out;
    }

    QByteArray Date(int index)
    {
        // One episode every few days, going back from the newest.
        const int daysBack = index * 3;
        // Whole years of 365 days: index 200 is 600 days back, which gives 2024 - 1 = 2023.
        const int year = 2024 - daysBack / 365;
        // The day stays within 1 to 28, valid in every month. Hours run from 10 to 21 and minutes
        // from 10 to 59, so both have two digits without padding.
        return QByteArray(kDays[index % 7]) + ", " + QByteArray::number(1 + (daysBack * 7) % 28) + ' ' +
               kMonths[(daysBack / 30) % 12] + ' ' + QByteArray::number(year) + ' ' +
               QByteArray::number(10 + Pick(12)) + ":" + QByteArray::number(10 + Pick(50)) + ":00 +0000";
    }

    // Date still draws from the random stream here. The index in the enclosure's address keeps the
    // items apart, as they have no guid.
    QByteArray TinyItem(int index)
    {
        const QByteArray n = QByteArray::number(index);
        return "<item><title>" + n + "</title><pubDate>" + Date(index) + "</pubDate><enclosure url=\"http://e.x/" + n +
               ".mp3\"/></item>\n";
    }

    QByteArray Item(int index)
    {
        const QByteArray n = QByteArray::number(index);
        // Asks for 900 to 1799 bytes, counted before escaping, which makes the text longer.
        const QByteArray html = Html(900 + Pick(900));
        // Odd items use CDATA and even ones escaped text, so a reader meets both forms in turn.
        // The CDATA form relies on the HTML never containing ]]>, which would end the section
        // early; none of the fragments in Html does.
        const QByteArray description =
            index % 2 ? "<![CDATA[" + html + "]]>" : Escape(html);
        // The index alone makes each guid unique; the random hex number after it only adds length.
        // In the enclosure's address &amp; is needed because a bare & is not allowed in an
        // attribute; the reader sees ?source=rss&id=5 for item 5.
        return "    <item>\n"
               "      <title>Episode " + n + ": " + Sentence(4) + " &amp; " + Sentence(2) + "</title>\n"
               "      <link>https://example.com/episodes/" + n + "</link>\n"
               "      <guid isPermaLink=\"false\">example-show-" + n + "-" + QByteArray::number(Pick(1 << 30), 16) + "</guid>\n"
               "      <pubDate>" + Date(index) + "</pubDate>\n"
               "      <description>" + description + "</description>\n"
               "      <itunes:summary>" + Escape(Sentence(15)) + "</itunes:summary>\n"
               "      <enclosure url=\"https://cdn.example.com/shows/example/episode-" + n +
               ".mp3?source=rss&amp;id=" + n + "\" length=\"" + QByteArray::number(10000000 + Pick(90000000)) +
               "\" type=\"audio/mpeg\"/>\n"
               "      <itunes:duration>" + QByteArray::number(Pick(2)) + ":" + QByteArray::number(10 + Pick(50)) + ":" +
               QByteArray::number(10 + Pick(50)) + "</itunes:duration>\n"
               "      <itunes:explicit>no</itunes:explicit>\n"
               "    </item>\n";
    }

private:
    std::mt19937 m_rng;
};

} // namespace

int main(int argc, char** argv)
{
    // The option counts only as the first of exactly three arguments. Shifting argc and argv past
    // it lets the code below find ITEMS and OUT at the same places in both forms.
    const bool tiny = argc == 4 && std::strcmp(argv[1], "--tiny") == 0;
    if (tiny) {
        --argc;
        ++argv;
    }
    if (argc != 3) {
        std::fputs("usage: bench_feedgen [--tiny] ITEMS OUT\n", stderr);
        return 2;
    }
    const int items = std::atoi(argv[1]);
    QFile out(QString::fromLocal8Bit(argv[2]));
    // The count is tested first, so a negative one ends the program before an existing file is
    // truncated. Text that is not a number becomes 0 and gives a feed without items.
    if (items < 0 || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "bench_feedgen: cannot write %s\n", argv[2]);
        return 1;
    }
    CGenerator gen(12345);
    // The channel description draws from the generator before the first item does, so changing its
    // size changes all items too.
    out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\">\n"
              "  <channel>\n"
              "    <title>The Example Show &amp; Friends</title>\n"
              "    <link>https://example.com/</link>\n"
              "    <description>" + CGenerator::Escape(gen.Html(600)) + "</description>\n"
              "    <itunes:summary>A show made for measuring feed readers.</itunes:summary>\n"
              "    <language>en-us</language>\n"
              "    <pubDate>Mon, 01 Jan 2024 10:00:00 +0000</pubDate>\n");
    // Each item is written as soon as it is built, so the whole feed is never held in memory,
    // however many items are asked for.
    for (int i = 0; i < items; ++i)
        out.write(tiny ? gen.TinyItem(i) : gen.Item(i));
    // Written for 0 items too, so an empty feed is still well-formed XML.
    out.write("  </channel>\n</rss>\n");
    return out.error() == QFile::NoError ? 0 : 1;
}
