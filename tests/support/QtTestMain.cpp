#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // ctest runs the cases on the offscreen platform, but it lists them (test discovery)
    // without that setting; with no display the application could not start.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Every run reads and writes texts the same way, whatever the machine's locale.
    qputenv("LC_ALL", "C.UTF-8");
    // Settings written by a test (the profiles) go to Qt's test folders, never the user's.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
