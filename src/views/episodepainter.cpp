/*
 * Paints the parts of a list row onto a device context that the caller supplies: background,
 * icons, progress bar, titles and plain cell texts. The static helpers work out frames, colours,
 * widths and shortened durations without touching the context, and the painting methods combine
 * them. The background has to come first, because it fills the whole row and the texts are drawn
 * transparently over it. Text drawing changes the context's font, colour and background mode under
 * a scope guard, while the progress bar also narrows the clip region and restores it itself.
 */
#include "views/episodepainter.h"

#include "store/episode.h"
#include "store/podcastdefs.h"
#include "views/textcontrast.h"

#include <algorithm>

namespace {

// Puts the DC's font, text colour and background mode back when a cell is done, so one
// cell's settings never leak into the next.
class CTextStateSaver {
public:
    // Reads the state at construction, so it must be created before the first SelectObject or
    // colour change of its scope.
    explicit CTextStateSaver(CDC* pDC)
        : m_pDC(pDC), m_pFont(pDC->GetCurrentFont()), m_crText(pDC->GetTextColor()), m_nBkMode(pDC->GetBkMode())
    {
    }
    ~CTextStateSaver()
    {
        // With no current font at the start there is nothing to select back.
        if (m_pFont)
            m_pDC->SelectObject(m_pFont);
        m_pDC->SetTextColor(m_crText);
        m_pDC->SetBkMode(m_nBkMode);
    }
    // A copy would restore the same state a second time, at the end of its own scope.
    CTextStateSaver(const CTextStateSaver&) = delete;
    CTextStateSaver& operator=(const CTextStateSaver&) = delete;

private:
    CDC* m_pDC;
    CFont* m_pFont;
    COLORREF m_crText;
    int m_nBkMode;
};

// DT_VCENTER works only together with DT_SINGLELINE. DT_NOPREFIX keeps an ampersand in a title as
// a character instead of underlining the next one.
constexpr UINT nCellTextFormat = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;

} // namespace

// The context and fonts are borrowed and must outlive the painter. Either font may be null: text
// then falls back to a font already at hand.
CEpisodePainter::CEpisodePainter(CDC* pDC, CFont* pListFont, CFont* pPercentFont)
    : m_pDC(pDC), m_pListFont(pListFont), m_pPercentFont(pPercentFont)
{
}

int CEpisodePainter::FrameIndex(const CEpisodeRowState& state)
{
    if (state.bSelected)
        return state.bListFocus ? 2 : 3;
    return (state.nRow % 2) ? 1 : 0;
}

COLORREF CEpisodePainter::TextColor(int nStatus, BOOL bSelected)
{
    // Only these two statuses look at bSelected. The others give the same grey on a selected row,
    // which callers pass through ReadableText.
    if (nStatus == EPISODE_DOWNLOADING || nStatus == EPISODE_DOWNLOADED)
        return GetSysColor(bSelected ? COLOR_WINDOW : COLOR_WINDOWTEXT);
    return EpisodeColors::crInactiveText;
}

QString CEpisodePainter::ShortenDuration(const QString& strDuration)
{
    if (strDuration.isEmpty())
        return {};
    qsizetype first = 0;
    // Zeros and colons are skipped together up to the first other digit: "00:10:00" loses three
    // characters and becomes "10:00", while "00:00:45" is left as "45" and takes the path below.
    while (first < strDuration.size() && (strDuration[first] == u'0' || strDuration[first] == u':'))
        ++first;
    QString shown = strDuration.mid(first);
    if (shown.contains(u':'))
        return shown;
    // Only seconds are left (or nothing, for a zero duration): keep them as two digits
    // behind "0:", so 5 seconds read 0:05 rather than 0:5.
    return QStringLiteral("0:") + shown.rightJustified(2, u'0');
}

int CEpisodePainter::ProgressFillWidth(int nBarWidth, int nPercent)
{
    if (nBarWidth <= 0 || nPercent < 0)
        return 0;
    // The fraction is cut off, not rounded: a bar of 90 pixels at 55 percent gives 49.5, so 49,
    // and at 1 percent nothing is filled.
    return static_cast<int>((nBarWidth * std::min(nPercent, 100)) * 0.01);
}

CRect CEpisodePainter::ProgressBarRect(const CRect& rcCell)
{
    CRect bar{rcCell.left + nCellPadding, rcCell.top + nBarPaddingY, rcCell.right - nCellPadding,
              rcCell.bottom - nBarPaddingY};
    // A cell of ten pixels or less has no width left after the padding on both sides. The height
    // is not tested here.
    if (bar.right <= bar.left)
        return {};
    return bar;
}

COLORREF CEpisodePainter::SelectionFill(const CEpisodeRowState& state)
{
    return state.bListFocus ? EpisodeColors::crSelectedFocused : EpisodeColors::crSelectedUnfocused;
}

