/*
 * Shows a path label's text shortened to the label's width while the whole text stays available.
 * SetLabelText keeps the whole text in a dynamic property and puts a fitted copy into the label,
 * an event filter installed on first use fits it again at each resize, and GetLabelText reads the
 * property back.
 */
#include "framework/ui/labeltext.h"

#include <QEvent>
#include <QLabel>

namespace {

constexpr const char* kEllipsisProperty = "ellipsis";
constexpr const char* kFullTextProperty = "fullText";
constexpr const char* kFittedProperty = "fittedToWidth";

bool ElidesPath(const QLabel* pLabel)
{
    return pLabel->property(kEllipsisProperty).toString() == QLatin1String("path");
}

void ShowFitted(QLabel* pLabel)
{
    const QString full = pLabel->property(kFullTextProperty).toString();
    // Before the first layout the label has no width of its own yet: the whole text until then.
    const int width = pLabel->contentsRect().width();
    pLabel->setText(width > 0 ? pLabel->fontMetrics().elidedText(full, Qt::ElideMiddle, width) : full);
    // When nothing was cut the tooltip is cleared, which also removes one left from a narrower
    // width.
    pLabel->setToolTip(pLabel->text() == full ? QString() : full);
}

// Fits the text again whenever the label's width changes.
class CPathFitter : public QObject {
public:
    explicit CPathFitter(QLabel* pLabel) : QObject(pLabel) { pLabel->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            ShowFitted(static_cast<QLabel*>(watched));
        return false;
    }
};

} // namespace

void SetLabelText(QLabel* pLabel, const QString& strText)
{
    if (!ElidesPath(pLabel)) {
        pLabel->setText(strText);
        return;
    }
    // The property records that the filter is installed, so repeated calls add no second one; the
    // label, as QObject parent, deletes the filter.
    if (!pLabel->property(kFittedProperty).toBool()) {
        new CPathFitter(pLabel);
        pLabel->setProperty(kFittedProperty, true);
    }
    pLabel->setProperty(kFullTextProperty, strText);
    ShowFitted(pLabel);
}

QString GetLabelText(const QLabel* pLabel)
{
    const QVariant full = pLabel->property(kFullTextProperty);
    // The property is invalid until the first SetLabelText; until then the label's own text is the
    // answer.
    return ElidesPath(pLabel) && full.isValid() ? full.toString() : pLabel->text();
}
