// Test entry point: a Qt application object, so that posted window messages can be
// delivered on this (the UI) thread.
#include <gtest/gtest.h>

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
#ifdef PODCAST_GUI_TESTS
    // Tests never need a display; this also lets the build list the tests on a machine
    // without one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
