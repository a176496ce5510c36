/*
 * Runs a modal dialog from creation to result: DoModal makes the window, moves the widgets of a Qt
 * Designer template into it, lets OnInitDialog fill them, colours them, then blocks in a nested
 * event loop. EndDialog can come at any point once the window exists, so m_bEnded records it for
 * the steps still ahead, while m_pLoop is set only as long as the loop object lives. Escape, Enter
 * and the close box are turned into WM_COMMAND, so they reach OnOK and OnCancel by the same
 * message map as a button.
 */
#include "framework/ui/dialog.h"

#include "framework/core/resources.h"
#include "framework/core/userprompt.h"
#include "framework/ui/dc.h"
#include "framework/ui/uiseam.h"
#include "framework/ui/wndimpl.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSizeGrip>
#include <QDialog>
#include <QTextEdit>
#include <QTimer>
#include <QUiLoader>
#include <memory>
#include <vector>

namespace {

// The whole name must parse as a decimal number: "11506" passes, "label_2" and an empty name do
// not.
bool IsNumericName(const QWidget* w)
{
    bool ok = false;
    w->objectName().toInt(&ok);
    return ok;
}

bool IsMultiLineEdit(const QWidget* w) { return qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w); }

// False also for widgets that are no edits at all, so callers test the kind first.
bool IsReadOnlyEdit(const QWidget* w)
{
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->isReadOnly();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(w))
        return e->isReadOnly();
    if (auto* e = qobject_cast<const QTextEdit*>(w))
        return e->isReadOnly();
    return false;
}

// The colour request a control would make; 0 for containers and our own windows.
UINT ControlColorType(const QWidget* w)
{
    // Tested first, so that one of our windows is never matched by the Qt classes below.
    if (dynamic_cast<const CWndWidget*>(w))
        return 0;
    if (qobject_cast<const QLineEdit*>(w) || IsMultiLineEdit(w))
        return IsReadOnlyEdit(w) ? CTLCOLOR_STATIC : CTLCOLOR_EDIT;
    if (auto* combo = qobject_cast<const QComboBox*>(w))
        return combo->isEditable() ? CTLCOLOR_EDIT : CTLCOLOR_LISTBOX;
    if (qobject_cast<const QPushButton*>(w))
        return CTLCOLOR_BTN;
    // A QPushButton is a QAbstractButton too, so its test has to come earlier; check boxes and
    // radio buttons end up here.
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) || qobject_cast<const QGroupBox*>(w))
        return CTLCOLOR_STATIC;
    // The multi-line edits are scroll areas as well, but they were answered above.
    if (qobject_cast<const QProgressBar*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
        qobject_cast<const QAbstractSpinBox*>(w))
        return CTLCOLOR_STATIC;
    return 0;
}

// The controls of a dialog: the parts inside a control (a combo box's edit, a view's
// viewport) are not controls of their own; group boxes are controls and containers.
void CollectControls(QWidget* parent, std::vector<QWidget*>& out)
{
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow())
            continue;
        const UINT type = ControlColorType(w);
        if (type != 0)
            out.push_back(w);
        // A group box holding two radio buttons gives three entries. Our own windows also have
        // type 0, but their insides are left alone.
        if (type == 0 || qobject_cast<QGroupBox*>(w))
            if (!dynamic_cast<CWndWidget*>(w))
                CollectControls(w, out);
    }
}

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

} // namespace

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() { DestroyWindow(); }

