// The details and tags of an audio episode file, from one tag record of the music-tag
// library: path, format, size, bit rate, sample rate, channels, the tag source, title,
// artist, album, comment, year, track and the genre in a disabled list of the 148 genre
// names (the file's genre appended and selected when it is not one of them). It offers no
// editing; OK and Cancel only close it.
#pragma once

#include "framework/ui/combobox.h"
#include "framework/ui/dialog.h"
#include "host/musictaginfo.h"

class CMusicInfoDlg : public CDialog {
public:
    enum { IDD = 11543 };
    static constexpr int IDC_MUSIC_PATH = 11544;
    static constexpr int IDC_MUSIC_FORMAT = 11545;
    static constexpr int IDC_MUSIC_SIZE = 11546;
    static constexpr int IDC_MUSIC_BITRATE = 11547;
    static constexpr int IDC_MUSIC_SAMPLERATE = 11548;
    static constexpr int IDC_MUSIC_CHANNELS = 11549;
    static constexpr int IDC_MUSIC_SOURCE = 11550;
    static constexpr int IDC_MUSIC_EXTRA13 = 11551;
    static constexpr int IDC_MUSIC_EXTRA14 = 11552;
    static constexpr int IDC_MUSIC_TAG = 11553;
    static constexpr int IDC_MUSIC_TITLE = 11554;
    static constexpr int IDC_MUSIC_ARTIST = 11555;
    static constexpr int IDC_MUSIC_ALBUM = 11556;
    static constexpr int IDC_MUSIC_COMMENT = 11557;
    static constexpr int IDC_MUSIC_YEAR = 11558;
    static constexpr int IDC_MUSIC_TRACK = 11559;
    static constexpr int IDC_MUSIC_GENRE = 11560;

    // The ID3v1 genre list with its later extensions, numbers 0 to 147, spelled as this
    // dialog shows them.
    static constexpr int GENRE_COUNT = 148;
    static QString GetGenreName(int nGenre);

    explicit CMusicInfoDlg(CWnd* pParentWnd = nullptr);

    // Copied in by the caller and back out after OK; the start-up upper-cases the format
    // (position 8) and changes nothing else.
    MUSIC_TAG_INFO m_info;

protected:
    void PreSubclassWindow() override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    CComboBox m_comboGenre;

private:
    void FillGenres();
};
