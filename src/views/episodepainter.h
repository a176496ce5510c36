// Drawing of the episode list's rows: the row backgrounds and each cell by its column. The
// list (episodelist.cpp) decides which rows and cells are painted; this file only draws.
#pragma once

#include "framework/ui/bitmap.h"
#include "framework/ui/dc.h"

#include <QString>

class CEpisode;

// Colours of the episode rows; everything else comes from the icon strips.
namespace EpisodeColors {
constexpr COLORREF crListBackground = RGB(246, 247, 251); // below and between rows
constexpr COLORREF crEvenRow = RGB(246, 247, 251);
constexpr COLORREF crOddRow = RGB(255, 255, 255);
constexpr COLORREF crRowLine = RGB(238, 239, 244);
constexpr COLORREF crFocusLine = RGB(179, 179, 179);
constexpr COLORREF crSelectedFocused = RGB(126, 69, 166);
constexpr COLORREF crSelectedFocusedLine = RGB(146, 89, 186);
constexpr COLORREF crSelectedUnfocused = RGB(192, 192, 192);
constexpr COLORREF crSelectedUnfocusedLine = RGB(224, 224, 224);
constexpr COLORREF crInactiveText = RGB(127, 127, 127);
// Titles of played episodes: a muted slate, told apart from the grey of episodes without a
// file by its hue, and dark enough to keep 4.5:1 against both row fills.
constexpr COLORREF crPlayedText = RGB(84, 110, 122);
// The numbering in front of a title ("S2 E5", "Trailer"): muted beside the title whatever
// the episode's status, in the grey of episodes without a file.
constexpr COLORREF crNumberingText = RGB(127, 127, 127);
constexpr COLORREF crProgressUnfocused = RGB(224, 224, 224);
} // namespace EpisodeColors

// The numbering painted in front of a title: its text, the width the list keeps for
// numberings in every row (so that the titles line up; 0 when no episode shown has one),
// and its colour.
struct CTitleNumbering {
    QString strText;
    int nSlotWidth = 0;
    COLORREF crText = EpisodeColors::crNumberingText;
};

// What the painting of one row depends on besides its episode.
struct CEpisodeRowState {
    int nRow = 0;
    BOOL bSelected = FALSE;
    BOOL bFocused = FALSE;     // the row has the focused state
    BOOL bListFocus = FALSE;   // the list window has the keyboard focus
};

class CEpisodePainter {
public:
    // Strips hold four frames side by side, one per row state (FrameIndex).
    static constexpr int nStripFrames = 4;
    // Horizontal padding of the cell texts and of the progress bar; vertical one of the bar.
    static constexpr int nCellPadding = 5;
    static constexpr int nBarPaddingY = 2;
    // Bars up to this width show no percentage text.
    static constexpr int nMinPercentBarWidth = 30;
    // The title's now-playing space when the strip could not be loaded.
    static constexpr int nNowPlayingWidth = 16;
    // Space between the numbering's slot and the title.
    static constexpr int nNumberingGap = 6;

    CEpisodePainter(CDC* pDC, CFont* pListFont, CFont* pPercentFont);

    // The strip frame for a row: 0 even, 1 odd, 2 selected in the focused list, 3 selected
    // in a list without the focus.
    static int FrameIndex(const CEpisodeRowState& state);
    // The text colour of a row: black-on-light (white when selected) for downloading and
    // downloaded episodes, grey for the others.
    static COLORREF TextColor(int nStatus, BOOL bSelected);
    // The fill of a selected row: purple in the focused list, grey in the other.
    static COLORREF SelectionFill(const CEpisodeRowState& state);
    // crText as a row paints it: in a selected row, a colour that reads on the selection's
    // fill (black or white when crText itself falls short of 4.5:1).
    static COLORREF ReadableText(COLORREF crText, const CEpisodeRowState& state);
    // The shown form of a stored "HH:MM:SS" duration: leading zeros and colons dropped,
    // always at least minutes and two-digit seconds ("00:05:30" -> "5:30", "00:00:45" ->
    // "0:45", "00:00:00" -> "0:00").
    static QString ShortenDuration(const QString& strDuration);
    // Width of the filled part of a progress bar; percentages above 100 fill the bar.
    static int ProgressFillWidth(int nBarWidth, int nPercent);
    // The bar inside a progress cell (empty when the cell is too narrow).
    static CRect ProgressBarRect(const CRect& rcCell);

    void PaintRowBackground(const CRect& rcRow, const CEpisodeRowState& state);
    // Copies frame nFrame of a strip, centred in the cell; nothing for an empty strip.
    void PaintIcon(const CRect& rcCell, const CBitmap& strip, int nFrame);
    // The progress bar of a downloading episode; stores the bar in m_rcProgress.
    void PaintProgress(const CRect& rcCell, CEpisode& episode, const CEpisodeRowState& state);
    // The width of the numbering's slot (gap included) in a title of nTextSpace pixels: the
    // list's slot, at most half the space, so a narrow column still shows the title's start.
    static int NumberingSlot(int nSlotWidth, int nTextSpace);
    // The colour of the numbering in a row: muted, or one that reads on the selection.
    static COLORREF NumberingColor(const CEpisodeRowState& state);
    // The title's colour: the row's, muted for an episode the listener has played (a
    // selected row keeps the selection's text colour).
    static COLORREF TitleColor(COLORREF crRow, BOOL bPlayed, BOOL bSelected);
    // The now-playing mark (when bNowPlaying), the numbering in its slot (when given; never
    // bold) and the title, in bold for an episode that is new to the listener.
    void PaintTitle(CRect rcCell, const QString& strText, const CBitmap& nowPlaying, int nFrame,
                    BOOL bNowPlaying, COLORREF crText, BOOL bNew = FALSE,
                    const CTitleNumbering* pNumbering = nullptr);
    // A podcast's title with the number of its new episodes behind it, "Title (3)", in bold
    // and on one line in rcText; a title too long is cut with an ellipsis so that the number
    // stays in view.
    void PaintCountedTitle(const CRect& rcText, const QString& strTitle, int nCount, COLORREF crText);
    // A cell text on one line, shrunk by the padding, vertically centred, with an ellipsis.
    void PaintCellText(CRect rcCell, const QString& strText, UINT nAlign, COLORREF crText, CFont* pFont = nullptr);

private:
    void DrawLine(int x1, int x2, int y, COLORREF crColor);
    // The list font in bold; null without a list font.
    CFont* BoldFont();

    CDC* m_pDC;
    CFont* m_pListFont;
    CFont* m_pPercentFont;
    CFont m_fontBold; // the list font in bold, made at the first new title
};
