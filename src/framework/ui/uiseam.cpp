/*
 * Routes message boxes, file dialogs, popup menus, the clipboard and opening of URLs through one
 * replaceable object. The free functions ask AfxGetUiSeam for it and get the installed seam or,
 * when there is none, the Qt implementation, whose methods make up most of the code. Its modal
 * calls first cancel any mouse capture and then block until the user answers. InitUiPlatform
 * installs the Qt seam and keeps the layout direction callback up to date.
 */
#include "framework/ui/uiseam.h"

#include "framework/ui/menu.h"
#include "framework/ui/wnd.h"
#include "framework/ui/wndimpl.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <atomic>

namespace {

// Built on first use and kept until the program ends, so its address can be handed out freely.
CQtUiSeam& QtSeam()
{
    static CQtUiSeam s_seam;
    return s_seam;
}

// Null means that nothing is installed. The pointer is not owned, so a seam must outlive its
// installation.
std::atomic<IUiSeam*> g_pSeam{nullptr};

// Looked up anew for each dialog; it is null when no window of the application is active, and the
// dialog then has no parent.
QWidget* DialogParent() { return QApplication::activeWindow(); }

// A modal prompt takes the mouse from whoever holds it, as a dialog does.
void CancelCaptureForModal()
{
    // Sent before the modal event loop starts, so that a drag in progress can end instead of
    // waiting for a button release that the dialog would receive.
    if (CWnd* capture = CWnd::GetCapture())
        capture->SendMessage(WM_CANCELMODE, 0, 0);
}

// Copies the menu item by item, by position, and calls itself for submenus. Only plain items carry
// their command id as action data, which TrackPopupMenu reads back from the chosen action.
void BuildQMenu(QMenu* qmenu, const CMenu& menu)
{
    const int count = menu.GetMenuItemCount();
    for (int i = 0; i < count; ++i) {
        const UINT state = menu.GetMenuState(static_cast<UINT>(i), MF_BYPOSITION);
        if (state & MF_SEPARATOR) {
            qmenu->addSeparator();
            continue;
        }
        const QString text = menu.GetMenuString(static_cast<UINT>(i), MF_BYPOSITION);
        const bool enabled = !(state & (MF_GRAYED | MF_DISABLED));
        if (CMenu* sub = menu.GetSubMenu(i)) {
            QMenu* child = qmenu->addMenu(text);
            child->setEnabled(enabled);
            BuildQMenu(child, *sub);
            continue;
        }
        QAction* action = qmenu->addAction(text);
        action->setData(menu.GetMenuItemID(i));
        action->setEnabled(enabled);
        if (state & MF_CHECKED) {
            // A QAction shows a check mark only when it is checkable; other items stay
            // uncheckable.
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
}

} // namespace

IUiSeam* AfxGetUiSeam()
{
    // Loaded once, so that the test and the result use the same value even if another thread
    // installs a seam in between.
    IUiSeam* seam = g_pSeam.load();
    return seam ? seam : &QtSeam();
}

// Unlike AfxGetUiSeam, gives nullptr when nothing is installed rather than the Qt seam.
IUiSeam* AfxGetInstalledUiSeam() { return g_pSeam.load(); }

void AfxSetUiSeam(IUiSeam* pSeam)
{
    g_pSeam = pSeam;
    // The same object also answers user prompts, so both registrations change together. Passing
    // nullptr makes AfxGetUiSeam fall back to Qt.
    AfxSetUserPrompt(pSeam);
}

BOOL AfxSetClipboardText(const QString& strText)
{
    // The seam reports no result here, so TRUE says only that the text was handed over.
    AfxGetUiSeam()->SetClipboardText(strText);
    return TRUE;
}

QString AfxGetClipboardText() { return AfxGetUiSeam()->GetClipboardText(); }

BOOL AfxOpenUrl(const QUrl& url) { return AfxGetUiSeam()->OpenUrl(url); }

int CQtUiSeam::MessageBox(const QString& text, UINT type)
{
    CancelCaptureForModal();
    QMessageBox box(DialogParent());
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setText(text);
    // The type packs two choices: bits 4 to 7 pick the icon and the low four bits pick the
    // buttons.
    switch (type & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    const UINT buttons = type & 0xF;
    switch (buttons) {
    case MB_YESNOCANCEL: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case 1: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break; // OK and Cancel
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Cancel: return IDCANCEL;
    // Reached when the box ends without one of the four buttons; the answer is then the most
    // negative one that the button set offers.
    default: return buttons == MB_YESNO ? IDNO : buttons == MB_OK ? IDOK : IDCANCEL;
    }
}

// Turns pairs of description and patterns separated by "|" into Qt's form. "Text
// (*.txt)|*.txt;*.log|All|*.*||" becomes "Text (*.txt *.log);;All (*.*)": the empty pair left by
// the closing bars is skipped, and a last part without a partner is ignored.
QString CQtUiSeam::ToQtFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        const QString patterns = parts[i + 1].trimmed();
        if (description.isEmpty() && patterns.isEmpty())
            continue;
        // Qt reads the patterns from the last parentheses, so the description's own go.
        if (const qsizetype open = description.lastIndexOf(QLatin1Char('(')); open > 0 && description.endsWith(QLatin1Char(')')))
            description = description.left(open).trimmed();
        QStringList list = patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : list)
            p = p.trimmed();
        // Both arguments go in with one call, so a "%1" or "%2" inside a description is not
        // replaced in turn.
        filters << QStringLiteral("%1 (%2)").arg(description, list.join(QLatin1Char(' ')));
    }
    return filters.join(QStringLiteral(";;"));
}

