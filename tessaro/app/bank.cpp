/*
 * pointState and lampOf turn a state byte into a lamp image, setIndicator remembers it and asks
 * for a repaint of that lamp's rectangle alone, and the paint event draws the remembered images
 * over the page. The marker controls supply the positions, so their IDs must run on without a gap
 * from the first.
 */
#include "bank.h"

#include "tab_page1.h"

#include <ui/masked_bitmap.h>

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

Bank::Bank(const ui::DialogTemplate& dialog, TabPage1& tab, int firstLampMarkerId, int lampCount)
    : ui::Page(dialog, &tab), m_tab(tab), m_firstLampMarkerId(firstLampMarkerId), m_lampCount(lampCount)
{
    // The image array has 8 slots, so 9 lamps end the program here, before OnPaint could index
    // past its end.
    if (lampCount < 0 || static_cast<size_t>(lampCount) > m_indicators.size())
        qFatal("panel \"%s\" has more lamps than a bank has images", dialog.caption);
}

QRect Bank::lampRect(int lamp) const
{
    const QPoint corner = control<QLabel>(m_firstLampMarkerId + lamp)->geometry().topLeft();
    return {corner, QSize(ui::kLampSize, ui::kLampSize)};
}

void Bank::setIndicator(int lamp, ui::Lamp image)
{
    std::optional<ui::Lamp>& shown = m_indicators.at(static_cast<size_t>(lamp));
    // A lamp not set yet holds no value, which equals no image, so its first image gets through.
    if (shown == image)
        return;
    shown = image;
    control<QLabel>(m_firstLampMarkerId + lamp)->setPixmap(QPixmap::fromImage(ui::lampImage(image)));
    update(lampRect(lamp));
}

void Bank::showText(QLineEdit& box, const QString& text)
{
    if (box.text() != text)
        box.setText(text);
}

std::optional<bool> Bank::pointState(std::optional<unsigned char> states, int point)
{
    if (!states)
        return std::nullopt;
    // With states 0x05, point 2 gives 5 >> 2 & 1 = 1 and point 1 gives 2 & 1 = 0.
    return (*states >> point & 1) != 0;
}

ui::Lamp Bank::lampOf(std::optional<bool> on)
{
    if (!on)
        return ui::Lamp::Unknown;
    return *on ? ui::Lamp::On : ui::Lamp::Off;
}

void Bank::paintEvent(QPaintEvent* event)
{
    // The page paints first, so that the lamps land on top of it.
    ui::Page::paintEvent(event);
    OnPaint();
}

void Bank::OnPaint()
{
    QPainter painter(this);
    for (int lamp = 0; lamp < lampCount(); ++lamp) {
        const std::optional<ui::Lamp> image = m_indicators[static_cast<size_t>(lamp)];
        if (!image)
            continue;
        const QPoint corner = lampRect(lamp).topLeft();
        ui::DrawMaskedBitmap(painter, ui::lampImage(*image), corner.x(), corner.y(), QColor(ui::kLampKeyColour));
    }
}
