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

#include <corvex/simulated_usb.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <tuple>
#include <utility>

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
        ASSERT_TRUE(device) << device.error();
        usbIds.push_back(*device);
    }
    moduleId = usbIds.at(0);
    choose(*host().control<QComboBox>(TabPage2::kLinkListId), QStringLiteral("Tavrin Lite"));
    chooseUsbDevice(models.at(0));
}

namespace {

// The simulated USB devices that are announced now, as the library orders them: by process
// id, then by index (corvex/simulated_usb.h). Another test process may have devices of the
// same model announced at the same time.
std::vector<std::tuple<long, long, long>> announcedDevices()
{
    namespace fs = std::filesystem;
    std::vector<std::tuple<long, long, long>> devices;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(corvex::simulatedUsbDirectory(), error)) {
        long pid = 0, index = 0, model = 0;
        if (std::sscanf(entry.path().filename().c_str(), "%ld.%ld.%ld", &pid, &index, &model) != 3)
            continue;
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            continue;
        if (!fs::read_symlink(entry.path(), error).string().starts_with("/dev/pts/"))
            continue;
        devices.emplace_back(pid, index, model);
    }
    std::ranges::sort(devices);
    return devices;
}

} // namespace

void IoTabs::chooseUsbDevice(uint16_t model)
{
    auto* devices = host().control<QListWidget>(TabPage2::kDeviceListId);
    const auto announced = announcedDevices();
    const auto ours = std::ranges::find_if(announced, [model](const auto& device) {
        return std::get<0>(device) == getpid() && std::get<2>(device) == model;
    });
    ASSERT_NE(ours, announced.end()) << "this test announced no USB device of model " << model;
    // Real devices are listed before every simulated one.
    const int row = devices->count() - static_cast<int>(announced.size()) + static_cast<int>(ours - announced.begin());
    ASSERT_TRUE(row >= 0 && row < devices->count()) << "the USB devices changed while the test ran";
    QListWidgetItem* item = devices->item(row);
    ASSERT_TRUE(item->text().endsWith(QStringLiteral(" (%1)").arg(model))) << item->text().toStdString();
    QTest::mouseClick(devices->viewport(), Qt::LeftButton, {}, devices->visualItemRect(item).center());
    ASSERT_EQ(window->m_model, model);
}

TabPage1& IoTabs::digital() const
{
    auto* page = qobject_cast<TabPage1*>(window->page(TAB_DIGITAL_IO));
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
    return panel == nullptr ? QStringLiteral("none") : QString::fromLatin1(panel->metaObject()->className());
}

namespace {

// Close enough to be the same colour once painted: the screen may round a channel.
bool near(QRgb shown, QRgb drawn)
{
    return std::abs(qRed(shown) - qRed(drawn)) + std::abs(qGreen(shown) - qGreen(drawn))
               + std::abs(qBlue(shown) - qBlue(drawn))
           <= 24;
}

// Which lamp image was drawn at `corner`: the one whose lamp pixels the shot matches best.
char lampDrawnAt(const QImage& shot, QPoint corner)
{
    constexpr std::pair<ui::Lamp, char> kShown[] = {{ui::Lamp::Off, '0'}, {ui::Lamp::On, '1'}, {ui::Lamp::Unknown, '?'}};
    char best = ' ';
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
    const bool inputs = qobject_cast<InputPanel*>(&panel) != nullptr;
    const bool relays = panel.findChild<QLabel*>(QString::number(OutputPanel::kFirstRelayLabelId)) != nullptr;
    const int first = inputs ? InputPanel::kFirstLabelId
                      : relays ? OutputPanel::kFirstRelayLabelId : OutputPanel::kFirstOutputLabelId;
    const int width = inputs ? panel.lampCount() : static_cast<int>(captions(panel).size());
    std::vector<std::string> texts;
    for (int id = first; id < first + width; ++id) {
        QWidget* label = panel.controlWidget(id);
        auto* box = qobject_cast<QLineEdit*>(label);
        texts.push_back((box != nullptr ? box->text() : qobject_cast<QLabel*>(label)->text()).toStdString());
    }
    return texts;
}

std::vector<std::string> IoTabs::captions(Bank& panel)
{
    std::vector<std::string> texts;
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
    auto* button = page.findChild<QAbstractButton*>(QString::number(id));
    ASSERT_NE(button, nullptr) << "no button " << id;
    click(*button);
}

std::vector<std::string> IoTabs::heard() const
{
    std::vector<std::string> lines;
    for (const velkorsim::ServedRequest& request : simulator.requests()) {
        std::string line = std::to_string(request.function) + " " + std::to_string(request.address) + " "
                           + std::to_string(request.count);
        if (!request.data.empty()) {
            line += " ";
            for (uint8_t byte : request.data) {
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02X", byte);
                line += hex;
            }
        }
        lines.push_back(line);
    }
    return lines;
}
