#pragma once

#include "serialmode/usb_adapter_ports.h"

#include "ui/dialog.h"

#include <optional>
#include <vector>

namespace serialmode {

// Control ids of the port chooser; 1 and 2 are the dialog's OK and Cancel.
enum PortChooserControl : int {
    kChooseButton = 1,
    kCancelChoiceButton = 2,
    kPortList = 1000,
};

// Asks which of several adapter ports to set, as the installer shows one device's properties at
// a time. The arrow keys move through the ports, Enter or a double click chooses one, Escape
// cancels.
class PortChooser : public ui::Dialog {
public:
    explicit PortChooser(std::vector<AdapterPort> ports, QWidget* parent = nullptr);

    // The port on the current row.
    const AdapterPort& chosen() const;

private:
    std::vector<AdapterPort> m_ports;
};

// Shows the chooser; nothing when the user cancels.
std::optional<AdapterPort> askForPort(const std::vector<AdapterPort>& ports);

}  // namespace serialmode
