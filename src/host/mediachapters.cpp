/*
 * Turns a media file's chapters into one normalised list. FFmpeg opens the file first, and the
 * demuxer it picks decides the route: for an MP3, TagLib reads the ID3v2 chapter frames, and if
 * these give no chapters the list comes from FFmpeg's chapter table, as it does for other formats.
 * Both readers copy their texts into the chapter records, so the result outlives the TagLib file
 * and the FFmpeg context.
 */
#include "host/mediachapters.h"

#include "host/avhandles.h"

#include <QFile>

#include <taglib/chapterframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tableofcontentsframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/urllinkframe.h>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

QString FromTagLib(const TagLib::String& text) { return QString::fromStdWString(text.toWString()); }

// The title (TIT2) and the address (WXXX) of a chapter frame's embedded frames.
void ReadChapterFrames(const TagLib::ID3v2::ChapterFrame& frame, CChapter& chapter)
{
    const TagLib::ID3v2::FrameListMap& embedded = frame.embeddedFrameListMap();
    if (const auto title = embedded.find("TIT2"); title != embedded.end() && !title->second.isEmpty())
        chapter.strTitle = FromTagLib(title->second.front()->toString());
    // The map holds base-class frame pointers, so the cast is checked; a frame of another class
    // leaves the address unset.
    if (const auto url = embedded.find("WXXX"); url != embedded.end() && !url->second.isEmpty())
        if (const auto* link = dynamic_cast<const TagLib::ID3v2::UserUrlLinkFrame*>(url->second.front()))
            chapter.strUrl = FromTagLib(link->url());
}

CChapterList ReadId3Chapters(TagLib::ID3v2::Tag& tag)
{
    const TagLib::ID3v2::FrameListMap& frames = tag.frameListMap();
    const auto chaps = frames.find("CHAP");
    if (chaps == frames.end())
        return {};
    // The top-level table of contents, when there is one, orders the chapters and names the
    // ones a listener sees; chapters it leaves out are kept hidden.
    TagLib::ByteVectorList order;
    // Kept apart from the order list because a table of contents may be empty: then every chapter
    // is hidden, whereas without a table every chapter is visible.
    bool hasToc = false;
    if (const auto tocs = frames.find("CTOC"); tocs != frames.end())
        for (const TagLib::ID3v2::Frame* frame : tocs->second)
            if (const auto* toc = dynamic_cast<const TagLib::ID3v2::TableOfContentsFrame*>(frame); toc && toc->isTopLevel()) {
                order = toc->childElements();
                hasToc = true;
                break;
            }
    // Each chapter with its place in the table (chapters it does not list come after).
    QList<std::pair<qsizetype, CChapter>> ranked;
    for (const TagLib::ID3v2::Frame* frame : chaps->second) {
        const auto* chap = dynamic_cast<const TagLib::ID3v2::ChapterFrame*>(frame);
        if (!chap)
            continue;
        CChapter chapter;
        chapter.nStartMs = chap->startTime();
        ReadChapterFrames(*chap, chapter);
        // An element not found gets the list's size as its rank. With the table [b, a], b ranks 0,
        // a ranks 1 and an unlisted c ranks 2, which puts it last and hides it. Without a table
        // all rank 0, so the stable sort keeps the file's frame order.
        const qsizetype rank = std::distance(order.begin(), std::find(order.begin(), order.end(), chap->elementID()));
        chapter.bToc = !hasToc || rank < static_cast<qsizetype>(order.size());
        ranked.append({rank, std::move(chapter)});
    }
    // Chapters keep the table's order where their starts are equal: NormalizeChapters sorts
    // by start, stably.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    CChapterList chapters;
    for (auto& entry : ranked)
        chapters.append(std::move(entry.second));
    return chapters;
}

CChapterList ReadContainerChapters(const AVFormatContext& input)
{
    CChapterList chapters;
    for (unsigned i = 0; i < input.nb_chapters; ++i) {
        const AVChapter* chapter = input.chapters[i];
        // The rescaling below divides by the time base, so a zero or negative one must not reach
        // it.
        if (!chapter || chapter->time_base.num <= 0 || chapter->time_base.den <= 0 || chapter->start < 0)
            continue;
        CChapter item;
        // Ticks become milliseconds: start 66150 at a time base of 1/44100 gives 1500.
        item.nStartMs = av_rescale_q(chapter->start, chapter->time_base, AVRational{1, 1000});
        if (const AVDictionaryEntry* title = av_dict_get(chapter->metadata, "title", nullptr, 0))
            item.strTitle = QString::fromUtf8(title->value);
        chapters.append(std::move(item));
    }
    return chapters;
}

} // namespace

CChapterList ReadMediaChapters(const QString& path)
{
    av::CInputContext input;
    if (path.isEmpty() || av::OpenInput(path, input) < 0)
        return {};
    // The demuxer's name is compared, not the file extension. The input may be dereferenced here
    // only because a failed open has already returned.
    if (std::string_view(input->iformat->name) == "mp3") {
        const QByteArray name = QFile::encodeName(path);
        // False skips reading the audio properties, as only the tag is needed.
        TagLib::MPEG::File file(name.constData(), false);
        if (file.isValid())
            if (TagLib::ID3v2::Tag* tag = file.ID3v2Tag(); tag)
                if (CChapterList chapters = ReadId3Chapters(*tag); !chapters.isEmpty())
                    return NormalizeChapters(std::move(chapters));
    }
    return NormalizeChapters(ReadContainerChapters(*input));
}
