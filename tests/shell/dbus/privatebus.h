// The tests of the desktop services run on a private session bus (dbus-run-session, which
// ctest wraps them in); run by hand on a desktop they skip instead of touching its bus.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <gtest/gtest.h>

#define REQUIRE_PRIVATE_BUS()                                                                                  \
    if (qEnvironmentVariableIsEmpty("PODCAST_PRIVATE_BUS") || !QDBusConnection::sessionBus().isConnected())   \
    GTEST_SKIP() << "needs a private session bus: run through ctest (dbus-run-session)"

// A second connection to the bus, as another program (a desktop widget, a notification
// server) has.
inline QDBusConnection OtherProgramsConnection(const QString& name)
{
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
}
