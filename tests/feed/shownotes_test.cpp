// The notes sanitizer against what feeds write, friendly and hostile, and the rule that
// decides which notes an episode keeps.
#include "feed/shownotes.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One row of the sanitizer table. The output for html must equal expected character for character,
// and name tells a failing row apart in the trace.
struct NotesCase {
    const char* name;
    QString html;
    QString expected;
};

} // namespace

TEST(ShowNotes, SanitizerKeepsTheAllowedMarkupOnly)
{
    // The expected side is the sanitizer's own spelling of the markup, not the feed's: attributes
    // come out in double quotes, <hr/> and <br/> lose the slash, and references become characters
    // unless they must stay escaped. So &eacute; turns into é and &quot; in text into a plain
    // quote, while &amp; and &lt; remain. A new row has to be written in this form even where its
    // input is harmless.
    const NotesCase cases[] = {
        {"formatting kept", u"<p>A <b>bold</b>, <strong>strong</strong>, <i>i</i>, <em>em</em> and <u>u</u> word.</p>"_s,
         u"<p>A <b>bold</b>, <strong>strong</strong>, <i>i</i>, <em>em</em> and <u>u</u> word.</p>"_s},
        {"lists, quotes, headings, code",
         u"<h2>Topics</h2><ul><li>one</li><li>two</li></ul><ol><li>x</li></ol><blockquote>q</blockquote>"
         u"<pre>a  b\n c</pre><code>x&lt;y</code><hr/>end<br/>next"_s,
         u"<h2>Topics</h2><ul><li>one</li><li>two</li></ul><ol><li>x</li></ol><blockquote>q</blockquote>"
         u"<pre>a  b\n c</pre><code>x&lt;y</code><hr>end<br>next"_s},
        {"scripts and styles dropped with their content",
         u"<p>before<script>alert(1)</script><style>p{color:red}</style>after</p>"_s, u"<p>beforeafter</p>"_s},
        {"frames, objects and forms dropped",
         u"<iframe src='https://evil.example/'>x</iframe><object data='a.swf'>o</object><embed src='a'>"
         u"<form action='https://evil.example/'><input name='q'><button>Go</button>form text</form>ok"_s,
         u"ok"_s},
        {"event handlers and styles dropped, the element kept",
         u"<p onclick=\"alert(1)\" style=\"position:fixed\" class=\"c\">t</p><b onmouseover='x()'>b</b>"_s,
         u"<p>t</p><b>b</b>"_s},
        {"links keep http, https and mailto",
         u"<a href=\"https://a.example/x?y=1&amp;z=2\" target=\"_blank\" rel=\"nofollow\">one</a> "
         u"<a href='http://b.example/'>two</a> <a href='mailto:host@c.example'>mail</a>"_s,
         u"<a href=\"https://a.example/x?y=1&amp;z=2\">one</a> <a href=\"http://b.example/\">two</a> "
         u"<a href=\"mailto:host@c.example\">mail</a>"_s},
        {"other links lose the link and keep their text",
         u"<a href=\"javascript:alert(1)\">js</a> <a href=\" JaVaScRiPt:alert(1)\">js2</a> "
         u"<a href=\"java&#x09;script:alert(1)\">js3</a> <a href=\"data:text/html,<b>x</b>\">data</a> "
         u"<a href=\"/relative\">rel</a> <a href=\"file:///etc/passwd\">file</a> <a href=\"https:///nohost\">nohost</a> <a>none</a>"_s,
         u"js js2 js3 data rel file nohost none"_s},
        {"a link inside a link is text", u"<p><a href='https://a.example/'>out <b><a href='https://b.example/'>in</a></b></a></p>"_s,
         u"<p><a href=\"https://a.example/\">out <b>in</b></a></p>"_s},
        {"images as placeholders with their remote address",
         u"<p><img src=\"https://img.example/a.png\" width=\"1\" onerror=\"x()\" alt=\"A\"><img src=\"data:image/png;base64,AAAA\">"
         u"<img src=\"http://img.example/b.jpg\"><img></p>"_s,
         u"<p><img src=\"https://img.example/a.png\"><img src=\"http://img.example/b.jpg\"></p>"_s},
        {"unknown elements unwrapped, blocks keep their lines",
         u"<div><span style='x'>one</span></div><div>two</div><font color=red>three</font><section>four</section>"_s,
         u"one<br>two<br>three<br>four<br>"_s},
        {"tables as rows of text",
         u"<table><tr><th>Time</th><th>Topic</th></tr><tr><td>0:00</td><td>Intro</td></tr></table>"_s,
         u"Time Topic <br>0:00 Intro <br>"_s},
        {"unclosed tags closed", u"<p>one<p>two <b>bold <i>both"_s, u"<p>one</p><p>two <b>bold <i>both</i></b></p>"_s},
        {"entities and non-ASCII text kept and escaped",
         u"<p>Tom &amp; Jerry &lt;3 &quot;q&quot; &eacute;t&eacute; &#8364; &nbsp;— ü 東京 🎧 <b>&lt;script&gt;</b></p>"_s,
         u"<p>Tom &amp; Jerry &lt;3 \"q\" été € \u00a0— ü 東京 🎧 <b>&lt;script&gt;</b></p>"_s},
        {"comments, processing instructions and a document around it dropped",
         u"<!DOCTYPE html><html><head><title>T</title><meta charset='utf-8'><link rel=stylesheet href='x'></head>"
         u"<body><!-- hidden --><?php echo 1 ?><p>body</p></body></html>"_s,
         u"<p>body</p>"_s},
        // Text before any element is a paragraph of its own, as libxml2 reads HTML.
        {"plain text stays text", u"Just words & more"_s, u"<p>Just words &amp; more</p>"_s},
        {"nothing", u"  \n "_s, QString()},
    };
    for (const NotesCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sides are compared as UTF-8 std::string, which gtest prints as readable text. A
        // null and an empty QString are equal here, so the last row only demands that nothing is
        // written.
        EXPECT_EQ(SanitizeShowNotes(c.html).strHtml.toStdString(), c.expected.toStdString());
    }
}

