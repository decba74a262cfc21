// serialmode: plays the device installer's part for the maker's USB-to-serial adapters. It finds
// the adapter ports on USB, asks the co-installer for the port's pages and shows them in a
// property sheet, as the installer would show the device's properties.
#include "command_line.h"
#include "port_naming.h"

#include "serialmode/co_device_install.h"
#include "serialmode/libftdi_d2xx.h"
#include "serialmode/memory_d2xx.h"

#include "ui/property_sheet.h"
#include "ui/service_slot.h"

#include <ui/display_guard.h>

#include <QApplication>
#include <QIcon>
#include <QStyle>

#include <iostream>
#include <memory>

using namespace serialmode;

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUdevHint =
    "Allow your user to reach the adapters with a udev rule, for example a file\n"
    "/etc/udev/rules.d/70-varnholt-serial.rules holding the line\n"
    "  SUBSYSTEM==\"usb\", ATTR{idProduct}==\"a00[9a-f]|a01[0-4]\", MODE=\"0660\", GROUP=\"plugdev\"\n"
    "then run 'udevadm control --reload-rules', add yourself to the group plugdev, and plug the\n"
    "adapter in again.\n";

// A two-port adapter whose port B is set to half-duplex RS-485 with echo.
std::vector<AdapterPort> addDemoAdapter(MemoryD2xx& adapters)
{
    MemoryD2xx::Adapter adapter;
    adapter.serial = "VH3F0C2A";
    adapter.chipLocation = 0x00010500;
    adapter.ports = 2;
    adapter.userArea[14] = 0x01;
    adapter.userArea[15] = 0x2C;
    adapters.addAdapter(adapter);

    std::vector<AdapterPort> ports;
    for (unsigned index = 0; index < adapter.ports; ++index) {
        AdapterPort port;
        port.vendorId = 0x0403;
        port.productId = 0xA00D;
        port.adapterSerial = adapter.serial;
        port.portIndex = index;
        port.location = portLocation(adapter.chipLocation, index);
        ports.push_back(port);
    }
    return ports;
}

Result<std::vector<AdapterPort>> findUsbPorts(LibftdiD2xx& adapters)
{
    auto count = adapters.deviceCount();
    if (!count)
        return count.error();
    return adapters.ports();
}

int reportNoPort(const Error& error)
{
    std::cerr << "serialmode: " << error.message << "\n";
    if (error.kind == ErrorKind::accessDenied)
        std::cerr << kUdevHint;
    if (error.kind == ErrorKind::badData)
        return kExitUsage;
    return kExitFailure;
}

int showProperties(int argc, char** argv, const AdapterPort& port)
{
    ui::DisplayGuard guard("serialmode");
    QApplication application(argc, argv);
    guard.dismiss();
    QApplication::setApplicationName("serialmode");
    QApplication::setApplicationVersion(VARNHOLT_VERSION);

    DeviceInfoSet devices;
    DeviceInfoData device = devices.addDevice({
        instanceIdOf(port),
        friendlyNameOf(port),
        QIcon::fromTheme("drive-removable-media-usb", application.style()->standardIcon(QStyle::SP_DriveNetIcon)),
    });
    AddPropertyPageData request;
    request.classInstallHeader.installFunction = kDifAddPropertyPageAdvanced;
    if (auto set = devices.setClassInstallParams(device, request); !set) {
        std::cerr << "serialmode: " << set.error().message << "\n";
        return kExitFailure;
    }

    CoInstallerContext context;
    CoDeviceInstall(kDifAddPropertyPageAdvanced, &devices, &device, &context);

    ui::PropertySheet sheet(QString::fromStdString(friendlyNameOf(port) + " Properties"));
    auto pages = devices.classInstallParams(device);
    if (!pages || pages.value().numDynamicPages == 0) {
        std::cerr << "serialmode: the adapter's settings page could not be created\n";
        return kExitFailure;
    }
    for (std::uint32_t index = 0; index < pages.value().numDynamicPages; ++index)
        sheet.addPage(std::unique_ptr<ui::PropertyPage>(pages.value().dynamicPages[index]));
    sheet.exec();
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
    auto port = choosePort(ports.value(), commandLine.value().port);
    if (!port)
        return reportNoPort(port.error());
    return showProperties(argc, argv, port.value());
}
