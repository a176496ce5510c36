// Mouse cursors: the standard shapes and cursor resources of the resource chain
// (cursors/<id>.png with the hot spot in cursors/<id>.json, {"x": 0, "y": 0}).
// Cursors live for the whole process; handles stay valid.
#pragma once

#include "framework/ui/uidefs.h"

#include <QCursor>

constexpr UINT IDC_ARROW = 32512;
constexpr UINT IDC_IBEAM = 32513;
constexpr UINT IDC_WAIT = 32514;
constexpr UINT IDC_SIZEWE = 32644;
constexpr UINT IDC_SIZENS = 32645;
constexpr UINT IDC_NO = 32648;
constexpr UINT IDC_HAND = 32649;

struct CCursor {
    QCursor cursor;
    QString strName; // "IDC_ARROW"-like for standard shapes, the resource name otherwise
};
using HCURSOR = const CCursor*;

// IDC_ARROW, IDC_SIZENS, IDC_NO ...; unknown ids give the arrow.
HCURSOR LoadStandardCursor(UINT nIDCursor);
// nullptr when no module of the resource chain has the cursor.
HCURSOR LoadCursor(UINT nIDResource);
HCURSOR LoadCursor(const QString& strResourceName);
// Shows the cursor over the window that has the mouse capture, else over the window whose
// mouse message is being handled. nullptr shows the arrow (a missing cursor resource must
// not hide the pointer). Returns the cursor set before.
HCURSOR SetCursor(HCURSOR hCursor);
// The cursor set last (nullptr before any).
HCURSOR GetCursor();
