/*
 * Reads a music file's tags and audio properties through TagLib into the text positions of a
 * MUSIC_TAG_INFO, and writes the editable ones back. SetFileName only stores the path, and both
 * the read and the save open whatever it names at that moment. Reading fills the common tag fields
 * first, then file facts and audio properties, and last the details that depend on the file type.
 * Both calls return 1 for success and 0 for failure.
 */
#include "host/musictaginfo.h"

#include "host/globalfunc.h"
#include "host/tagedit.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <taglib/asffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>

namespace {

// 3725 seconds gives "01:02:05", and a negative length counts as 0.
QString PlayTimeText(int seconds)
{
    seconds = std::max(0, seconds);
    return QString::asprintf("%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

QString SampleRateText(int hertz)
{
    if (hertz <= 0)
        return {};
    // 44100 -> "44.1", 48000 -> "48"
    QString text = QString::number(hertz / 1000.0, 'f', 1);
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text;
}

// Position 13: the stream format, as far as TagLib tells it.
QString StreamFormat(TagLib::File* file)
{
    // The type is found by casting to each TagLib file class in turn; a null file or a class not
    // listed ends in an empty text.
    if (auto* mp3 = dynamic_cast<TagLib::MPEG::File*>(file)) {
        const TagLib::MPEG::Properties* p = mp3->audioProperties();
        if (!p)
            return QStringLiteral("MPEG");
        static const char* const versions[] = {"1", "2", "2.5"};
        // The clamp keeps the version number inside the table; 1 picks "2", and a number above 2
        // is shown as "2.5".
        const int v = std::clamp(int(p->version()), 0, 2);
        return QStringLiteral("MPEG-%1 Layer %2").arg(QLatin1String(versions[v])).arg(p->layer());
    }
    if (dynamic_cast<TagLib::Ogg::Vorbis::File*>(file))
        return QStringLiteral("Vorbis");
    if (dynamic_cast<TagLib::Ogg::Opus::File*>(file))
        return QStringLiteral("Opus");
    if (dynamic_cast<TagLib::FLAC::File*>(file))
        return QStringLiteral("FLAC");
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
        const TagLib::MP4::Properties* p = mp4->audioProperties();
        if (p && p->codec() == TagLib::MP4::Properties::ALAC)
            return QStringLiteral("ALAC");
        // Anything not reported as ALAC is called AAC, including a file without audio properties.
        return QStringLiteral("AAC");
    }
    if (auto* asf = dynamic_cast<TagLib::ASF::File*>(file)) {
        const TagLib::ASF::Properties* p = asf->audioProperties();
        return p ? FromTagString(p->codecName()) : QStringLiteral("WMA");
    }
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) {
        const TagLib::RIFF::WAV::Properties* p = wav->audioProperties();
        // Format 1 is uncompressed PCM in a WAV header; other codecs get the general name.
        return p && p->format() == 1 ? QStringLiteral("PCM") : QStringLiteral("WAV");
    }
    return {};
}

} // namespace

CMusicTagInfo::CMusicTagInfo() = default;
CMusicTagInfo::~CMusicTagInfo() = default;

void CMusicTagInfo::SetFileName(const QString& path)
{
    m_strFileName = path;
}

