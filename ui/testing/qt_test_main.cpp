// One QApplication for the whole test program, on the offscreen platform unless the caller
// chose another: the tests never need a display and must not wait for one. The application
// name is the program's under test, because message boxes show it as their caption.
#include <QApplication>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#ifndef TEST_APPLICATION_NAME
#error "TEST_APPLICATION_NAME names the program under test; see ui_test_main() in ui/CMakeLists.txt"
#endif

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A registration may run the tests under a locale (ui_tests_under_decimal_comma). QApplication
    // sets the C library's locale from the environment, as it does in the programs.
    const QByteArray locale = qgetenv("UI_TEST_LOCALE");
    if (!locale.isEmpty())
        qputenv("LC_ALL", locale);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral(TEST_APPLICATION_NAME));
    // Without the locale the tests would run in "C" and pass without showing anything.
    if (!locale.isEmpty() && std::strcmp(std::setlocale(LC_ALL, nullptr), locale.constData()) != 0) {
        std::fprintf(stderr, "The locale %s is not installed on this machine (tools/setup makes it).\n",
                     locale.constData());
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
