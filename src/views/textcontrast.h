// Contrast of text against its background, after the WCAG 2 definition: the ratio of the
// two colours' relative luminances, each plus 0.05, the lighter over the darker (1 to 21).
// Rows paint their text with a colour that keeps at least nMinTextContrast against the
// fill behind it.
#pragma once

#include "framework/ui/uidefs.h"

// What normal-sized text needs to stay readable (WCAG level AA).
constexpr double nMinTextContrast = 4.5;

// The relative luminance of an sRGB colour, 0 (black) to 1 (white).
double RelativeLuminance(COLORREF crColor);
// The contrast ratio of two colours, 1 (the same) to 21 (black on white).
double ContrastRatio(COLORREF crA, COLORREF crB);
// crText when it reads on crBack (nMinTextContrast or more); otherwise black or white,
// whichever stands out more from crBack.
COLORREF ReadableTextColor(COLORREF crText, COLORREF crBack);