TEST(ShowNotes, PicturesAreListedOnceInDocumentOrder)
{
    // The repeated 2.png stands first and last, outside the paragraph, and 1.jpg inside it. The
    // expected order, 2 before 1, therefore rules out sorting by address as well as listing by
    // last occurrence. The javascript: source must not be listed at all.
    const CShowNotes notes = SanitizeShowNotes(
        u"<img src='https://i.example/2.png'><p><img src='http://i.example/1.jpg'></p><img src='https://i.example/2.png'>"
        u"<img src='javascript:x'>"_s);
    EXPECT_EQ(notes.arrImages, QStringList({u"https://i.example/2.png"_s, u"http://i.example/1.jpg"_s}));
}

TEST(ShowNotes, DepthAndSizeAreBounded)
{
    // Nesting beyond the bound: the tags beyond it go, the text stays.
    const auto nested = [](int depth) {
        // Opens two elements per level and closes none, so a depth of 100 leaves 200 elements open
        // around the word at the end.
        QString html;
        for (int i = 0; i < depth; ++i)
            html += u"<b><div>"_s;
        return html + u"deep"_s;
    };
    const CShowNotes deep = SanitizeShowNotes(nested(100));
    EXPECT_TRUE(deep.strHtml.contains(u"deep"_s));
    // The divs are unwrapped and write no tag. Since exactly kMaxShowNotesDepth <b> tags must
    // remain of the 100, the divs between them may not use up the bound either.
    EXPECT_EQ(deep.strHtml.count(u"<b>"_s), kMaxShowNotesDepth);
    // The input has no closing tag, so each </b> counted here was supplied while writing. Equal
    // counts show that a dropped opening tag gets no closing one.
    EXPECT_EQ(deep.strHtml.count(u"</b>"_s), kMaxShowNotesDepth);
    // A depth bomb: libxml2 stops reading at its own depth limit; what was read is written,
    // with its tags bounded and balanced.
    const CShowNotes bomb = SanitizeShowNotes(nested(100000));
    // The word at the end is not looked for this time: it stands behind 200000 opening tags, past
    // the point where the parser gives up.
    EXPECT_EQ(bomb.strHtml.count(u"<b>"_s), kMaxShowNotesDepth);
    EXPECT_EQ(bomb.strHtml.count(u"</b>"_s), kMaxShowNotesDepth);

    // A megabyte of notes is read to the end of the bound, and no further.
    QString big;
    // The extra 1000 characters make sure that both calls of first() below stay within the string,
    // which QString::first requires, and that the full text is longer than the bound.
    while (big.size() < kMaxShowNotesChars + 1000)
        big += u"<p>paragraph <b>bold</b></p>"_s;
    // This input is 1000 characters under the bound, so nothing may be lost. The expected number
    // is counted on the same prefix, because the cut can fall anywhere inside a 28-character
    // paragraph.
    const QString all = SanitizeShowNotes(big.first(kMaxShowNotesChars - 1000)).strHtml;
    EXPECT_EQ(all.count(u"<p>"_s), big.first(kMaxShowNotesChars - 1000).count(u"<p>"_s));
    const QString cut = SanitizeShowNotes(big).strHtml;
    // The whole text must give as many paragraphs as its first kMaxShowNotesChars characters hold,
    // so the bound applies to the input and not to the sanitized output.
    EXPECT_EQ(cut.count(u"<p>"_s), big.first(kMaxShowNotesChars).count(u"<p>"_s));
}

TEST(ShowNotes, AnEpisodeKeepsNotesOnlyWhenTheySayMore)
{
    const QString plain = u"Intro and topics."_s;
    // kept says whether ShowNotesToKeep returns anything for html beside the plain text. Paragraph
    // tags alone add nothing, but a line break, a link or bold does, even when the words are the
    // same. The <B> row also shows that the case of a tag does not matter.
    struct KeepCase {
        const char* name;
        QString html;
        bool kept;
    } cases[] = {
        {"the same text", plain, false},
        {"the same text in paragraphs", u"<p>Intro and topics.</p>"_s, false},
        {"the same text in a div with a line break", u"<div>Intro and <br/>topics.</div>"_s, true},
        {"the same text with a link", u"<p>Intro and <a href='https://x.example/'>topics</a>.</p>"_s, true},
        {"the same text with bold", u"Intro and <B>topics</B>."_s, true},
        {"more text", u"Intro and topics. And a longer list."_s, true},
        {"nothing", u" "_s, false},
    };
    for (const KeepCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!ShowNotesToKeep(c.html, plain).isEmpty(), c.kept);
    }
    // Notes too long to keep are not kept, nor cut: the plain description, which is whole,
    // shows instead.
    const QString longest = QString(kMaxShowNotesChars - 8, u'x') + u"<b>y</b>"_s;
    // The notes come back as the feed wrote them. Sanitized, they would have a <p> around them, as
    // the plain text row of the first test shows.
    EXPECT_EQ(ShowNotesToKeep(longest, plain), longest);
    // A single character over the bound gives an empty result, not a shortened one.
    EXPECT_TRUE(ShowNotesToKeep(longest + u"z"_s, plain).isEmpty());
}
