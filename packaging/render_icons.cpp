// Writes the programs' icon, as the windows draw it, into an icon theme folder:
//   render_icons OUTPUT_FOLDER NAME SIZE...
// makes OUTPUT_FOLDER/SIZExSIZE/apps/NAME.png for each size and OUTPUT_FOLDER/scalable/apps/NAME.svg.
#include <ui/app_icon.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fputs("Usage: render_icons OUTPUT_FOLDER NAME SIZE...\n", stderr);
        return 2;
    }
    // Drawing needs a GUI application but no screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        const int size = std::stoi(argv[i]);
        const QString sizeFolder = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        const QString file = QStringLiteral("%1/%2.png").arg(sizeFolder, name);
        if (!QDir().mkpath(sizeFolder) || !ui::drawApplicationIcon(size).save(file, "PNG")) {
            std::fprintf(stderr, "render_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    const QString scalableFolder = folder + QStringLiteral("/scalable/apps");
    QFile scalable(QStringLiteral("%1/%2.svg").arg(scalableFolder, name));
    if (!QDir().mkpath(scalableFolder) || !scalable.open(QIODevice::WriteOnly) ||
        scalable.write(ui::applicationIconSvg().toUtf8()) < 0) {
        std::fprintf(stderr, "render_icons: cannot write %s\n", qPrintable(scalable.fileName()));
        return 1;
    }
    return 0;
}
