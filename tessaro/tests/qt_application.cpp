// One QApplication for the whole test program, on the offscreen platform unless the caller
// chose another: the tests never need a display and must not wait for one.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaro"));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
