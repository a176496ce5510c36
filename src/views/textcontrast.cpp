/*
 * Linearises the channels, weights them into a luminance and compares two luminances to choose a
 * legible text colour.
 */
#include "views/textcontrast.h"

#include <algorithm>
#include <cmath>

namespace {

// One sRGB channel (0-255) as linear light.
double LinearChannel(int nValue)
{
    const double c = nValue / 255.0;
    // Channel values up to 10 take the curve's straight part.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

constexpr COLORREF crBlack = RGB(0, 0, 0);
constexpr COLORREF crWhite = RGB(255, 255, 255);

} // namespace

double RelativeLuminance(COLORREF crColor)
{
    return 0.2126 * LinearChannel(GetRValue(crColor)) + 0.7152 * LinearChannel(GetGValue(crColor)) +
           0.0722 * LinearChannel(GetBValue(crColor));
}

double ContrastRatio(COLORREF crA, COLORREF crB)
{
    const double a = RelativeLuminance(crA) + 0.05;
    const double b = RelativeLuminance(crB) + 0.05;
    // The added 0.05 keeps the divisor above zero for black.
    return std::max(a, b) / std::min(a, b);
}

COLORREF ReadableTextColor(COLORREF crText, COLORREF crBack)
{
    if (ContrastRatio(crText, crBack) >= nMinTextContrast)
        return crText;
    // The two ratios multiply to 21, so the larger is at least 4.58 and meets the minimum; a tie
    // gives black.
    return ContrastRatio(crBlack, crBack) >= ContrastRatio(crWhite, crBack) ? crBlack : crWhite;
}
