#include "dialogs/mediainfo.h"

#include "dialogs/movieinfodlg.h"
#include "dialogs/musicinfodlg.h"
#include "framework/core/resources.h"
#include "framework/core/timeutil.h"
#include "framework/core/userprompt.h"
#include "host/globalfunc.h"
#include "store/podcastdefs.h"

#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

using Pos = MUSIC_TAG_INFO::Position;

// The size text of the file; the text stays as it was when the file's status cannot be read.
void SetFileSizeText(const QString& strPath, QString& strSize)
{
    const QFileInfo info(strPath);
    if (info.exists())
        CGlobalFunc::GetSizeFromStr(quint64(info.size()), strSize);
}

// A tag text of the metadata reader, present or not, widened through the host's buffer.
void SetFromUtf8(const QByteArray& utf8, QString& strText)
{
    if (utf8.isNull())
        return;
    char16_t buffer[TEXT_BUFFER_SIZE];
    CGlobalFunc::Utf8ToUnicode(utf8.constData(), buffer);
    strText = QString::fromUtf16(buffer);
}

// Shows a record; returns the dialog's result, with the record as the dialog left it.
INT_PTR RunMusicInfoDlg(MUSIC_TAG_INFO& info, CWnd* pParentWnd)
{
    CMusicInfoDlg dlg(pParentWnd);
    dlg.m_info = info;
    const INT_PTR nResult = dlg.DoModal();
    if (nResult == IDOK)
        info = dlg.m_info;
    return nResult;
}

// A record of the music-tag library: shown, nothing written back.
void ShowMusicTagRecord(MUSIC_TAG_INFO& info, const QString& strExtension, CWnd* pParentWnd)
{
    info[Pos::TAG_FORMAT] = strExtension;
    info[Pos::TAG_SOURCE] = QStringLiteral("ID3 V1");
    RunMusicInfoDlg(info, pParentWnd);
}

} // namespace

QString FormatMediaDuration(double dMilliseconds)
{
    // Truncated toward zero to whole seconds; out-of-range or broken durations clamp
    // instead of overflowing the conversion.
    const double dSeconds = std::trunc(dMilliseconds * 0.001);
    int s = 0;
    if (std::isfinite(dSeconds))
        s = int(std::clamp(dSeconds, 0.0, double(INT_MAX)));
    const int h = s / 3600 - (s / 86400) * 24;
    const int m = s / 60 - (s / 3600) * 60;
    const int sec = s - (s / 60) * 60;
    if (h == 0)
        return QString::asprintf("%02d:%02d", m, sec);
    return QString::asprintf("%02d:%02d:%02d", h, m, sec);
}

QString MediaTitleFromPath(const QString& strPath)
{
    const qsizetype slash = std::max(strPath.lastIndexOf(u'/'), strPath.lastIndexOf(u'\\'));
    const QString strName = strPath.mid(slash + 1);
    const qsizetype dot = strName.lastIndexOf(u'.');
    return dot < 0 ? strName : strName.left(dot);
}

int ReadMediaMetaInfo(const QString& strPath, MUSIC_TAG_INFO* pInfo)
{
    BrellinMovieInfo movie;
    BrellinMetaInfo meta;
    if (!pInfo || CGlobalFunc::GetMediaMetaInfo(strPath, &movie, &meta) != 0)
        return META_READ_NONE;
    MUSIC_TAG_INFO& info = *pInfo;

    switch (movie.m_nKind) {
    case MEDIA_INFO_KIND_FILE:
        // No stream to describe: the file's own facts only.
        info[Pos::TAG_PATH] = strPath;
        info[Pos::TAG_TITLE] = MediaTitleFromPath(strPath);
        SetFileSizeText(strPath, info[Pos::TAG_FILESIZE]);
        return META_READ_FILLED;
    case MEDIA_INFO_KIND_ID3:
        return movie.m_bHasAudio ? META_READ_MUSICTAG : META_READ_NONE;
    case MEDIA_INFO_KIND_PICTURE:
        if (!movie.m_bHasAudio)
            return META_READ_NONE;
        if (!movie.m_bHasVideo)
            return META_READ_MUSICTAG;
        break;
    default:
        break;
    }
    if (!movie.m_bHasAudio)
        return META_READ_NONE;

    info[Pos::TAG_PLAYTIME] = FormatMediaDuration(movie.m_dAudioDuration);
    SetFileSizeText(strPath, info[Pos::TAG_FILESIZE]);
    SetFromUtf8(meta.m_strArtist, info[Pos::TAG_ARTIST]);
    SetFromUtf8(meta.m_strTitle, info[Pos::TAG_TITLE]);
    SetFromUtf8(meta.m_strAlbum, info[Pos::TAG_ALBUM]);
    SetFromUtf8(meta.m_strYear, info[Pos::TAG_YEAR]);
    SetFromUtf8(meta.m_strGenre, info[Pos::TAG_GENRE]);
    SetFromUtf8(meta.m_strComment, info[Pos::TAG_COMMENT]);
    info[Pos::TAG_TRACK] = QString::asprintf("%d", int(meta.m_nTrack));
    info[Pos::TAG_CHANNELS] = movie.m_nChannels > 1 ? QStringLiteral("Stereo") : QStringLiteral("Mono");
    info[Pos::TAG_SAMPLERATE] = QString::asprintf("%u Khz", movie.m_nSampleRate / 1000);
    info[Pos::TAG_BITRATE] = QString::asprintf("%u Kbps", movie.m_nAudioBitrate / 1000);
    // The file name stands in for the title the tags gave.
    info[Pos::TAG_TITLE] = MediaTitleFromPath(strPath);
    info[Pos::TAG_PATH] = strPath;
    return META_READ_FILLED;
}

