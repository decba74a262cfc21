// The base of the bank panels of the Digital IO tab: a child page that shows one bank of a
// module and paints its lamps itself, each over its hidden marker control, with the lamp
// background left transparent.
#pragma once

#include <ui/lamp_image.h>
#include <ui/page.h>

#include <array>
#include <optional>

class QLineEdit;
class TabPage1;

class Bank : public ui::Page {
    Q_OBJECT
public:
    // Lamp k is drawn over the hidden picture control firstLampMarkerId + k.
    Bank(const ui::DialogTemplate& dialog, TabPage1& tab, int firstLampMarkerId, int lampCount);

    // Shows the bank whose points start at run index x width + 1; bit k of `value` is the
    // state of the bank's point k, 1 = on. Gives 0.
    virtual int Refresh(int runIndex, unsigned char value) = 0;
    // Shows the same bank with every point's state unknown: the module did not answer.
    virtual void ShowUnknown(int runIndex) = 0;

    int lampCount() const { return m_lampCount; }
    // Where lamp k is drawn, in the panel's coordinates.
    QRect lampRect(int lamp) const;

protected:
    TabPage1& tab() const { return m_tab; }

    // Loads lamp k's image and attaches it to the lamp's marker. Only a lamp whose image
    // changed is painted again: a poll that finds every point as it was paints nothing.
    void setIndicator(int lamp, ui::Lamp image);
    // A box given its own text again would repaint it, and the panel behind it.
    static void showText(QLineEdit& box, const QString& text);
    // Point k of `states` (bit k), or unknown without states.
    static std::optional<bool> pointState(std::optional<unsigned char> states, int point);
    static ui::Lamp lampOf(std::optional<bool> on);

    void paintEvent(QPaintEvent* event) override;
    void OnPaint();

private:
    TabPage1& m_tab;
    int m_firstLampMarkerId;
    int m_lampCount;
    std::array<std::optional<ui::Lamp>, 8> m_indicators;
};
