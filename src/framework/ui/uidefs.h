// Values and small types of the UI platform layer: standard window messages and their
// parameter packing, window and control styles, notification records, drawing flags and
// colours. The numbers follow the conventions the system's UI code was written against,
// so that messages keep their meaning wherever they are sent.
#pragma once

#include "framework/core/resources.h"
#include "framework/core/types.h"

#include <QRect>
#include <QString>

using BYTE = quint8;
using WORD = quint16;
using DWORD = quint32;
using UINT_PTR = quintptr;
using DWORD_PTR = quintptr;
using INT_PTR = qintptr;
using COLORREF = quint32; // 0x00BBGGRR

class CBrush;
using HBRUSH = const CBrush*; // a brush, or nullptr for none

struct CSize {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const CSize&, const CSize&) = default;
};

// --- parameter packing -----------------------------------------------------------------
constexpr WORD LOWORD(quintptr v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(quintptr v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr DWORD MAKELONG(WORD lo, WORD hi) { return static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16); }
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) { return MAKELONG(lo, hi); }
// Points travel as two signed 16-bit halves.
constexpr LPARAM MAKELPARAM(int lo, int hi)
{
    return static_cast<LPARAM>(static_cast<qint32>(MAKELONG(static_cast<WORD>(lo), static_cast<WORD>(hi))));
}
constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<qint16>(LOWORD(static_cast<quintptr>(l))); }
constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<qint16>(HIWORD(static_cast<quintptr>(l))); }
inline LPARAM PointToLParam(CPoint p) { return MAKELPARAM(p.x, p.y); }
inline CPoint LParamToPoint(LPARAM l) { return CPoint{GET_X_LPARAM(l), GET_Y_LPARAM(l)}; }

// --- colours ------------------------------------------------------------------------------
constexpr COLORREF RGB(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return c & 0xFF; }
constexpr int GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }

// System colours, read from the application palette.
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
COLORREF GetSysColor(int nIndex);

