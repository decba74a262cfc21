// What a user types and pastes into an IPv4 address field: whatever it is, every octet box
// ends up blank or holding a number from 0 to 255, and the address reads back from them.
#include <ui/ipv4_field.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<QApplication> application;
std::unique_ptr<ui::Ipv4Field> field;

void checkOctets()
{
    for (int index = 0; index < 4; ++index) {
        const QString text = field->octetBox(index)->text();
        bool isNumber = false;
        const int value = text.toInt(&isNumber);
        if (!text.isEmpty() && (!isNumber || value < 0 || value > 255 || text.size() > 3))
            std::abort();
        if (field->address()[static_cast<std::size_t>(index)] != (text.isEmpty() ? 0 : value))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    application = std::make_unique<QApplication>(*argc, *argv);
    field = std::make_unique<ui::Ipv4Field>();
    field->show();
    field->activateWindow();
    return 0;
}

// The input is what is typed into the box the first byte picks, then a NUL and what is pasted.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const qsizetype split = rest.indexOf('\0');
    const QString typed = QString::fromUtf8(rest.left(split < 0 ? rest.size() : split));
    field->clear();
    QLineEdit* box = field->octetBox(data[0] % 4);
    box->setFocus();
    QTest::keyClicks(box, typed);
    checkOctets();
    if (split >= 0) {
        QApplication::clipboard()->setText(QString::fromUtf8(rest.mid(split + 1)));
        QWidget* focused = QApplication::focusWidget();
        QTest::keySequence(focused != nullptr ? focused : box, QKeySequence::Paste);
        checkOctets();
    }
    return 0;
}
