// Test entry point: a Qt application object, so that posted window messages can be
// delivered on this (the UI) thread.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#ifdef PODCAST_GUI_TESTS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The data and settings folders a test does not choose itself (MEDIAHOST_HOME unset, or
    // unset again) are this run's own, never the user's: the programs the tests start
    // inherit them too.
    QTemporaryDir xdg;
    if (!xdg.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", QFile::encodeName(xdg.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(xdg.filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(xdg.filePath(QStringLiteral("cache"))));
#ifdef PODCAST_GUI_TESTS
    // Tests never need a display; this also lets the build list the tests on a machine
    // without one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