COLORREF CEpisodePainter::ReadableText(COLORREF crText, const CEpisodeRowState& state)
{
    // The system's window colour on the fixed selection fills reads in the focused list
    // (white on purple) but not in the other (white on light grey), nor does the grey of
    // episodes without a file on either.
    return state.bSelected ? ReadableTextColor(crText, SelectionFill(state)) : crText;
}

void CEpisodePainter::DrawLine(int x1, int x2, int y, COLORREF crColor)
{
    // x2 is exclusive, so lines that share an end do not overlap.
    m_pDC->FillSolidRect(x1, y, x2 - x1, 1, crColor);
}

void CEpisodePainter::PaintRowBackground(const CRect& rcRow, const CEpisodeRowState& state)
{
    using namespace EpisodeColors;
    if (state.bSelected) {
        m_pDC->FillSolidRect(rcRow, SelectionFill(state));
        DrawLine(rcRow.left, rcRow.right, rcRow.bottom - 1,
                 state.bListFocus ? crSelectedFocusedLine : crSelectedUnfocusedLine);
        // A selected row ends here, so it shows no focus lines even when it is focused.
        return;
    }
    m_pDC->FillSolidRect(rcRow, (state.nRow % 2) ? crOddRow : crEvenRow);
    DrawLine(rcRow.left, rcRow.right, rcRow.bottom - 1, crRowLine);
    if (state.bFocused) {
        DrawLine(rcRow.left, rcRow.right, rcRow.top, crFocusLine);
        // Lies on the same pixels as the row line drawn above, so it must come after it.
        DrawLine(rcRow.left, rcRow.right, rcRow.bottom - 1, crFocusLine);
    }
}

void CEpisodePainter::PaintIcon(const CRect& rcCell, const CBitmap& strip, int nFrame)
{
    const CSize size = strip.GetSize();
    const int frameWidth = size.cx / nStripFrames;
    // The integer division gives 0 for a strip narrower than four pixels as well as for an empty
    // one.
    if (frameWidth <= 0 || size.cy <= 0)
        return;
    const int x = rcCell.left + (rcCell.Width() - frameWidth) / 2;
    const int y = rcCell.top + (rcCell.Height() - size.cy) / 2;
    m_pDC->BitBlt(x, y, frameWidth, size.cy, strip, frameWidth * nFrame, 0);
}

void CEpisodePainter::PaintProgress(const CRect& rcCell, CEpisode& episode, const CEpisodeRowState& state)
{
    const CRect bar = ProgressBarRect(rcCell);
    if (bar.IsRectEmpty())
        return;
    // The download worker repaints exactly this rectangle as the transfer moves on.
    episode.m_rcProgress = bar;

    const bool grey = state.bSelected && !state.bListFocus;
    const COLORREF crBar = grey ? EpisodeColors::crProgressUnfocused : GetSysColor(COLOR_HIGHLIGHT);
    const CBrush brush(crBar);
    m_pDC->FrameRect(bar, &brush);
    // A negative percentage (nothing known yet) shows the empty frame only.
    const int percent = episode.m_nPercent.load();
    if (percent < 0)
        return;
    // Fill and text use the one percentage loaded above, so they agree even if the value changes
    // during painting.
    const int fill = ProgressFillWidth(bar.Width(), percent);
    if (fill > 0)
        m_pDC->FillSolidRect(bar.left, bar.top, fill, bar.Height(), crBar);
    if (bar.Width() <= nMinPercentBarWidth)
        return;

    // The text crosses the edge of the fill: the part over the fill is drawn in the colour
    // that reads on the fill, the rest in the row's text colour, so every digit stands out
    // from what is behind it.
    CTextStateSaver saver(m_pDC);
    if (m_pPercentFont)
        m_pDC->SelectObject(m_pPercentFont);
    m_pDC->SetBkMode(TRANSPARENT);
    const QString text = QString::asprintf("%d%%", percent);
    CRect rcText = bar;
    m_pDC->SetTextColor(ReadableText(TextColor(episode.m_nStatus.load(), state.bSelected), state));
    m_pDC->DrawText(text, &rcText, DT_CENTER | nCellTextFormat);
    if (fill <= 0)
        return;
    // Intersecting can only narrow the clip, so the old region is kept and put back at the end.
    // Otherwise everything painted later would be confined to the fill.
    const QRegion clip = m_pDC->GetDeviceClip();
    m_pDC->IntersectClipRect(bar.left, bar.top, bar.left + fill, bar.bottom);
    m_pDC->SetTextColor(GetSysColor(grey ? COLOR_WINDOWTEXT : COLOR_HIGHLIGHTTEXT));
    // Both passes centre the text in the whole bar, so the digits coincide. With a 90 pixel bar at
    // 50 percent, the second pass shows only in the left 45 pixels.
    rcText = bar;
    m_pDC->DrawText(text, &rcText, DT_CENTER | nCellTextFormat);
    m_pDC->SetDeviceClip(clip);
}