QString CQtUiSeam::GetOpenFileName(const QString& filter)
{
    CancelCaptureForModal();
    return QFileDialog::getOpenFileName(DialogParent(), QString(), QString(), ToQtFilter(filter));
}

QString CQtUiSeam::GetSaveFileName(const QString& filter, const QString& strFileName)
{
    CancelCaptureForModal();
    // Qt takes the suggested name through its directory argument and preselects it. A cancelled
    // dialog gives an empty string.
    return QFileDialog::getSaveFileName(DialogParent(), QString(), strFileName, ToQtFilter(filter));
}

QString AfxGetSaveFileName(const QString& filter, const QString& strFileName)
{
    return AfxGetUiSeam()->GetSaveFileName(filter, strFileName);
}

// Blocks until the menu closes and returns the chosen command id, or 0 when it is dismissed. Of
// nFlags only the horizontal alignment is used.
UINT CQtUiSeam::TrackPopupMenu(const CMenu& menu, UINT nFlags, CPoint ptScreen, CWnd* pWnd)
{
    CancelCaptureForModal();
    QMenu qmenu(pWnd ? pWnd->GetWidget() : nullptr);
    BuildQMenu(&qmenu, menu);
    QPoint at(ptScreen.x, ptScreen.y);
    // The width is known only after the items are in. With a menu 120 wide and x at 500, right
    // alignment starts it at 380 and centring at 440.
    const QSize size = qmenu.sizeHint();
    if (nFlags & TPM_RIGHTALIGN)
        at.rx() -= size.width();
    else if (nFlags & TPM_CENTERALIGN)
        at.rx() -= size.width() / 2;
    QAction* chosen = qmenu.exec(at);
    return chosen ? chosen->data().toUInt() : 0;
}

void CQtUiSeam::SetClipboardText(const QString& strText) { QGuiApplication::clipboard()->setText(strText); }

QString CQtUiSeam::GetClipboardText() { return QGuiApplication::clipboard()->text(); }

BOOL CQtUiSeam::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url) ? TRUE : FALSE; }

void InitUiPlatform(QApplication& app, void (*setRightToLeft)(bool rightToLeft))
{
    AfxSetUiSeam(&QtSeam());
    // Static because the connected lambda captures nothing and outlives this call. The callback
    // must not be null, as it is called at once with the current direction.
    static void (*s_setRightToLeft)(bool) = nullptr;
    s_setRightToLeft = setRightToLeft;
    s_setRightToLeft(QGuiApplication::layoutDirection() == Qt::RightToLeft);
    static QMetaObject::Connection s_follow;
    // Calling again replaces the callback without connecting twice, so one direction change gives
    // one call.
    if (!s_follow)
        s_follow = QObject::connect(&app, &QGuiApplication::layoutDirectionChanged, &app,
                                    [](Qt::LayoutDirection d) { s_setRightToLeft(d == Qt::RightToLeft); });
    InstallUiEventFilter();
}
