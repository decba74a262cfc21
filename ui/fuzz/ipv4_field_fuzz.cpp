// What a user types and pastes into an IPv4 address field: whatever it is, every octet box
// ends up blank or holding a number from 0 to 255, and the address reads back from them.
#include <ui/ipv4_field.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include <cstdlib>
#include <iterator>

namespace {

// Never destroyed: Qt's own statics may be gone by the time the fuzzer's exit runs destructors.
QApplication* application = nullptr;
ui::Ipv4Field* field = nullptr;

// Where the user's keys go: the octet box that has the focus, which typing moves.
QWidget* focused(QLineEdit* fallback)
{
    QWidget* widget = QApplication::focusWidget();
    return widget != nullptr ? widget : fallback;
}

// Each byte is a key: control bytes the editing and moving keys, the others the character.
void type(const QByteArray& keys, QLineEdit* box)
{
    static constexpr Qt::Key kEditingKeys[] = {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Left, Qt::Key_Right,
                                               Qt::Key_Home,      Qt::Key_End,    Qt::Key_Tab,  Qt::Key_Return};
    for (const char key : keys) {
        const auto byte = static_cast<unsigned char>(key);
        if (byte < 0x20)
            QTest::keyClick(focused(box), kEditingKeys[byte % std::size(kEditingKeys)]);
        else if (byte < 0x7F)
            QTest::keyClick(focused(box), key);
        else
            QTest::sendKeyEvent(QTest::Click, focused(box), Qt::Key_unknown, QString(QChar(byte)), Qt::NoModifier);
    }
}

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
    application = new QApplication(*argc, *argv);
    field = new ui::Ipv4Field;
    field->show();
    field->activateWindow();
    return 0;
}

// The input is the keys typed into the box the first byte picks, then a NUL and what is pasted.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const qsizetype split = rest.indexOf('\0');
    field->clear();
    QLineEdit* box = field->octetBox(data[0] % 4);
    box->setFocus();
    type(rest.left(split < 0 ? rest.size() : split), box);
    checkOctets();
    if (split >= 0) {
        QApplication::clipboard()->setText(QString::fromUtf8(rest.mid(split + 1)));
        QTest::keySequence(focused(box), QKeySequence::Paste);
        checkOctets();
    }
    return 0;
}
