/*
 * Drives the I/O tabs of a window through simulated modules and reads the result back the way a
 * user would see it. The opening helpers start the window, choose a link or a device and leave the
 * first module's identifier in moduleId, so one of them has to run before a test asks for a page
 * or a panel. The page and slot getters throw rather than return null, which lets tests chain
 * calls on the references. Lamp states come from a picture of the painted panel, not from the
 * panel's own data, while heard() gives the other end of the exchange, as the simulator recorded
 * it.
 */
#include "io_tabs_fixture.h"

#include "input_panel.h"
#include "output_panel.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

void IoTabs::openTcpModule(uint16_t model)
{
    startWindow({}, {{model, 1}});
    moduleId = tcpIds.at(0);
    openTcp();
    readModule(1);
}

void IoTabs::openUsbDevices(const std::vector<uint16_t>& models)
{
    startWindow({});
    for (uint16_t model : models) {
        auto device = simulator.addUsbDevice(model);
        // A failed assertion returns from this helper alone; the calling test goes on unless it
        // checks for the failure itself.
        ASSERT_TRUE(device) << device.error();
        usbIds.push_back(*device);
    }
    // The at() call throws for an empty `models`, so at least one model has to be given.
    moduleId = usbIds.at(0);
    choose(*host().control<QComboBox>(TabPage2::kLinkListId), QStringLiteral("Tavrin Lite"));
    chooseUsbDevice(models.at(0));
}

void IoTabs::chooseUsbDevice(uint16_t model)
{
    auto* devices = host().control<QListWidget>(TabPage2::kDeviceListId);
    // The test program's simulated devices are the only ones announced in its folder, and they
    // are listed after every real device: the last entry of the model is this test's.
    const QString suffix = QStringLiteral(" (%1)").arg(model);
    // The suffix keeps its space and opening parenthesis, so model 126 cannot match an entry
    // ending in " (8126)". With no match the row runs down to -1, and the assertion below stops
    // before the item is used.
    int row = devices->count() - 1;
    while (row >= 0 && !devices->item(row)->text().endsWith(suffix))
        --row;
    ASSERT_GE(row, 0) << "this test announced no USB device of model " << model;
    QListWidgetItem* item = devices->item(row);
    // An item view takes its mouse events on the viewport, and visualItemRect() is in viewport
    // coordinates, so the click is sent there and not to the list widget.
    QTest::mouseClick(devices->viewport(), Qt::LeftButton, {}, devices->visualItemRect(item).center());
    ASSERT_EQ(window->session().model(), model);
}

TabPage1& IoTabs::digital() const
{
    auto* page = qobject_cast<TabPage1*>(window->page(TAB_DIGITAL_IO));
    // The cast yields null both for a page that does not exist and for one of another class, so
    // either case ends in this exception.
    if (page == nullptr)
        throw std::runtime_error("there is no Digital IO tab");
    return *page;
}

TabPage3& IoTabs::programmable() const
{
    auto* page = qobject_cast<TabPage3*>(window->page(TAB_PROGRAMMABLE_IO));
    if (page == nullptr)
        throw std::runtime_error("there is no Programmable IO tab");
    return *page;
}

Bank& IoTabs::panelInSlot(int slot) const
{
    Bank* panel = digital().slotPanel(slot);
    if (panel == nullptr)
        throw std::runtime_error("slot " + std::to_string(slot) + " is empty");
    EXPECT_TRUE(panel->isVisible());
    return *panel;
}

QString IoTabs::panelClass(const Bank* panel)
{
    // The meta-object is that of the run-time class, so a Bank pointer reports the derived panel
    // class.
    return panel == nullptr ? QStringLiteral("none") : QString::fromLatin1(panel->metaObject()->className());
}