COLORREF CEpisodePainter::TitleColor(COLORREF crRow, BOOL bPlayed, BOOL bSelected)
{
    return bPlayed && !bSelected ? EpisodeColors::crPlayedText : crRow;
}

int CEpisodePainter::NumberingSlot(int nSlotWidth, int nTextSpace)
{
    if (nSlotWidth <= 0 || nTextSpace <= 0)
        return 0;
    // A slot of 60 stays 60 in a space of 200, but shrinks to 40 in a space of 80.
    return std::min(nSlotWidth, nTextSpace / 2);
}

COLORREF CEpisodePainter::NumberingColor(const CEpisodeRowState& state)
{
    return ReadableText(EpisodeColors::crNumberingText, state);
}

void CEpisodePainter::PaintTitle(CRect rcCell, const QString& strText, const CBitmap& nowPlaying, int nFrame,
                                 BOOL bNowPlaying, COLORREF crText, BOOL bNew, const CTitleNumbering* pNumbering)
{
    rcCell.left += nCellPadding;
    const int markWidth = nowPlaying.GetSize().cx / nStripFrames;
    const int markHeight = nowPlaying.GetSize().cy;
    if (bNowPlaying && markWidth > 0 && markHeight > 0)
        m_pDC->BitBlt(rcCell.left, rcCell.top + (rcCell.Height() - markHeight) / 2, markWidth, markHeight, nowPlaying,
                      markWidth * nFrame, 0);
    // The space of the mark is kept in every row, so titles line up.
    rcCell.left += markWidth > 0 ? markWidth : nNowPlayingWidth;
    if (pNumbering) {
        const int slot = NumberingSlot(pNumbering->nSlotWidth, rcCell.Width() - 2 * nCellPadding);
        if (slot > 0) {
            CRect rcNumbering = rcCell;
            // PaintCellText takes the padding off both sides, so it is added here. A slot of 60
            // leaves 54 pixels for the numbering, then the gap of 6 before the title's text.
            rcNumbering.right = rcCell.left + 2 * nCellPadding + slot - nNumberingGap;
            PaintCellText(rcNumbering, pNumbering->strText, DT_LEFT, pNumbering->crText);
            rcCell.left += slot;
        }
    }
    PaintCellText(rcCell, strText.trimmed(), DT_LEFT, crText, bNew ? BoldFont() : nullptr);
}

CFont* CEpisodePainter::BoldFont()
{
    if (!m_pListFont)
        return nullptr;
    // The bold font is made once and kept for the painter's life, so a later change of the list
    // font is not picked up. The returned pointer belongs to the painter.
    if (!m_fontBold.GetSafeHandle()) {
        QFont bold = m_pListFont->GetQFont();
        bold.setBold(true);
        m_fontBold.CreateFromQFont(bold);
    }
    return &m_fontBold;
}

void CEpisodePainter::PaintCountedTitle(const CRect& rcText, const QString& strTitle, int nCount, COLORREF crText)
{
    if (rcText.right <= rcText.left)
        return;
    CTextStateSaver saver(m_pDC);
    // Selected before anything is measured, since the widths below depend on the font.
    if (CFont* font = BoldFont())
        m_pDC->SelectObject(font);
    m_pDC->SetTextColor(crText);
    m_pDC->SetBkMode(TRANSPARENT);
    const QString count = QStringLiteral(" (%1)").arg(nCount);
    const int countWidth = m_pDC->GetTextExtent(count).cx;
    CRect rcTitle = rcText;
    // The count's width is reserved first. In 100 pixels with a count of 24, a title of 50 ends at
    // 50 with the count right behind it, and one of 120 is cut at 76.
    rcTitle.right = std::min(rcText.right - countWidth, rcText.left + m_pDC->GetTextExtent(strTitle).cx);
    if (rcTitle.right > rcTitle.left)
        m_pDC->DrawText(strTitle, &rcTitle, DT_LEFT | nCellTextFormat);
    CRect rcCount = rcText;
    // When the count alone is wider than the space, the title's right edge falls left of the
    // start. The count then begins at the start and is itself shortened.
    rcCount.left = std::max(rcTitle.right, rcText.left);
    m_pDC->DrawText(count, &rcCount, DT_LEFT | nCellTextFormat);
}

void CEpisodePainter::PaintCellText(CRect rcCell, const QString& strText, UINT nAlign, COLORREF crText, CFont* pFont)
{
    rcCell.left += nCellPadding;
    rcCell.right -= nCellPadding;
    if (strText.isEmpty() || rcCell.right <= rcCell.left)
        return;
    CTextStateSaver saver(m_pDC);
    // Without a font of its own the cell uses the list font, and without that whatever the context
    // holds.
    if (CFont* font = pFont ? pFont : m_pListFont)
        m_pDC->SelectObject(font);
    m_pDC->SetTextColor(crText);
    m_pDC->SetBkMode(TRANSPARENT);
    m_pDC->DrawText(strText, &rcCell, nAlign | nCellTextFormat);
}
