#include "PrivateXServer.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // A private X server for this run; without one Qt stays off screen and the tests skip.
    harbex::testing::PrivateXServer& server = harbex::testing::PrivateXServer::shared();
    const bool listing = argc > 1 && std::string_view(argv[1]).starts_with("--gtest_list_tests");
    if (listing || !server.start())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    else
        qputenv("QT_QPA_PLATFORM", "xcb");
    int status = 0;
    {
        QApplication application(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    server.stop();
    return status;
}
