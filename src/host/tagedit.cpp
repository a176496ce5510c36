/*
 * Reads and changes the tags of audio files through TagLib. ApplyTagEdit opens the file with
 * OpenTagFile, takes a snapshot of what it shows now, and passes that and the wanted edit to
 * SetChangedFields, which sets just the fields that differ. An MP3 goes through ApplyToMp3
 * instead, because it can carry up to three tags that have to agree. When nothing differs, the
 * file is not saved at all.
 */
#include "host/tagedit.h"

#include <QFile>
#include <vector>

#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

namespace {

struct CTagValues {
    QString m_strTitle, m_strArtist, m_strAlbum, m_strGenre, m_strComment;
    unsigned m_nYear = 0, m_nTrack = 0;
};

// Takes a snapshot that stays as it was while the setters change the tag. TagLib gives 0 for a
// missing year or track, so 0 here means none.
CTagValues ReadValues(const TagLib::Tag* tag)
{
    CTagValues v;
    v.m_strTitle = FromTagString(tag->title());
    v.m_strArtist = FromTagString(tag->artist());
    v.m_strAlbum = FromTagString(tag->album());
    v.m_strGenre = FromTagString(tag->genre());
    v.m_strComment = FromTagString(tag->comment());
    v.m_nYear = tag->year();
    v.m_nTrack = tag->track();
    return v;
}

// ID3v1 holds Latin-1 only, and TagLib writes any other text there as empty: keep what
// can be kept, with plain stand-ins for typographic marks.
QString Latin1Fallback(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u <= 0xFF)
            out += c;
        else if (u == 0x2013 || u == 0x2014 || u == 0x2212)
            out += u'-';
        else if (u == 0x2018 || u == 0x2019 || u == 0x201A)
            out += u'\'';
        else if (u == 0x201C || u == 0x201D || u == 0x201E)
            out += u'"';
        else if (u == 0x2026)
            out += QLatin1String("...");
        else if (c.isLowSurrogate())
            continue;  // one stand-in per character, written for its first half
        else {
            // Splits an accented letter into base letter and marks and keeps the base: U+010D (c
            // with caron) becomes c. A character with no ASCII base becomes a question mark, and
            // so does the first half of a surrogate pair.
            const QString decomposed = QString(c).normalized(QString::NormalizationForm_KD);
            out += !decomposed.isEmpty() && decomposed[0].unicode() <= 0x7F ? decomposed[0] : QChar(u'?');
        }
    }
    return out;
}

// Points at a tag that the open file owns, so it must not outlive that file.
struct CTarget {
    TagLib::Tag* m_pTag;
    bool m_bLatin1;  // an ID3v1 tag
};

// Sets every changed field in every target tag; true when anything changed.
bool SetChangedFields(const CTagValues& current, const CTagEdit& edit, const std::vector<CTarget>& targets)
{
    bool changed = false;
    auto text = [&](const std::optional<QString>& wanted, const QString& now, void (TagLib::Tag::*set)(const TagLib::String&)) {
        // Unset and unchanged are both left alone; a single differing field sets changed, which is
        // what makes the callers save. An empty wanted text still counts as a value and replaces
        // the old one.
        if (!wanted || *wanted == now)
            return;
        for (const CTarget& t : targets)
            (t.m_pTag->*set)(ToTagString(t.m_bLatin1 ? Latin1Fallback(*wanted) : *wanted));
        changed = true;
    };
    auto number = [&](const std::optional<unsigned>& wanted, unsigned now, void (TagLib::Tag::*set)(unsigned int)) {
        if (!wanted || *wanted == now)
            return;
        for (const CTarget& t : targets)
            (t.m_pTag->*set)(*wanted);
        changed = true;
    };
    text(edit.m_strTitle, current.m_strTitle, &TagLib::Tag::setTitle);
    text(edit.m_strArtist, current.m_strArtist, &TagLib::Tag::setArtist);
    text(edit.m_strAlbum, current.m_strAlbum, &TagLib::Tag::setAlbum);
    text(edit.m_strGenre, current.m_strGenre, &TagLib::Tag::setGenre);
    text(edit.m_strComment, current.m_strComment, &TagLib::Tag::setComment);
    number(edit.m_nYear, current.m_nYear, &TagLib::Tag::setYear);
    number(edit.m_nTrack, current.m_nTrack, &TagLib::Tag::setTrack);
    return changed;
}

bool ApplyToMp3(TagLib::MPEG::File* mp3, const CTagEdit& edit)
{
    // What a reader sees now: ID3v2 first, then APE, then ID3v1, field by field.
    const CTagValues current = ReadValues(mp3->tag());
    // Read before ID3v2Tag(true) below, which makes a tag where there is none. The header is
    // looked at just when the file has an ID3v2 tag.
    const bool keepV24 = mp3->hasID3v2Tag() && mp3->ID3v2Tag()->header()->majorVersion() == 4;
    // An APE tag is updated where it exists, since old values there would contradict the other
    // tags, but none is added.
    const bool hasApe = mp3->hasAPETag();
    std::vector<CTarget> targets{{mp3->ID3v2Tag(true), false}, {mp3->ID3v1Tag(true), true}};
    if (hasApe)
        targets.push_back({mp3->APETag(), false});
    // The new ID3v2 tag of an ID3v1-only file starts with the ID3v1 values; the save's
    // duplication then fills whichever tag lacks a field the other has.
    if (!SetChangedFields(current, edit, targets))
        return true;
    int tags = TagLib::MPEG::File::ID3v1 | TagLib::MPEG::File::ID3v2;
    if (hasApe)
        tags |= TagLib::MPEG::File::APE;
    return mp3->save(tags, TagLib::File::StripNone, keepV24 ? TagLib::ID3v2::v4 : TagLib::ID3v2::v3,
                     TagLib::File::Duplicate);
}

} // namespace

QString FromTagString(const TagLib::String& text)
{
    return QString::fromStdString(text.to8Bit(true));
}

TagLib::String ToTagString(const QString& text)
{
    return TagLib::String(text.toStdString(), TagLib::String::UTF8);
}

TagLib::FileRef OpenTagFile(const QString& path, TagLib::AudioProperties::ReadStyle style)
{
    if (path.isEmpty())
        return TagLib::FileRef();
    const QByteArray name = QFile::encodeName(path);
    TagLib::FileRef ref(name.constData(), true, style);
    if (ref.isNull() || !ref.tag() || !ref.audioProperties() || ref.audioProperties()->sampleRate() <= 0)
        return TagLib::FileRef();
    return ref;
}

unsigned LeadingNumber(const QString& text)
{
    unsigned value = 0;
    for (QChar c : text.trimmed()) {
        if (c < u'0' || c > u'9')
            break;
        // The value is at most 100000000 when it is multiplied, so the largest result is
        // 1000000009, which fits 32 bits. Further digits are dropped: "12345678901" gives
        // 123456789.
        if (value > 100000000u)
            break;  // absurd; keeps the value from overflowing
        value = value * 10 + unsigned(c.unicode() - u'0');
    }
    return value;
}

bool ApplyTagEdit(const QString& path, const CTagEdit& edit)
{
    TagLib::FileRef ref = OpenTagFile(path);
    if (ref.isNull())
        return false;
    // Asked first, because the general tag of an MP3 is a combined view, while ApplyToMp3 has to
    // set each tag by itself.
    if (auto* mp3 = dynamic_cast<TagLib::MPEG::File*>(ref.file()))
        return ApplyToMp3(mp3, edit);
    if (!SetChangedFields(ReadValues(ref.tag()), edit, {{ref.tag(), false}}))
        return true;
    return ref.save();
}
