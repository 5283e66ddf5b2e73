#include <QApplication>

#include <gtest/gtest.h>

// Widget tests run offscreen; the platform must be chosen before the one QApplication exists,
// and CTest runs this binary at build time to discover the tests.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