int CMusicTagInfo::GetBrellinMP3FileInfo(MUSIC_TAG_INFO* info, int option)
{
    if (!info)
        return 0;
    *info = MUSIC_TAG_INFO();
    // Only the opened path uses forward slashes; TAG_PATH below gets the name as it was set.
    const QString path = QDir::fromNativeSeparators(m_strFileName);
    TagLib::FileRef ref = OpenTagFile(path, option == 1 ? TagLib::AudioProperties::Accurate : TagLib::AudioProperties::Average);
    // The info was cleared above, so after a failed open the caller sees empty fields and not
    // those of an earlier file.
    if (ref.isNull())
        return 0;

    MUSIC_TAG_INFO& r = *info;
    const TagLib::Tag* tag = ref.tag();
    r[MUSIC_TAG_INFO::TAG_TITLE] = FromTagString(tag->title());
    r[MUSIC_TAG_INFO::TAG_ARTIST] = FromTagString(tag->artist());
    r[MUSIC_TAG_INFO::TAG_ALBUM] = FromTagString(tag->album());
    r[MUSIC_TAG_INFO::TAG_GENRE] = FromTagString(tag->genre());
    r[MUSIC_TAG_INFO::TAG_COMMENT] = FromTagString(tag->comment());
    // TagLib gives 0 for a missing year or track, which is left empty rather than shown as "0".
    if (tag->year())
        r[MUSIC_TAG_INFO::TAG_YEAR] = QString::number(tag->year());
    if (tag->track())
        r[MUSIC_TAG_INFO::TAG_TRACK] = QString::number(tag->track());

    r[MUSIC_TAG_INFO::TAG_PATH] = m_strFileName;
    r[MUSIC_TAG_INFO::TAG_FORMAT] = CGlobalFunc::FindExtension(path).toLower();
    const QFileInfo fileInfo(path);
    if (fileInfo.exists())
        CGlobalFunc::GetSizeFromStr(quint64(fileInfo.size()), r[MUSIC_TAG_INFO::TAG_FILESIZE]);

    if (const TagLib::AudioProperties* p = ref.audioProperties()) {
        r[MUSIC_TAG_INFO::TAG_PLAYTIME] = PlayTimeText(p->lengthInSeconds());
        if (p->bitrate() > 0)
            r[MUSIC_TAG_INFO::TAG_BITRATE] = QString::number(p->bitrate());
        r[MUSIC_TAG_INFO::TAG_SAMPLERATE] = SampleRateText(p->sampleRate());
        // More than two channels also read "Stereo".
        if (p->channels() > 0)
            r[MUSIC_TAG_INFO::TAG_CHANNELS] = p->channels() > 1 ? QStringLiteral("Stereo") : QStringLiteral("Mono");
    }
    r[MUSIC_TAG_INFO::TAG_EXTRA13] = StreamFormat(ref.file());

    // The general answer, replaced below only for an MPEG file that has an ID3 tag; one with just
    // an APE tag keeps it.
    r[MUSIC_TAG_INFO::TAG_SOURCE] = QStringLiteral("Meta tag");
    if (auto* mp3 = dynamic_cast<TagLib::MPEG::File*>(ref.file())) {
        QStringList blocks;
        // Tested first, because ID3v2 takes precedence as the source. A file with ID3v2.3 and
        // ID3v1 lists "ID3v2.3, ID3v1" and names "ID3 V2".
        if (mp3->hasID3v2Tag()) {
            blocks << QStringLiteral("ID3v2.%1").arg(mp3->ID3v2Tag()->header()->majorVersion());
            r[MUSIC_TAG_INFO::TAG_SOURCE] = QStringLiteral("ID3 V2");
        }
        if (mp3->hasAPETag())
            blocks << QStringLiteral("APE");
        if (mp3->hasID3v1Tag()) {
            blocks << QStringLiteral("ID3v1");
            if (!mp3->hasID3v2Tag())
                r[MUSIC_TAG_INFO::TAG_SOURCE] = QStringLiteral("ID3 V1");
        }
        r[MUSIC_TAG_INFO::TAG_EXTRA14] = blocks.join(QStringLiteral(", "));
    }
    return 1;
}

// Takes seven positions from the info and ignores the rest, such as play time and bit rate. The
// file changed is the one given to SetFileName, even if TAG_PATH holds another path.
int CMusicTagInfo::SaveBrellinMP3FileInfo(MUSIC_TAG_INFO* info)
{
    if (!info)
        return 0;
    const MUSIC_TAG_INFO& r = *info;
    CTagEdit edit;
    edit.m_strTitle = r[MUSIC_TAG_INFO::TAG_TITLE];
    edit.m_strArtist = r[MUSIC_TAG_INFO::TAG_ARTIST];
    edit.m_strAlbum = r[MUSIC_TAG_INFO::TAG_ALBUM];
    edit.m_strGenre = r[MUSIC_TAG_INFO::TAG_GENRE];
    edit.m_strComment = r[MUSIC_TAG_INFO::TAG_COMMENT];
    // Year and track are text in the info but numbers in the edit, so they are converted here.
    edit.m_nYear = LeadingNumber(r[MUSIC_TAG_INFO::TAG_YEAR]);
    edit.m_nTrack = LeadingNumber(r[MUSIC_TAG_INFO::TAG_TRACK]);
    return ApplyTagEdit(QDir::fromNativeSeparators(m_strFileName), edit) ? 1 : 0;
}
