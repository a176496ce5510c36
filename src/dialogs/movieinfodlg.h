// The technical details of a video episode file: the path, and for its video and audio
// parts the codec, frame size, duration, bit rate, frame rate and channels, as the media
// probe found them. Controls of a part the file lacks keep the template's texts.
#pragma once

#include "framework/ui/dialog.h"
#include "host/globalfunc.h"

class CMovieInfoDlg : public CDialog {
public:
    enum { IDD = 11532 };
    static constexpr int IDC_MOVIE_PATH = 11533;
    static constexpr int IDC_VIDEO_CODEC = 11534;
    static constexpr int IDC_VIDEO_SIZE = 11535;
    static constexpr int IDC_VIDEO_DURATION = 11536;
    static constexpr int IDC_VIDEO_BITRATE = 11537;
    static constexpr int IDC_VIDEO_FRAMERATE = 11538;
    static constexpr int IDC_AUDIO_CODEC = 11539;
    static constexpr int IDC_AUDIO_BITRATE = 11540;
    static constexpr int IDC_AUDIO_DURATION = 11541;
    static constexpr int IDC_AUDIO_CHANNELS = 11542;

    explicit CMovieInfoDlg(CWnd* pParentWnd = nullptr);

    QString m_strPath;
    // The probe result, owned by the caller; none shows the path only.
    const BrellinMovieInfo* m_pInfo = nullptr;

protected:
    void PreSubclassWindow() override;
    BOOL OnInitDialog() override;

};
