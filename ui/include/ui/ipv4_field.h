// An IPv4 address field: four octet boxes (0-255) separated by dots, as the IP-address
// control of the dialogs behaves. Typing '.' or a third digit moves on to the next octet,
// Backspace in an empty octet and the arrow keys at an octet's edge move between octets, a
// number above 255 becomes 255, and pasting a dotted address fills all four boxes. The field
// can be blank (all four boxes empty); a blank octet reads as 0.
//
//   auto* address = control<ui::Ipv4Field>(1001);
//   address->setAddress({192, 168, 0, 10});
//   ui::Ipv4Octets octets = address->address(); // first octet first
//   address->clear();                            // blank
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>

class QLineEdit;

namespace ui {

using Ipv4Octets = std::array<std::uint8_t, 4>;

class Ipv4Field : public QWidget {
    Q_OBJECT
public:
    explicit Ipv4Field(QWidget* parent = nullptr);

    Ipv4Octets address() const;
    void setAddress(const Ipv4Octets& octets);
    void clear();
    bool isBlank() const;
    void setReadOnly(bool readOnly);

    QLineEdit* octetBox(int index) const { return m_octets[static_cast<std::size_t>(index)]; }

signals:
    void addressEdited(); // the user changed an octet

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void onOctetEdited(int index);
    void moveTo(int index, bool toStart);
    void paste(const QString& text);

    std::array<QLineEdit*, 4> m_octets{};
};

} // namespace ui