// --- rectangles ---------------------------------------------------------------------------
inline QRect ToQRect(const CRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
inline CRect ToCRect(const QRect& r) { return CRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
inline void OffsetRect(CRect* r, int dx, int dy)
{
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
}
inline void InflateRect(CRect* r, int dx, int dy)
{
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
}
// Empty result (all zero) when the two do not meet; returns whether they meet.
BOOL IntersectRect(CRect* dst, const CRect& a, const CRect& b);
// The smallest rectangle holding both; an empty input is ignored.
BOOL UnionRect(CRect* dst, const CRect& a, const CRect& b);

// --- standard messages --------------------------------------------------------------------
constexpr UINT WM_CREATE = 0x0001;        // lParam CREATESTRUCT*; -1 from the handler fails creation
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;          // wParam SIZE_*, lParam MAKELPARAM(cx, cy)
constexpr UINT WM_ACTIVATE = 0x0006;      // wParam MAKEWPARAM(WA_*, minimized), lParam other HWND
constexpr UINT WM_SETFOCUS = 0x0007;      // wParam the HWND that lost the focus
constexpr UINT WM_KILLFOCUS = 0x0008;     // wParam the HWND that gets the focus
constexpr UINT WM_SETREDRAW = 0x000B;     // wParam TRUE/FALSE
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_ERASEBKGND = 0x0014;    // wParam CDC*; non-zero result: erased
constexpr UINT WM_SHOWWINDOW = 0x0018;    // wParam shown, lParam status
constexpr UINT WM_CANCELMODE = 0x001F;    // the mouse is taken away (a modal dialog starts)
constexpr UINT WM_SETFONT = 0x0030;       // wParam CFont*, lParam redraw
constexpr UINT WM_SETCURSOR = 0x0020;     // wParam HWND under the mouse, lParam MAKELPARAM(HTCLIENT, mouse message)
constexpr UINT WM_NOTIFY = 0x004E;        // wParam control id, lParam NMHDR* (valid during the send)
constexpr UINT WM_CONTEXTMENU = 0x007B;   // wParam HWND, lParam screen point (-1, -1 from the keyboard)
constexpr UINT WM_KEYDOWN = 0x0100;       // wParam VK_*, lParam repeat count | flags
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_SYSKEYDOWN = 0x0104;    // a key pressed together with Alt
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_HSCROLL = 0x0114;       // wParam MAKEWPARAM(SB_*, position), lParam scroll bar HWND or 0
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_MOUSEMOVE = 0x0200;     // wParam MK_*, lParam client point
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MOUSEWHEEL = 0x020A;    // wParam MAKEWPARAM(MK_*, delta), lParam screen point
constexpr UINT WM_CAPTURECHANGED = 0x0215; // lParam the HWND that takes the capture (0: none)
constexpr UINT WM_MOUSELEAVE = 0x02A3;

// Mouse key flags.
constexpr UINT MK_LBUTTON = 0x0001;
constexpr UINT MK_RBUTTON = 0x0002;
constexpr UINT MK_SHIFT = 0x0004;
constexpr UINT MK_CONTROL = 0x0008;
constexpr UINT MK_MBUTTON = 0x0010;

constexpr UINT SIZE_RESTORED = 0;
constexpr UINT HTCLIENT = 1;
constexpr UINT WA_INACTIVE = 0;
constexpr UINT WA_ACTIVE = 1;
constexpr UINT WA_CLICKACTIVE = 2;

// Virtual key codes (letters and digits are their upper-case ASCII codes).
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_INSERT = 0x2D;
constexpr UINT VK_DELETE = 0x2E;
constexpr UINT VK_APPS = 0x5D;
constexpr UINT VK_F1 = 0x70;
// The state of VK_SHIFT, VK_CONTROL or VK_MENU during the input event being handled:
// negative while the key is down, as the system's code tests it (GetKeyState(VK_CONTROL) < 0).
short GetKeyState(int nVirtKey);

// Messages examined before dispatch (PreTranslateMessage). Only key messages go through it.
struct MSG {
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    CPoint pt;
};

// --- window styles ------------------------------------------------------------------------
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_CHILD = 0x40000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_DISABLED = 0x08000000u;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000u;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_BORDER = 0x00800000u;
constexpr DWORD WS_VSCROLL = 0x00200000u;
constexpr DWORD WS_HSCROLL = 0x00100000u;
constexpr DWORD WS_THICKFRAME = 0x00040000u;
constexpr DWORD WS_TABSTOP = 0x00010000u;

constexpr DWORD WS_EX_TOPMOST = 0x00000008u;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020u;
constexpr DWORD WS_EX_RTLREADING = 0x00002000u;
constexpr DWORD WS_EX_LAYOUTRTL = 0x00400000u; // right-to-left layout of the window and its children

// ShowWindow and SetWindowPos.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWNA = 8;
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

// RedrawWindow.
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_NOERASE = 0x0020;
constexpr UINT RDW_NOCHILDREN = 0x0040;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;
constexpr UINT RDW_NOFRAME = 0x0800;

// Scroll bars and scroll requests (WM_VSCROLL / WM_HSCROLL).
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr UINT SB_LINEUP = 0;
constexpr UINT SB_LINELEFT = 0;
constexpr UINT SB_LINEDOWN = 1;
constexpr UINT SB_LINERIGHT = 1;
constexpr UINT SB_PAGEUP = 2;
constexpr UINT SB_PAGELEFT = 2;
constexpr UINT SB_PAGEDOWN = 3;
constexpr UINT SB_PAGERIGHT = 3;
constexpr UINT SB_THUMBPOSITION = 4;
constexpr UINT SB_THUMBTRACK = 5;
constexpr UINT SB_TOP = 6;
constexpr UINT SB_BOTTOM = 7;
constexpr UINT SB_ENDSCROLL = 8;

// Dialog key handling: what a focused control wants to receive itself (OnGetDlgCode).
constexpr UINT DLGC_WANTARROWS = 0x0001;
constexpr UINT DLGC_WANTTAB = 0x0002;
constexpr UINT DLGC_WANTALLKEYS = 0x0004; // Enter and Escape included
constexpr UINT DLGC_WANTCHARS = 0x0080;

// --- control styles and notification codes ----------------------------------------------
// Command notification codes (HIWORD of WM_COMMAND's wParam).
constexpr UINT BN_CLICKED = 0;
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT CBN_EDITCHANGE = 5;
constexpr UINT EN_CHANGE = 0x0300;

constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_RIGHT = 0x0002;
constexpr DWORD SS_BITMAP = 0x000E;
constexpr DWORD SS_NOPREFIX = 0x0080;
constexpr DWORD SS_CENTERIMAGE = 0x0200;
constexpr DWORD SS_ENDELLIPSIS = 0x4000;
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_OWNERDRAW = 0x000B;
constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;
constexpr int BST_INDETERMINATE = 2;
constexpr DWORD CBS_DROPDOWN = 0x0002;     // editable
constexpr DWORD CBS_DROPDOWNLIST = 0x0003; // choose from the list only
constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
constexpr DWORD CBS_SORT = 0x0100;
constexpr int CB_ERR = -1;
constexpr int CB_ERRSPACE = -2;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD PBS_SMOOTH = 0x0001;
constexpr DWORD TTS_ALWAYSTIP = 0x0001;
constexpr DWORD TTS_NOPREFIX = 0x0002;

// List control (report view).
constexpr DWORD LVS_REPORT = 0x0001;
constexpr DWORD LVS_SINGLESEL = 0x0004;
constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;
constexpr DWORD LVS_NOSORTHEADER = 0x8000;
constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
constexpr DWORD LVS_EX_CHECKBOXES = 0x0004;
constexpr DWORD LVS_EX_HEADERDRAGDROP = 0x0010;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;
constexpr DWORD LVS_EX_LABELTIP = 0x4000;

constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;
constexpr UINT LVIS_STATEIMAGEMASK = 0xF000; // check box: image 1 unticked, 2 ticked
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT i) { return i << 12; }
constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIF_PARAM = 0x0004;
constexpr UINT LVIF_STATE = 0x0008;
constexpr int LVNI_ALL = 0x0000;
constexpr int LVNI_FOCUSED = 0x0001;
constexpr int LVNI_SELECTED = 0x0002;
constexpr UINT LVIR_BOUNDS = 0;
constexpr UINT LVIR_ICON = 1;
constexpr UINT LVIR_LABEL = 2;
constexpr UINT LVHT_NOWHERE = 0x0001;
constexpr UINT LVHT_ONITEMICON = 0x0002;
constexpr UINT LVHT_ONITEMLABEL = 0x0004;
constexpr UINT LVHT_ONITEMSTATEICON = 0x0008; // on the check box
constexpr UINT LVHT_ONITEM = LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON;
constexpr int LVCFMT_LEFT = 0;
constexpr int LVCFMT_RIGHT = 1;
constexpr int LVCFMT_CENTER = 2;
constexpr UINT LVFI_PARAM = 0x0001;
constexpr UINT LVFI_STRING = 0x0002;

// Header control items.
constexpr UINT HDI_WIDTH = 0x0001;
constexpr UINT HDI_TEXT = 0x0002;
constexpr UINT HDI_FORMAT = 0x0004;
constexpr UINT HDI_LPARAM = 0x0008;
constexpr int HDF_LEFT = 0x0000;
constexpr int HDF_RIGHT = 0x0001;
constexpr int HDF_CENTER = 0x0002;
constexpr int HDF_JUSTIFYMASK = 0x0003;
constexpr int HDF_STRING = 0x4000;

// WM_NOTIFY codes (negative numbers as unsigned).
constexpr UINT NM_CLICK = static_cast<UINT>(-2);
constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
constexpr UINT NM_RETURN = static_cast<UINT>(-4);
constexpr UINT NM_RCLICK = static_cast<UINT>(-5);
constexpr UINT LVN_ITEMCHANGED = static_cast<UINT>(-101);
constexpr UINT LVN_DELETEITEM = static_cast<UINT>(-103);
constexpr UINT LVN_DELETEALLITEMS = static_cast<UINT>(-104);
constexpr UINT LVN_BEGINDRAG = static_cast<UINT>(-109);
constexpr UINT LVN_ITEMACTIVATE = static_cast<UINT>(-114);
constexpr UINT HDN_ITEMCHANGED = static_cast<UINT>(-321);
constexpr UINT HDN_ITEMCLICK = static_cast<UINT>(-322);
constexpr UINT HDN_BEGINTRACK = static_cast<UINT>(-326);
constexpr UINT HDN_ENDTRACK = static_cast<UINT>(-327);

// Notification records. Each starts with its NMHDR, so a handler given the NMHDR* casts it
// to the record of its code: NMLISTVIEW for LVN_ITEMCHANGED, LVN_DELETEITEM and
// LVN_BEGINDRAG; NMITEMACTIVATE for NM_CLICK, NM_DBLCLK, NM_RCLICK and LVN_ITEMACTIVATE;
// NMHEADER for HDN_*. They live on the sender's stack: valid during the send only.
struct NMHDR {
    HWND hwndFrom = 0;
    UINT_PTR idFrom = 0;
    UINT code = 0;
};
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0; // LVIF_STATE for state changes
    CPoint ptAction;   // LVN_BEGINDRAG: where the button went down, client coordinates
    LPARAM lParam = 0; // the row's item data
};
struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem = -1; // -1: not on a row
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    CPoint ptAction; // client coordinates
    LPARAM lParam = 0;
    UINT uKeyFlags = 0;
};
struct HDITEM {
    UINT mask = 0; // HDI_*
    int cxy = 0;   // width
    QString strText;
    int fmt = 0;   // HDF_*
    LPARAM lParam = 0;
};
struct NMHEADER {
    NMHDR hdr;
    int iItem = -1;
    int iButton = 0;
    HDITEM* pitem = nullptr;
};
using LPNMHDR = NMHDR*;
using LPNMLISTVIEW = NMLISTVIEW*;
using LPNMITEMACTIVATE = NMITEMACTIVATE*;
using LPNMHEADER = NMHEADER*;