BOOL MakeMetaWriteBack(const MUSIC_TAG_INFO& shown, const MUSIC_TAG_INFO& returned, BrellinMetaInfo* pMeta)
{
    *pMeta = BrellinMetaInfo();
    BOOL bChanged = FALSE;
    // A text the dialog returned as it received it is left absent, so opening the dialog
    // never replaces a tag (the title shows the file name) or clears one it left empty.
    auto take = [&](int position, QByteArray& target) {
        if (returned[position] == shown[position])
            return;
        target = returned[position].toUtf8();
        bChanged = TRUE;
    };
    take(Pos::TAG_ARTIST, pMeta->m_strArtist);
    take(Pos::TAG_TITLE, pMeta->m_strTitle);
    take(Pos::TAG_ALBUM, pMeta->m_strAlbum);
    take(Pos::TAG_YEAR, pMeta->m_strYear);
    take(Pos::TAG_GENRE, pMeta->m_strGenre);
    take(Pos::TAG_COMMENT, pMeta->m_strComment);
    if (returned[Pos::TAG_TRACK] != shown[Pos::TAG_TRACK]) {
        const int nTrack = std::clamp(DecimalToInt(returned[Pos::TAG_TRACK]), 0, 0xFFFF);
        pMeta->m_nTrack = quint16(nTrack);
        bChanged = bChanged || nTrack != 0;
    }
    return bChanged;
}

void ShowMusicInfo(const QString& strPath, CWnd* pParentWnd)
{
    if (strPath.isEmpty())
        return;
    // The extension of the file name: a dot in a folder name is none.
    const QString strExtension = CGlobalFunc::FindExtension(strPath).toLower();
    MUSIC_TAG_INFO info;
    CMusicTagInfo tagInfo;
    if (strExtension == QLatin1String("mp3")) {
        tagInfo.SetFileName(strPath);
        if (tagInfo.GetBrellinMP3FileInfo(&info, 1))
            ShowMusicTagRecord(info, strExtension, pParentWnd);
        return;
    }

    int nRead = META_READ_NONE;
    if (strExtension == QLatin1String("ogg")) {
        // Shown even when the read fails, with the fields it left empty.
        CMusicTagInfo oggInfo;
        oggInfo.SetFileName(strPath);
        oggInfo.GetBrellinMP3FileInfo(&info, 1);
        nRead = META_READ_FILLED;
    } else {
        nRead = ReadMediaMetaInfo(strPath, &info);
    }

    if (nRead == META_READ_FILLED) {
        info[Pos::TAG_FORMAT] = strExtension;
        info[Pos::TAG_PATH] = strPath;
        info[Pos::TAG_SOURCE] = QStringLiteral("Meta tag");
        const MUSIC_TAG_INFO shown = info;
        if (RunMusicInfoDlg(info, pParentWnd) != IDOK)
            return;
        // Only what differs from what was shown goes into the file: the title position
        // holds the file name, and positions nothing filled are empty.
        BrellinMetaInfo meta;
        if (MakeMetaWriteBack(shown, info, &meta))
            CGlobalFunc::ChangeMediaMetaInfo(strPath, meta);
    } else if (nRead == META_READ_MUSICTAG) {
        tagInfo.SetFileName(strPath);
        if (tagInfo.GetBrellinMP3FileInfo(&info, 0))
            ShowMusicTagRecord(info, strExtension, pParentWnd);
    }
}

void ShowMediaInfo(const QString& strPath, int nKind, CWnd* pParentWnd)
{
    if (nKind != MEDIA_VIDEO) {
        ShowMusicInfo(strPath, pParentWnd);
        return;
    }
    BrellinMovieInfo info;
    if (CGlobalFunc::GetMediaAVInfo(strPath, &info) < 0 || !info.m_bUsable) {
        AfxMessageBox(LoadResourceString(IDS_MEDIA_INFO_FAILED), MB_OK | MB_ICONSTOP);
        return;
    }
    CMovieInfoDlg dlg(pParentWnd);
    dlg.m_strPath = strPath;
    dlg.m_pInfo = &info;
    dlg.DoModal();
}
