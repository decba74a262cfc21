// One QApplication for the whole test program, offscreen unless the caller chose another
// platform: no test needs a display or waits for one.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ethconfig"));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
