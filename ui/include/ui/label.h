// A static text whose colour, weight, size and face are set by code; each change shows at
// once. It draws on the window's background, its text top-aligned and word-wrapped with
// the label's horizontal alignment. Tables create it as
// ui::ControlKind::StyledLabel.
//
//   auto* name = page.control<ui::CLabel>(1136);
//   name->setFontName("Verdana");
//   name->setFontSize(20);           // characters 20 pixels high
//   name->setBold(true);
//   name->setTextColor(QColor(0, 0, 175));
//   name->setText("Velkor 410M");
#pragma once

#include <QColor>
#include <QLabel>

namespace ui {

class CLabel : public QLabel {
    Q_OBJECT
public:
    explicit CLabel(QWidget* parent = nullptr);

    void setTextColor(const QColor& colour);
    void setBold(bool bold);
    void setFontSize(int pixels); // character height in device pixels
    void setFontName(const QString& face);

    QColor textColor() const { return m_textColour; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyFont(const QFont& font);

    QColor m_textColour;
};

} // namespace ui
