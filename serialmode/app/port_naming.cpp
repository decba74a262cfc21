/*
 * Derives the texts that identify a port, both for the installer's records and for the user, and
 * matches a name from the command line against them. The same serial number with port letter
 * appears in the listing and is accepted as a name, so what the user reads there can be typed
 * back.
 */
#include "port_naming.h"

#include "serialmode/d2xx.h"

namespace serialmode {

namespace {

bool names(const AdapterPort& port, std::string_view name)
{
    // "/dev/ttyUSB1" and "ttyUSB1" thus compare alike; the tty name is expected without its
    // directory.
    if (name.starts_with("/dev/"))
        name.remove_prefix(5);
    // The comparison is case-sensitive. A name of just "/dev/" is empty by now, and the emptiness
    // check keeps it from matching a port that has no tty.
    return name == port.serialNumber() || (!port.ttyName.empty() && name == port.ttyName);
}

}  // namespace

std::string instanceIdOf(const AdapterPort& port)
{
    return "USB\\VID_" + usbIdText(port.vendorId) + "&PID_" + port.productCode() + "\\" + port.serialNumber();
}

std::string friendlyNameOf(const AdapterPort& port)
{
    return "USB Serial Port (" + (port.ttyName.empty() ? port.serialNumber() : port.ttyName) + ")";
}

Result<std::vector<AdapterPort>> candidatePorts(const std::vector<AdapterPort>& ports,
                                                const std::optional<std::string>& name)
{
    if (ports.empty())
        return Error{ErrorKind::notFound, "no Varnholt USB-to-serial adapter found"};
    if (!name)
        return ports;
    // The first match wins and is returned alone, which lets the caller skip the chooser.
    for (const AdapterPort& port : ports) {
        if (names(port, *name))
            return std::vector<AdapterPort>{port};
    }
    return Error{ErrorKind::notFound, "no attached adapter port is named '" + *name + "'; attached are:\n" +
                                          portListText(ports)};
}

std::string portDescription(const AdapterPort& port)
{
    return port.serialNumber() + "  product " + port.productCode() + "  port " +
           std::string(1, portLetter(port.portIndex)) + "  " + (port.ttyName.empty() ? "(no tty)" : port.ttyName);
}

std::string portListText(const std::vector<AdapterPort>& ports)
{
    std::string text;
    for (const AdapterPort& port : ports)
        text += "  " + portDescription(port) + "\n";
    return text;
}

}  // namespace serialmode
