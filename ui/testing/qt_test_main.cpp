// One QApplication for the whole test program, on the offscreen platform unless the caller
// chose another: the tests never need a display and must not wait for one. The application
// name is the program's under test, because message boxes show it as their caption.
#include <QApplication>

#include <gtest/gtest.h>

#ifndef TEST_APPLICATION_NAME
#error "TEST_APPLICATION_NAME names the program under test; see ui_test_main() in ui/CMakeLists.txt"
#endif

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral(TEST_APPLICATION_NAME));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