// String resources by id, along the resource chain (empty when no module has it).
inline QString LoadString(UINT nID) { return LoadResourceString(nID); }

// --- painting -----------------------------------------------------------------------------
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004; // with DT_SINGLELINE
constexpr UINT DT_BOTTOM = 0x0008;  // with DT_SINGLELINE
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800; // accepted; "&" is always drawn as it stands
constexpr UINT DT_PATH_ELLIPSIS = 0x4000;
constexpr UINT DT_END_ELLIPSIS = 0x8000;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr DWORD SRCCOPY = 0x00CC0020u;
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
// Stock objects (CDC::SelectStockObject).
constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int DEFAULT_GUI_FONT = 17;
// GetClipBox results.
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
// Control colour requests (OnCtlColor).
constexpr UINT CTLCOLOR_EDIT = 1;
constexpr UINT CTLCOLOR_LISTBOX = 2;
constexpr UINT CTLCOLOR_BTN = 3;
constexpr UINT CTLCOLOR_DLG = 4;
constexpr UINT CTLCOLOR_STATIC = 6;

// Constant-alpha blending (CDC::AlphaBlend).
constexpr BYTE AC_SRC_OVER = 0;
constexpr BYTE AC_SRC_ALPHA = 1; // also use the source's own alpha channel
struct BLENDFUNCTION {
    BYTE BlendOp = AC_SRC_OVER;
    BYTE BlendFlags = 0;
    BYTE SourceConstantAlpha = 255;
    BYTE AlphaFormat = 0;
};

// --- menus --------------------------------------------------------------------------------
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;
