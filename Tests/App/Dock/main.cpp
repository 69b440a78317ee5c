#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // No display is needed: layout measures real fonts and paints into images.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