namespace {

// Close enough to be the same colour once painted: the screen may round a channel.
bool near(QRgb shown, QRgb drawn)
{
    // The limit applies to the sum over the three channels: differences of 8, 8 and 8 still pass,
    // 9, 8 and 8 do not. Alpha is not compared.
    return std::abs(qRed(shown) - qRed(drawn)) + std::abs(qGreen(shown) - qGreen(drawn))
               + std::abs(qBlue(shown) - qBlue(drawn))
           <= 24;
}

// Which lamp image was drawn at `corner`: the one whose lamp pixels the shot matches best.
char lampDrawnAt(const QImage& shot, QPoint corner)
{
    constexpr std::pair<ui::Lamp, char> kShown[] = {{ui::Lamp::Off, '0'}, {ui::Lamp::On, '1'}, {ui::Lamp::Unknown, '?'}};
    char best = ' ';
    // Starting below zero lets the first image win even with no matching pixel, so the blank is
    // never returned. A later image must match strictly more pixels, so a tie goes to the earlier
    // entry of kShown.
    int bestMatches = -1;
    for (const auto& [lamp, shown] : kShown) {
        const QImage& image = ui::lampImage(lamp);
        int matches = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != ui::kLampKeyColour && near(shot.pixel(corner + QPoint(x, y)), image.pixel(x, y)))
                    ++matches;
        if (matches > bestMatches) {
            best = shown;
            bestMatches = matches;
        }
    }
    return best;
}

} // namespace

std::string IoTabs::lamps(Bank& panel)
{
    // Lamp rectangles are used directly as pixel positions in this picture, so it has to hold one
    // pixel per widget unit.
    const QImage shot = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::string shown;
    for (int lamp = 0; lamp < panel.lampCount(); ++lamp) {
        const QRect where = panel.lampRect(lamp);
        // Where the lamp image has its key colour, the panel's own background must show.
        EXPECT_NE(shot.pixel(where.topLeft()) & 0xFFFFFF, ui::kLampKeyColour & 0xFFFFFF)
            << "the key colour of lamp " << lamp << " was painted";
        shown += lampDrawnAt(shot, where.topLeft());
    }
    return shown;
}

std::vector<std::string> IoTabs::labels(Bank& panel)
{
    // The three label ranges start at different IDs. A panel that is no InputPanel counts as a
    // relay panel when a label with the first relay ID exists; controls are found by their ID
    // written as the object name.
    const bool inputs = qobject_cast<InputPanel*>(&panel) != nullptr;
    const bool relays = panel.findChild<QLabel*>(QString::number(OutputPanel::kFirstRelayLabelId)) != nullptr;
    const int first = inputs ? InputPanel::kFirstLabelId
                      : relays ? OutputPanel::kFirstRelayLabelId : OutputPanel::kFirstOutputLabelId;
    // An output panel's label count is taken from its buttons, one label per button.
    const int width = inputs ? panel.lampCount() : static_cast<int>(captions(panel).size());
    std::vector<std::string> texts;
    for (int id = first; id < first + width; ++id) {
        QWidget* label = panel.controlWidget(id);
        // A label may be an editable box or plain text; a control that is neither would make the
        // second cast null.
        auto* box = qobject_cast<QLineEdit*>(label);
        texts.push_back((box != nullptr ? box->text() : qobject_cast<QLabel*>(label)->text()).toStdString());
    }
    return texts;
}

std::vector<std::string> IoTabs::captions(Bank& panel)
{
    std::vector<std::string> texts;
    // Button IDs are walked upwards until one is missing, so a gap in the numbering would end the
    // list early.
    for (int id = OutputPanel::kFirstButtonId; panel.findChild<QPushButton*>(QString::number(id)); ++id)
        texts.push_back(panel.control<QPushButton>(id)->text().toStdString());
    return texts;
}

void IoTabs::clickButton(Bank& panel, int id)
{
    auto* button = panel.control<QPushButton>(id);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    settle();
}

void IoTabs::clickControl(QWidget& page, int id)
{
    // Searching for the abstract base also finds check boxes and radio buttons, which
    // clickButton() would not accept.
    auto* button = page.findChild<QAbstractButton*>(QString::number(id));
    ASSERT_NE(button, nullptr) << "no button " << id;
    click(*button);
}

std::vector<std::string> IoTabs::heard() const
{
    std::vector<std::string> lines;
    for (const velkorsim::ServedRequest& request : simulator.requests()) {
        // A request with function 5, address 16, count 1 and data bytes FF and 00 reads "5 16 1
        // FF00"; without data the line ends after the count, with no trailing space.
        std::string line = std::to_string(request.function) + " " + std::to_string(request.address) + " "
                           + std::to_string(request.count);
        if (!request.data.empty()) {
            line += " ";
            for (uint8_t byte : request.data) {
                // Two hex digits and the terminating zero.
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02X", byte);
                line += hex;
            }
        }
        lines.push_back(line);
    }
    return lines;
}
