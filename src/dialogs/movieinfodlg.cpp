/*
 * Fills the dialog once, at start-up, from a path and a probe result that the caller sets before
 * DoModal. The video and audio parts are tested separately, so a file with one of them still shows
 * that part. The probe result is only read through the pointer and must outlive the dialog.
 */
#include "dialogs/movieinfodlg.h"

#include "dialogs/mediainfo.h"
#include "dialogs/dialogutil.h"

namespace {

// An 8-bit codec name widened through the host's buffer.
QString CodecText(const QByteArray& codec)
{
    char16_t buffer[TEXT_BUFFER_SIZE];
    CGlobalFunc::MBtoWC(codec.constData(), buffer);
    // No length is passed, so the text ends at the first zero in the buffer.
    return QString::fromUtf16(buffer);
}

} // namespace

CMovieInfoDlg::CMovieInfoDlg(CWnd* pParentWnd) : CDialog(IDD, pParentWnd) {}

void CMovieInfoDlg::PreSubclassWindow()
{
    CDialog::PreSubclassWindow();
    AddRightToLeftStyles(*this);
}

BOOL CMovieInfoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!m_strPath.isEmpty())
        SetControlText(*this, IDC_MOVIE_PATH, m_strPath);
    if (m_pInfo && m_pInfo->m_bHasVideo) {
        SetControlText(*this, IDC_VIDEO_CODEC, CodecText(m_pInfo->m_strVideoCodec));
        SetControlText(*this, IDC_VIDEO_SIZE, QString::asprintf("%d x %d", m_pInfo->m_nWidth, m_pInfo->m_nHeight));
        SetControlText(*this, IDC_VIDEO_DURATION, FormatMediaDuration(m_pInfo->m_dVideoDuration));
        SetControlText(*this, IDC_VIDEO_FRAMERATE, QString::asprintf("%.1f fps", m_pInfo->m_dFrameRate));
        // Integer division truncates: 1500999 shows as 1500.
        SetControlText(*this, IDC_VIDEO_BITRATE, QString::asprintf("%u KBps", m_pInfo->m_nVideoBitrate / 1000));
    }
    if (m_pInfo && m_pInfo->m_bHasAudio) {
        SetControlText(*this, IDC_AUDIO_CODEC, CodecText(m_pInfo->m_strAudioCodec));
        SetControlText(*this, IDC_AUDIO_DURATION, FormatMediaDuration(m_pInfo->m_dAudioDuration));
        SetControlText(*this, IDC_AUDIO_BITRATE, QString::asprintf("%u KBps", m_pInfo->m_nAudioBitrate / 1000));
        // Any count above one reads as Stereo, six channels included; zero reads as mono.
        SetControlText(*this, IDC_AUDIO_CHANNELS, m_pInfo->m_nChannels > 1 ? QStringLiteral("Stereo") : QStringLiteral("mono"));
    }
    return TRUE;
}