// Needs the dialog's widget to exist. All failures are found before anything is moved, so a false
// return leaves that widget as it was.
bool CDialog::LoadTemplate()
{
    const QString path = FindResourceFile(QStringLiteral("dialogs"), m_nIDTemplate, QStringLiteral(".ui"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    QUiLoader loader;
    // Owns whatever is not moved out below; the emptied root is deleted on return.
    std::unique_ptr<QWidget> form(loader.load(&file));
    if (!form)
        return false;
    QWidget* w = GetWidget();
    SetWindowText(form->windowTitle());
    // Taken while the form still has its layout, since sizeHint depends on it.
    const QSize size = form->size().isValid() && !form->size().isEmpty() ? form->size() : form->sizeHint();
    // Copied only when the template sets it; otherwise the dialog goes on inheriting its font.
    if (form->testAttribute(Qt::WA_SetFont))
        w->setFont(form->font());
    if (form->testAttribute(Qt::WA_SetPalette))
        w->setPalette(form->palette());
    if (!form->styleSheet().isEmpty())
        w->setStyleSheet(form->styleSheet());

    // The template's tab order, to be put back after the move.
    std::vector<QPointer<QWidget>> tabOrder;
    // The focus chain is a ring, so the walk ends on coming back to the root. Moving a widget to
    // another window changes the chain, hence the list beforehand.
    for (QWidget* f = form->nextInFocusChain(); f && f != form.get(); f = f->nextInFocusChain())
        if (f->focusPolicy() & Qt::TabFocus)
            tabOrder.emplace_back(f);

    // The layout first: it takes its widgets along (a widget leaving its parent on its own
    // would leave the layout too). Then the widgets placed without a layout.
    if (QLayout* layout = form->layout())
        w->setLayout(layout);
    const QObjectList children = form->children(); // a copy: moving a child changes the list
    for (QObject* o : children) {
        auto* child = qobject_cast<QWidget*>(o);
        if (!child || qobject_cast<QSizeGrip*>(child))
            continue; // a dialog's own size grip stays with the template
        // setParent hides a widget, so the state is read before and put back after; what the
        // template hides stays hidden.
        const bool hidden = child->isHidden();
        child->setParent(w);
        child->setVisible(!hidden);
    }
    // Links neighbours: for A, B, C the calls are (A, B) and (B, C). Fewer than two entries need
    // none.
    for (size_t i = 1; i < tabOrder.size(); ++i)
        if (tabOrder[i - 1] && tabOrder[i])
            QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);

    w->resize(size);
    auto* templateDialog = qobject_cast<QDialog*>(form.get());
    // A missing property reads as false, so the fixed size is the default.
    if (form->property("resizable").toBool() || (templateDialog && templateDialog->isSizeGripEnabled()))
        w->setMinimumSize(form->minimumSize());
    else
        w->setFixedSize(size);

    // The search is recursive, so controls nested in group boxes get their record too.
    for (QWidget* c : w->findChildren<QWidget*>())
        if (!c->isWindow() && IsNumericName(c))
            CWndRecord::Ensure(c);
    return true;
}

// Handlers called on the way may end the dialog or destroy its window, so the later steps test
// GetSafeHwnd and m_bEnded again.
INT_PTR CDialog::DoModal()
{
    // A dialog that already has a window cannot be run a second time.
    if (GetSafeHwnd())
        return -1;
    // Checked early, so that a missing template neither disturbs the mouse capture nor creates a
    // window.
    if (FindResourceFile(QStringLiteral("dialogs"), m_nIDTemplate, QStringLiteral(".ui")).isEmpty())
        return -1;
    // The mouse is taken away from whoever holds it, as when any dialog opens.
    if (CWnd* capture = GetCapture())
        capture->SendMessage(WM_CANCELMODE, 0, 0);

    // The owner is a top-level window: the parent's, else the main window's. With neither, the
    // dialog is not centred.
    QWidget* owner = nullptr;
    if (m_pParentWnd && m_pParentWnd->GetWidget())
        owner = m_pParentWnd->GetWidget()->window();
    else if (CWnd* main = CWnd::FromHandle(AfxGetMainWnd()); main && main->GetWidget())
        owner = main->GetWidget()->window();

    // Reset so that the same object can run again; -1 remains the result if the window goes
    // without EndDialog.
    m_bEnded = false;
    m_nResult = -1;
    if (!CreateInWidget(0, QString(), WS_POPUP | WS_CAPTION, CRect{}, owner, 0))
        return -1;
    QWidget* w = GetWidget();
    // Flags and modality are set before the window is shown: Qt hides a widget whose flags change
    // and ignores a modality change while it is visible.
    w->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    w->setWindowModality(Qt::ApplicationModal);
    if (!LoadTemplate()) {
        DestroyWindow();
        return -1;
    }
    DispatchSizeIfChanged();

    // FALSE means that the handler has placed the focus itself.
    const BOOL bFocusFirst = OnInitDialog();
    if (GetSafeHwnd() && bFocusFirst && !m_bEnded)
        FocusFirstControl();
    // After OnInitDialog, because a control made read-only there asks for a different colour type.
    if (GetSafeHwnd())
        ApplyControlColors();

    // Skipped when OnInitDialog has ended the dialog; its result is still returned below.
    if (GetSafeHwnd() && !m_bEnded) {
        if (owner) {
            const QRect area = owner->frameGeometry();
            // An owner centred on (500, 400) puts a 300 by 200 dialog at (350, 300).
            w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
        }
        w->show();
        w->activateWindow();
        QEventLoop loop;
        m_pLoop = &loop;
        // Without this the loop would go on after the window was destroyed by something other than
        // EndDialog.
        QObject::connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
        AnnounceShownWhenActive(0);
        // The call above may already have ended the dialog, and a quit before exec has no effect,
        // so exec would then never return.
        if (!m_bEnded)
            loop.exec(QEventLoop::DialogExec);
        // The loop is a local; the pointer must not outlive it.
        m_pLoop = nullptr;
    }
    const INT_PTR result = m_nResult;
    if (GetSafeHwnd()) {
        GetWidget()->hide();
        DestroyWindow();
    }
    return result;
}

void CDialog::AnnounceShownWhenActive(int nTries)
{
    // The window system activates a new window a few events later; the seam hears of the
    // dialog once it is active (so the focus is where the user would find it), or after a
    // bounded number of rounds on platforms that never activate it.
    constexpr int kMaxRounds = 50;
    QWidget* w = GetWidget();
    if (!w || !m_pLoop || m_bEnded)
        return;
    // Calls 0 to 49 may wait another round; call 50 announces in any case. The timer is bound to
    // the widget, so a pending round dies with it.
    if (!w->isActiveWindow() && nTries < kMaxRounds) {
        QTimer::singleShot(0, w, [this, nTries] { AnnounceShownWhenActive(nTries + 1); });
        return;
    }
    AfxGetUiSeam()->OnModalDialogShown(this);
}

// Only records the result, stops the loop and hides the window; DoModal destroys it. A later call
// replaces the result.
void CDialog::EndDialog(int nResult)
{
    m_nResult = nResult;
    m_bEnded = true;
    if (m_pLoop)
        m_pLoop->quit();
    if (QWidget* w = GetWidget(); w && w->isVisible())
        w->hide();
}

// TRUE moves controls to members, FALSE members to controls. DoDataExchange returns nothing, so
// failure is reported through the exchange object.
BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return !dx.HasFailed();
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // A failed validation keeps the dialog open.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Sent as a command, so that a derived class's map entry for IDCANCEL also catches the close box.
void CDialog::OnClose() { SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl)
{
    if (!pWndCtrl)
        return;
    pWndCtrl->SetFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(pWndCtrl->GetWidget()))
        edit->selectAll();
}

