/*
 * Runs the event loop from a test: done() is checked before each round, so a condition that
 * already holds processes no events.
 */
#include "eventloop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

bool PumpUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void PumpEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }
