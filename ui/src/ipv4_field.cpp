/*
 * Edits an IPv4 address in four line edits that look and tab like one field. Typed digits pass the
 * validator and then onOctetEdited, which caps the value and moves on from a full octet;
 * eventFilter gets the dot, Backspace, arrow and paste keys before the box does, and moveTo
 * carries out the jumps. addressEdited follows typing and pasting, while setAddress and clear
 * change the boxes without it. A blank box reads as 0 in address(), so isBlank is what tells an
 * empty field from 0.0.0.0.
 */
#include "ui/ipv4_field.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QRegularExpressionValidator>
#include <QStyleOptionFrame>

#include <algorithm>

namespace ui {

namespace {

constexpr int kMaxOctet = 255;
constexpr int kDigitsPerOctet = 3;

QLineEdit* makeOctetBox(QWidget* field)
{
    auto* box = new QLineEdit(field);
    box->setFrame(false);
    box->setAlignment(Qt::AlignCenter);
    box->setMaxLength(kDigitsPerOctet);
    // Lets through an empty box and numbers up to 999; the limit of 255 is applied later, in
    // onOctetEdited.
    box->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), box));
    // The field is one tab stop, as the control it stands for; its boxes take the focus by
    // click or by the keys below.
    box->setFocusPolicy(Qt::ClickFocus);
    // The field paints the frame and the background around its boxes; a palette rather than a
    // style sheet, which would give every box a style sheet style of its own to build and polish.
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    box->setPalette(palette);
    return box;
}

} // namespace

Ipv4Field::Ipv4Field(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(0);
    for (int index = 0; index < 4; ++index) {
        if (index > 0)
            layout->addWidget(new QLabel(QStringLiteral("."), this));
        QLineEdit* box = makeOctetBox(this);
        box->installEventFilter(this);
        // textEdited reports the user's edits but not setText, so the cap in onOctetEdited does
        // not call itself again.
        connect(box, &QLineEdit::textEdited, this, [this, index] { onOctetEdited(index); });
        layout->addWidget(box, 1);
        m_octets[static_cast<std::size_t>(index)] = box;
    }
    // Gives the first box back the tab stop that makeOctetBox withheld; as focus proxy it receives
    // the focus meant for the field.
    m_octets[0]->setFocusPolicy(Qt::StrongFocus);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_octets[0]);
}

Ipv4Octets Ipv4Field::address() const
{
    Ipv4Octets octets{};
    // toInt gives 0 for an empty box, and typing, paste and setAddress all keep values within 0 to
    // 255, so the cast loses nothing.
    for (std::size_t index = 0; index < octets.size(); ++index)
        octets[index] = static_cast<std::uint8_t>(m_octets[index]->text().toInt());
    return octets;
}

void Ipv4Field::setAddress(const Ipv4Octets& octets)
{
    for (std::size_t index = 0; index < octets.size(); ++index)
        m_octets[index]->setText(QString::number(octets[index]));
}

void Ipv4Field::clear()
{
    for (QLineEdit* box : m_octets)
        box->clear();
}

bool Ipv4Field::isBlank() const
{
    return std::all_of(m_octets.begin(), m_octets.end(),
                       [](const QLineEdit* box) { return box->text().isEmpty(); });
}

void Ipv4Field::setReadOnly(bool readOnly)
{
    for (QLineEdit* box : m_octets)
        box->setReadOnly(readOnly);
}

void Ipv4Field::onOctetEdited(int index)
{
    QLineEdit* box = m_octets[static_cast<std::size_t>(index)];
    // Typing 300 leaves 255 with the cursor at its end, so the test below moves on just as it does
    // after 192.
    if (box->text().toInt() > kMaxOctet)
        box->setText(QString::number(kMaxOctet));
    // The cursor must stand at the end too: typing 1 in front of 92 makes 192 with the cursor at
    // 1, and the focus stays for further editing.
    if (box->text().size() == kDigitsPerOctet && box->cursorPosition() == kDigitsPerOctet
        && index < 3)
        moveTo(index + 1, true);
    emit addressEdited();
}

void Ipv4Field::moveTo(int index, bool toStart)
{
    QLineEdit* box = m_octets[static_cast<std::size_t>(index)];
    box->setFocus(Qt::OtherFocusReason);
    // With the old octet selected the next digit replaces it; a full box would otherwise refuse
    // more digits.
    if (toStart)
        box->selectAll();
    else
        box->setCursorPosition(static_cast<int>(box->text().size()));
}

void Ipv4Field::paste(const QString& text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    // Pasting "10.0.300" gives 10, 0, 255 and a blank last box; parts after the fourth are
    // ignored.
    for (std::size_t index = 0; index < m_octets.size(); ++index) {
        bool isNumber = false;
        const int value = index < static_cast<std::size_t>(parts.size())
            ? parts[static_cast<qsizetype>(index)].trimmed().toInt(&isNumber)
            : 0;
        if (!isNumber || value < 0)
            m_octets[index]->clear();
        else
            m_octets[index]->setText(QString::number(std::min(value, kMaxOctet)));
    }
    // setText raised no textEdited, so listeners hear of the whole paste once, here.
    emit addressEdited();
}

bool Ipv4Field::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto found = std::find(m_octets.begin(), m_octets.end(), watched);
    if (found == m_octets.end())
        return false;
    const int index = static_cast<int>(found - m_octets.begin());
    QLineEdit* box = *found;
    auto* key = static_cast<QKeyEvent*>(event);
    // With a selection, Backspace and the arrows belong to the box itself, so neither end counts
    // as reached.
    const bool atStart = box->cursorPosition() == 0 && !box->hasSelectedText();
    const bool atEnd = box->cursorPosition() == box->text().size() && !box->hasSelectedText();

    if (key->matches(QKeySequence::Paste)) {
        const QString text = QApplication::clipboard()->text();
        // Text without a dot is left to the box's own paste, which puts it into this one octet.
        if (!text.contains(QLatin1Char('.')) || box->isReadOnly())
            return false;
        paste(text);
        return true;
    }
    switch (key->key()) {
    case Qt::Key_Period:
        // Moves on only from a filled octet, so a stray dot does not skip one.
        if (!box->text().isEmpty() && index < 3)
            moveTo(index + 1, true);
        return true;
    case Qt::Key_Backspace:
        if (atStart && index > 0) {
            // This press deletes nothing; it puts the cursor behind the previous octet's last
            // digit, where the next Backspace deletes.
            moveTo(index - 1, false);
            return true;
        }
        return false;
    case Qt::Key_Left:
        if (atStart && index > 0) {
            moveTo(index - 1, false);
            return true;
        }
        return false;
    case Qt::Key_Right:
        if (atEnd && index < 3) {
            moveTo(index + 1, false);
            // moveTo left the cursor at the end, but Right has to enter the next octet from its
            // left edge.
            m_octets[static_cast<std::size_t>(index + 1)]->setCursorPosition(0);
            return true;
        }
        return false;
    default:
        return false;
    }
}

void Ipv4Field::paintEvent(QPaintEvent*)
{
    // Framed as one edit field, the four boxes inside drawn without frames of their own.
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
    frame.midLineWidth = 0;
    frame.state |= QStyle::State_Sunken;
    // The first box can speak for all four, as setReadOnly changes them together.
    if (m_octets[0]->isReadOnly())
        frame.state |= QStyle::State_ReadOnly;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
}

} // namespace ui