void CDialog::FocusFirstControl()
{
    QWidget* w = GetWidget();
    for (QWidget* f = w->nextInFocusChain(); f && f != w; f = f->nextInFocusChain()) {
        // isVisibleTo, because the dialog itself is not shown yet and isVisible would be false for
        // every control.
        if ((f->focusPolicy() & Qt::TabFocus) && f->isEnabled() && f->isVisibleTo(w) && !f->isWindow()) {
            f->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void CDialog::ApplyControlColors()
{
    auto apply = [this](QWidget* target, CWnd* pWnd, UINT type) {
        CDC dc;
        const COLORREF defaultText = dc.GetTextColor();
        HBRUSH brush = OnCtlColor(&dc, pWnd, type);
        QPalette pal = target->palette();
        // Controls paint their background from different palette roles, so all three are set.
        // Auto-fill makes labels paint one at all.
        if (brush && !brush->IsNullBrush()) {
            const QColor c = ToQColor(brush->GetColor());
            pal.setColor(QPalette::Window, c);
            pal.setColor(QPalette::Base, c);
            pal.setColor(QPalette::Button, c);
            target->setAutoFillBackground(true);
        }
        // A handler that sets the default colour again counts as having set none.
        if (dc.GetTextColor() != defaultText) {
            const QColor c = ToQColor(dc.GetTextColor());
            pal.setColor(QPalette::WindowText, c);
            pal.setColor(QPalette::Text, c);
            pal.setColor(QPalette::ButtonText, c);
        }
        target->setPalette(pal);
    };
    // The dialog goes first, since its controls inherit from its palette.
    apply(GetWidget(), this, CTLCOLOR_DLG);
    std::vector<QWidget*> controls;
    CollectControls(GetWidget(), controls);
    for (QWidget* c : controls) {
        CWndRecord* record = CWndRecord::Ensure(c);
        if (CWnd* pWnd = record ? record->Owner() : nullptr)
            apply(c, pWnd, ControlColorType(c));
    }
}

// TRUE swallows the key, FALSE passes it on to the focused widget.
BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message != WM_KEYDOWN)
        return CWnd::PreTranslateMessage(pMsg);
    if (pMsg->wParam == VK_ESCAPE) {
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return TRUE;
    }
    if (pMsg->wParam != VK_RETURN)
        return FALSE;
    QWidget* focus = CurrentKeyTarget();
    if (focus && GetWidget()->isAncestorOf(focus)) {
        // A read-only multi-line edit has no use for Enter, so there the default button gets it.
        if (IsMultiLineEdit(focus) && !IsReadOnlyEdit(focus))
            return FALSE;
        // The focused button wins over the default one.
        if (auto* push = qobject_cast<QPushButton*>(focus)) {
            push->click();
            return TRUE;
        }
        CWndRecord* record = CWndRecord::FromWidget(focus);
        if (record && record->m_pOwner && (record->m_pOwner->OnGetDlgCode() & DLGC_WANTALLKEYS))
            return FALSE;
    }
    int id = IDOK;
    for (QPushButton* button : GetWidget()->findChildren<QPushButton*>()) {
        bool ok = false;
        const int buttonId = button->objectName().toInt(&ok);
        if (ok && button->isDefault()) {
            // A disabled default button swallows Enter instead of falling back to IDOK.
            if (!button->isEnabled())
                return TRUE;
            id = buttonId;
            break;
        }
    }
    SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
    return TRUE;
}
