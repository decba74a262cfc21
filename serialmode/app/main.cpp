// serialmode: plays the device installer's part for the maker's USB-to-serial adapters. It finds
// the adapter ports on USB, asks the co-installer for the port's pages and shows them in a
// property sheet, as the installer would show the device's properties.
#include "command_line.h"
#include "demo_adapter.h"
#include "port_chooser.h"
#include "port_naming.h"
#include "port_properties.h"

#include "serialmode/co_device_install.h"
#include "serialmode/libftdi_d2xx.h"
#include "serialmode/memory_d2xx.h"

#include "ui/message_service.h"
#include "ui/property_sheet.h"
#include "ui/service_slot.h"

#include <ui/display_guard.h>

#include <QApplication>
#include <QIcon>
#include <QStyle>

#include <iostream>
#include <memory>
#include <optional>

using namespace serialmode;

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The dialout group is not enough here: it opens the adapters' serial ports, while the settings
// are reached through the USB device itself.
constexpr const char* kUdevHint =
    "The suite's udev rule /usr/lib/udev/rules.d/70-varnholt.rules gives the user at the desk\n"
    "access to the adapters; it comes with the suite's package (without the package, copy\n"
    "packaging/70-varnholt.rules of the sources there and run 'sudo udevadm control --reload-rules').\n"
    "Then plug the adapter in again. The dialout group opens only the adapters' serial ports,\n"
    "not their settings.\n";

void printError(const Error& error)
{
    std::cerr << "serialmode: " << error.message << "\n";
    if (error.kind == ErrorKind::accessDenied)
        std::cerr << kUdevHint;
}

// The ports of every adapter that could be read; the others are named on standard error, and
// are the error when no adapter could be read at all.
Result<std::vector<AdapterPort>> findUsbPorts(LibftdiD2xx& adapters)
{
    auto count = adapters.deviceCount();
    if (!count)
        return count.error();
    const std::vector<Error>& unreadable = adapters.unreadableAdapters();
    if (adapters.ports().empty() && !unreadable.empty())
        return unreadable.front();
    for (const Error& error : unreadable)
        printError(error);
    return adapters.ports();
}

int reportNoPort(const Error& error)
{
    printError(error);
    return kExitFailure;
}

// With several ports to choose from, the user picks one in a window first. In the demonstration,
// what the simulated adapter holds after OK is shown, so that a write can be checked.
int showProperties(int argc, char** argv, const std::vector<AdapterPort>& candidates, MemoryD2xx* demoAdapters)
{
    ui::DisplayGuard guard("serialmode");
    QApplication application(argc, argv);
    guard.dismiss();
    QApplication::setApplicationName("serialmode");
    QApplication::setApplicationVersion(VARNHOLT_VERSION);

    const std::optional<AdapterPort> port = candidates.size() == 1 ? candidates.front() : askForPort(candidates);
    if (!port)
        return 0;
    auto properties = PortProperties::create(
        *port, QIcon::fromTheme("drive-removable-media-usb", application.style()->standardIcon(QStyle::SP_DriveNetIcon)));
    if (!properties)
        return reportNoPort(properties.error());
    ui::PropertySheet& sheet = properties.value()->sheet();
    if (sheet.exec() == QDialog::Accepted && demoAdapters != nullptr) {
        const std::string stored = storedSettingText(*demoAdapters, *port);
        std::cout << stored << "\n";
        ui::showMessage(nullptr, QString::fromStdString(stored), {}, ui::MessageIcon::Information);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    auto commandLine = parseCommandLine(std::span<char* const>(argv, static_cast<std::size_t>(argc)));
    if (!commandLine) {
        std::cerr << "serialmode: " << commandLine.error().message << " (try --help)\n";
        return kExitUsage;
    }
    if (commandLine.value().help) {
        std::cout << usageText();
        return 0;
    }
    if (commandLine.value().version) {
        std::cout << "serialmode " VARNHOLT_VERSION "\n";
        return 0;
    }

    // The page reaches the adapters through the same object that found them.
    LibftdiD2xx usbAdapters;
    MemoryD2xx demoAdapters;
    const bool demo = commandLine.value().demo;
    ui::ServiceSlot<D2xx> adapters(demo ? static_cast<D2xx&>(demoAdapters) : usbAdapters);
    auto ports = demo ? Result<std::vector<AdapterPort>>(addDemoAdapter(demoAdapters)) : findUsbPorts(usbAdapters);
    if (!ports)
        return reportNoPort(ports.error());

    if (commandLine.value().list) {
        if (ports.value().empty())
            return reportNoPort({ErrorKind::notFound, "no Varnholt USB-to-serial adapter found"});
        std::cout << portListText(ports.value());
        return 0;
    }
    auto candidates = candidatePorts(ports.value(), commandLine.value().port);
    if (!candidates)
        return reportNoPort(candidates.error());
    return showProperties(argc, argv, candidates.value(), demo ? &demoAdapters : nullptr);
}
