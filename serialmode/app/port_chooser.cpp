/*
 * Lets the user pick one of several ports in a modal dialog. The rows are added in the order of
 * the dialog's own copy of the ports, so a row number doubles as an index into that copy. Sorting
 * or filtering the list alone would make it return the wrong port.
 */
#include "port_chooser.h"

#include "port_naming.h"

#include <QListWidget>

namespace serialmode {

namespace {

constexpr ui::ControlSpec kPortChooserControls[] = {
    {ui::kNoId, ui::ControlKind::Static, "Choose the adapter port to set:", 7, 7, 226, 10},
    {kPortList, ui::ControlKind::ListBox, "", 7, 20, 226, 74},
    {kChooseButton, ui::ControlKind::DefaultButton, "OK", 129, 100, 50, 14},
    {kCancelChoiceButton, ui::ControlKind::PushButton, "Cancel", 183, 100, 50, 14},
};

constexpr ui::DialogTemplate kPortChooserDialog{"Choose an Adapter Port", 240, 121, kPortChooserControls};

}  // namespace

PortChooser::PortChooser(std::vector<AdapterPort> ports, QWidget* parent)
    : ui::Dialog(kPortChooserDialog, parent), m_ports(std::move(ports))
{
    auto* list = control<QListWidget>(kPortList);
    for (const AdapterPort& port : m_ports)
        list->addItem(QString::fromStdString(portDescription(port)));
    // Some row is always current, so Enter always has a port to choose.
    list->setCurrentRow(0);
    list->setFocus();
    connect(list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

// Needs a current row: without one currentRow() is -1, which becomes a huge index, and at()
// throws.
const AdapterPort& PortChooser::chosen() const
{
    return m_ports.at(static_cast<std::size_t>(control<QListWidget>(kPortList)->currentRow()));
}

std::optional<AdapterPort> askForPort(const std::vector<AdapterPort>& ports)
{
    PortChooser chooser(ports);
    if (chooser.exec() != QDialog::Accepted)
        return std::nullopt;
    // Copied into the result, since the reference points into the chooser, which is destroyed on
    // return.
    return chooser.chosen();
}

}  // namespace serialmode
