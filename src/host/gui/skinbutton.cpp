/*
 * Implements a push button drawn from a strip of state pictures. CxSkinButtonEx is the control
 * callers use, while the private Qt widget keeps the strip, tracks the mouse and picks the frame
 * at each paint. The widget exists only after Create, so SetSkin5 and SetToolTipText have no
 * effect before it.
 */
#include "host/gui/skinbutton.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>

namespace {

class CSkinButtonWidget : public QAbstractButton {
public:
    explicit CSkinButtonWidget(QWidget* parent) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::TabFocus);
        // Makes Qt send the hover events that event() turns into m_bHover.
        setAttribute(Qt::WA_Hover);
    }

    void SetSkin(const QImage& strip)
    {
        m_strip = strip.copy();
        update();
    }

    int FrameIndex() const
    {
        // The order decides between states that hold together: a disabled button under the mouse
        // still shows the disabled frame.
        if (!isEnabled())
            return CxSkinButtonEx::FRAME_DISABLED;
        if (isDown())
            return CxSkinButtonEx::FRAME_PRESSED;
        if (m_bHover)
            return hasFocus() ? CxSkinButtonEx::FRAME_HOVER_FOCUS : CxSkinButtonEx::FRAME_HOVER;
        return hasFocus() ? CxSkinButtonEx::FRAME_FOCUS : CxSkinButtonEx::FRAME_NORMAL;
    }

    QSize sizeHint() const override
    {
        if (m_strip.isNull())
            return QSize(27, 20);
        // A strip of 189 x 20 gives a button of 27 x 20.
        return QSize(m_strip.width() / CxSkinButtonEx::FRAME_COUNT, m_strip.height());
    }

protected:
    bool event(QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Enter:
        case QEvent::HoverEnter:
            m_bHover = true;
            update();
            break;
        case QEvent::Leave:
        case QEvent::HoverLeave:
            m_bHover = false;
            update();
            break;
        default:
            break;
        }
        // Every event still goes to the base class, which handles clicks, keys and painting.
        return QAbstractButton::event(e);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (m_strip.isNull()) {
            p.fillRect(rect(), palette().button());
            p.drawText(rect(), Qt::AlignCenter, text());
            return;
        }
        // The division drops a remainder, so up to 6 columns at the strip's right end are ignored.
        // With frames 27 wide, frame 5 starts at 135. The frame is drawn unscaled at the top left,
        // whatever size the widget has.
        const int frameWidth = m_strip.width() / CxSkinButtonEx::FRAME_COUNT;
        const QRect source(FrameIndex() * frameWidth, 0, frameWidth, m_strip.height());
        p.drawImage(QRect(0, 0, frameWidth, m_strip.height()), m_strip, source);
    }

private:
    QImage m_strip;
    bool m_bHover = false;
};

// Null when there is no widget yet or it is of another class, so callers must check.
CSkinButtonWidget* SkinWidget(const CWnd* wnd) { return dynamic_cast<CSkinButtonWidget*>(wnd->GetWidget()); }

} // namespace

CxSkinButtonEx::CxSkinButtonEx() = default;
CxSkinButtonEx::~CxSkinButtonEx() = default;

BOOL CxSkinButtonEx::Create(const QString& strCaption, DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID)
{
    if (!pParentWnd || !pParentWnd->GetWidget())
        return FALSE;
    auto* button = new CSkinButtonWidget(pParentWnd->GetWidget());
    button->setText(strCaption);
    return AttachCreatedWidget(button, dwStyle, rect, nID);
}

void CxSkinButtonEx::SetSkin5(HBITMAP hStrip, UINT, UINT, UINT, UINT)
{
    // A null strip removes the skin, and the button falls back to its plain text look.
    if (CSkinButtonWidget* w = SkinWidget(this))
        w->SetSkin(hStrip ? *hStrip : QImage());
}

void CxSkinButtonEx::SetToolTipText(const QString& strText, BOOL bActivate)
{
    // Deactivating clears the text in the widget, so activating again needs the text passed once
    // more.
    if (QWidget* w = GetWidget())
        w->setToolTip(bActivate ? strText : QString());
}

QString CxSkinButtonEx::GetToolTipText() const { return GetWidget() ? GetWidget()->toolTip() : QString(); }

int CxSkinButtonEx::GetCurrentFrame() const
{
    const CSkinButtonWidget* w = SkinWidget(this);
    return w ? w->FrameIndex() : FRAME_NORMAL;
}
