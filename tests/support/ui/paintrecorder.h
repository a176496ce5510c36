// What a window was asked to repaint: records the region of every paint event that reaches
// a widget. A paint event carries the area invalidated since the last paint, so a test can
// check which part a handler invalidated, where grabbing the window would repaint it all.
//
//   CPaintRecorder painted(list.GetWidget());
//   ... the action ...
//   painted.Flush();           // the invalidations turn into paint events
//   EXPECT_TRUE(painted.Covers(rect));
#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
#include <QWidget>

class CPaintRecorder : public QObject {
public:
    // Starts recording after the widget's pending paints are done.
    explicit CPaintRecorder(QWidget* widget) : m_widget(widget)
    {
        Flush();
        widget->installEventFilter(this);
    }
    ~CPaintRecorder() override
    {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }
    CPaintRecorder(const CPaintRecorder&) = delete;
    CPaintRecorder& operator=(const CPaintRecorder&) = delete;

    // Paints what is invalidated now (the paint requests of the widget's window).
    void Flush()
    {
        if (m_widget)
            QCoreApplication::sendPostedEvents(m_widget->window(), QEvent::UpdateRequest);
        QApplication::processEvents();
    }
    // The union of the regions painted since the start or the last Clear.
    const QRegion& Region() const { return m_region; }
    // Whether every pixel of rect was painted (QRegion::contains only asks for an overlap).
    bool Covers(const QRect& rect) const { return (QRegion(rect) - m_region).isEmpty(); }
    int Paints() const { return m_nPaints; }
    void Clear()
    {
        m_region = QRegion();
        m_nPaints = 0;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint) {
            m_region += static_cast<QPaintEvent*>(event)->region();
            ++m_nPaints;
        }
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    QRegion m_region;
    int m_nPaints = 0;
};
