#include "dialogs/movieinfodlg.h"

#include "dialogs/mediainfo.h"
#include "dialogs/rtlstyles.h"

namespace {

// An 8-bit codec name widened through the host's buffer.
QString CodecText(const QByteArray& codec)
{
    char16_t buffer[TEXT_BUFFER_SIZE];
    CGlobalFunc::MBtoWC(codec.constData(), buffer);
    return QString::fromUtf16(buffer);
}

} // namespace

CMovieInfoDlg::CMovieInfoDlg(CWnd* pParentWnd) : CDialog(IDD, pParentWnd) {}

void CMovieInfoDlg::PreSubclassWindow()
{
    CDialog::PreSubclassWindow();
    AddRightToLeftStyles(*this);
}

void CMovieInfoDlg::SetItemText(int nID, const QString& strText)
{
    if (CWnd* pWnd = GetDlgItem(nID))
        pWnd->SetWindowText(strText);
}

BOOL CMovieInfoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!m_strPath.isEmpty())
        SetItemText(IDC_MOVIE_PATH, m_strPath);
    if (m_pInfo && m_pInfo->m_bHasVideo) {
        SetItemText(IDC_VIDEO_CODEC, CodecText(m_pInfo->m_strVideoCodec));
        SetItemText(IDC_VIDEO_SIZE, QString::asprintf("%d x %d", m_pInfo->m_nWidth, m_pInfo->m_nHeight));
        SetItemText(IDC_VIDEO_DURATION, FormatMediaDuration(m_pInfo->m_dVideoDuration));
        SetItemText(IDC_VIDEO_FRAMERATE, QString::asprintf("%.1f fps", m_pInfo->m_dFrameRate));
        SetItemText(IDC_VIDEO_BITRATE, QString::asprintf("%u KBps", m_pInfo->m_nVideoBitrate / 1000));
    }
    if (m_pInfo && m_pInfo->m_bHasAudio) {
        SetItemText(IDC_AUDIO_CODEC, CodecText(m_pInfo->m_strAudioCodec));
        SetItemText(IDC_AUDIO_DURATION, FormatMediaDuration(m_pInfo->m_dAudioDuration));
        SetItemText(IDC_AUDIO_BITRATE, QString::asprintf("%u KBps", m_pInfo->m_nAudioBitrate / 1000));
        SetItemText(IDC_AUDIO_CHANNELS, m_pInfo->m_nChannels > 1 ? QStringLiteral("Stereo") : QStringLiteral("mono"));
    }
    return TRUE;
}
