// The host product's audio converter: decodes an audio file with FFmpeg and encodes it as
// AAC, in an ADTS stream (".aac") or an MP4 file (".m4a").
#pragma once

#include "framework/core/types.h"

#include <QString>
#include <atomic>

// Source type codes (by the source's extension; the decoder goes by the file's content, the
// code must only be one of these).
constexpr int CONVERT_SOURCE_WAV = 0;
constexpr int CONVERT_SOURCE_MP3 = 1;
constexpr int CONVERT_SOURCE_AAC = 2;
constexpr int CONVERT_SOURCE_M4A = 4;
constexpr int CONVERT_SOURCE_OGG = 5;
constexpr int CONVERT_SOURCE_WMA = 6;

// Output format codes.
constexpr int CONVERT_FORMAT_AAC = 2;  // ADTS stream
constexpr int CONVERT_FORMAT_M4A = 4;  // MP4 (M4A) file

// Progress units per conversion (wParam of WM_CONVERT_PROGRESS).
constexpr unsigned CONVERT_PROGRESS_UNITS = 1000;

// One object serves any number of conversions in turn. Convert runs on the caller's
// (worker) thread; Cancel may be called from any other thread meanwhile.
//
// Reports go to the window given to SetToAACInfo by PostMessage, so a busy or closing
// window never holds the conversion up:
// - WM_CONVERT_PROGRESS: wParam the total units (CONVERT_PROGRESS_UNITS), lParam the units
//   done. The first report of a conversion has done = 1 (so the receiver can set its range
//   then); later reports come whenever the count grows, the last one has done = total.
// - WM_CONVERT_ERROR: wParam is a heap QString* with the error text. The handler takes it
//   over and deletes it (a report that never reaches a window, because the window was
//   destroyed first, is not freed). lParam is 0. A cancelled conversion reports no error.
//
// The output is written to a temporary file beside it and renamed over the output path
// only when complete, so a failed or cancelled conversion leaves no partial output and
// leaves an earlier file of that name as it was. When the output path is the source path
// (an ".aac" converted to ".aac"), the source is replaced only at the end.
class CWaveConverter {
public:
    CWaveConverter();
    ~CWaveConverter();
    CWaveConverter(const CWaveConverter&) = delete;
    CWaveConverter& operator=(const CWaveConverter&) = delete;

    // Prepares the next conversion. 0, or -1 for an unknown source type or format code
    // (Convert then reports the error).
    int SetToAACInfo(const QString& source, int sourceType, const QString& output, int format, HWND window);
    // Bit rate in kbit/s for the prepared conversion (8..512; anything else keeps 128).
    int SetBitrate(int kbps);
    // Converts; returns when the output is complete (0), has failed (-1, after an error
    // report) or was cancelled (E_ABORT). flags: 0.
    int Convert(int flags);
    // Makes a running Convert stop early; callable from any thread. It stays in force: every
    // later Convert of this object returns at once, so a conversion that a closing dialog's
    // worker starts just after the dialog cancelled is stopped as well.
    void Cancel();

private:
    QString m_strSource;
    QString m_strOutput;
    int m_nSourceType = CONVERT_SOURCE_WAV;
    int m_nFormat = CONVERT_FORMAT_M4A;
    int m_nBitrate = 128;
    HWND m_hWnd = 0;
    std::atomic<bool> m_bCancel{false};
};
