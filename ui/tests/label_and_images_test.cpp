// CLabel's text attributes and the pictures drawn by code.
#include "ui/app_icon.h"
#include "ui/label.h"
#include "ui/lamp_image.h"
#include "ui/logo_image.h"
#include "ui/masked_bitmap.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Renders labels, lamps, the logo and the application icon into images and judges them by their
// pixels. countPixels visits the whole image and returns how many pixels satisfy a condition.
// Limits are loose where fonts and smoothed edges decide the exact number, and strict for key
// colours, because a single wrong pixel there would become a hole or a fringe once the picture is
// masked.
int countPixels(const QImage& image, const std::function<bool(QColor)>& wanted)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += wanted(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

TEST(CLabel, DrawsItsTextInItsColourAndFontOnTheWindowBackground)
{
    // A background no style would pick, so a fill of the label's own would show.
    const QColor background(10, 200, 90);
    QWidget window;
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, background);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(200, 40);
    auto* label = new ui::CLabel(&window);
    label->resize(200, 40);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setText("Velkor 410M");
    label->setFontName("DejaVu Serif");
    label->setFontSize(20);
    label->setBold(true);
    label->setTextColor(QColor(0, 0, 175));

    // pixelSize() is -1 for a font sized in points, so this also proves that the size is taken as
    // pixels.
    EXPECT_EQ(label->font().pixelSize(), 20);
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(label->font().family(), "DejaVu Serif");
    label->setBold(false);
    EXPECT_FALSE(label->font().bold());
    EXPECT_EQ(label->font().pixelSize(), 20) << "one attribute must not reset another";

    // grab() paints the window and its children into a pixmap without the window ever being shown.
    const QImage picture = window.grab().toImage();
    EXPECT_EQ(picture.pixelColor(0, 0), background);
    EXPECT_EQ(picture.pixelColor(199, 39), background);
    // Only pixels of exactly this colour count. The smoothed edges of the letters are blends and
    // are missed, which is why 20 is enough.
    EXPECT_GT(countPixels(picture, [](QColor c) { return c == QColor(0, 0, 175); }), 20);
    // The value is a number of pixels in the strip from y = 22 to 39, not of rows. The text has no
    // letters reaching below the baseline, so the strip must be pure background.
    const int textRows = countPixels(picture.copy(0, 22, 200, 18), [&](QColor c) { return c != background; });
    EXPECT_EQ(textRows, 0) << "20-pixel text drawn from the top leaves the bottom rows empty";
}

TEST(LampImages, AreRoundLampsOnTheKeyColour)
{
    for (ui::Lamp lamp : {ui::Lamp::Off, ui::Lamp::On, ui::Lamp::Fault}) {
        const QImage& image = ui::lampImage(lamp);
        ASSERT_EQ(image.size(), QSize(ui::kLampSize, ui::kLampSize));
        // The literals 21 and 11 are the last index and the centre of a 22-pixel square, so they
        // have to change together with kLampSize. The size check above stops the test before
        // pixels outside the image are read.
        for (QPoint corner : {QPoint(0, 0), QPoint(21, 0), QPoint(0, 21), QPoint(21, 21)})
            EXPECT_EQ(image.pixel(corner), ui::kLampKeyColour);
        const QColor centre = image.pixelColor(11, 11);
        // A lit lamp needs its main channel above twice the larger of the other two. Off has to be
        // nearly grey: a centre of (120, 118, 121) gives 2 + 3 = 5, which is under 10.
        if (lamp == ui::Lamp::On)
            EXPECT_GT(centre.green(), 2 * std::max(centre.red(), centre.blue()));
        else if (lamp == ui::Lamp::Fault)
            EXPECT_GT(centre.red(), 2 * std::max(centre.green(), centre.blue()));
        else
            EXPECT_LT(std::abs(centre.red() - centre.green()) + std::abs(centre.green() - centre.blue()), 10);
    }

    // Masked onto another background, only the round lamp shows: no key-colour fringe.
    QImage target(ui::kLampSize, ui::kLampSize, QImage::Format_RGB32);
    // Magenta differs clearly from the lamp and from the key colour, so whatever was left
    // unpainted can be recognised.
    target.fill(Qt::magenta);
    QPainter painter(&target);
    ui::DrawMaskedBitmap(painter, ui::lampImage(ui::Lamp::On), 0, 0, QColor(ui::kLampKeyColour));
    painter.end();
    EXPECT_EQ(countPixels(target, [](QColor c) { return c == QColor(ui::kLampKeyColour); }), 0);
    // At half height, one pixel in from the left edge, the point is still outside the disc, so the
    // target must show through.
    EXPECT_EQ(target.pixelColor(1, 11), QColor(Qt::magenta));
}

TEST(LampImages, UnknownIsHatchedAndHasNoHoleOfTheKeyColour)
{
    const QImage& unknown = ui::lampImage(ui::Lamp::Unknown);
    ASSERT_EQ(unknown.size(), QSize(ui::kLampSize, ui::kLampSize));
    EXPECT_NE(unknown, ui::lampImage(ui::Lamp::Off));
    // Inside the rim: the pale face and the hatch lines, and never the key colour, which
    // would let the background show through the lamp.
    const QImage face = unknown.copy(5, 5, 11, 11);
    // The cut-out spans 5 to 15 both ways, 121 pixels in all. Lightness above 200 counts as face
    // and below 170 as hatching; blends in between count for neither.
    EXPECT_EQ(countPixels(face, [](QColor c) { return c == QColor(ui::kLampKeyColour); }), 0);
    EXPECT_GT(countPixels(face, [](QColor c) { return c.lightness() > 200; }), 20);
    EXPECT_GT(countPixels(face, [](QColor c) { return c.lightness() < 170; }), 10);
}

TEST(LogoImage, FillsTheAskedSizeWithAWordMarkOnTheKeyColour)
{
    for (QSize size : {QSize(177, 20), QSize(90, 10), QSize(354, 40)}) {
        SCOPED_TRACE(size.width());
        const QImage logo = ui::logoImage(size);
        ASSERT_EQ(logo.size(), size);
        // For 177 by 20 there are 3540 pixels, so the mark has to cover more than 354 and fewer
        // than 2655 of them: neither an empty picture nor a filled block passes.
        const int mark = countPixels(logo, [](QColor c) { return c != QColor(ui::kLogoKeyColour); });
        EXPECT_GT(mark, size.width() * size.height() / 10);
        EXPECT_LT(mark, size.width() * size.height() * 3 / 4);
        // The word fits: the outermost columns stay background.
        for (int y = 0; y < size.height(); ++y) {
            EXPECT_EQ(logo.pixel(0, y), ui::kLogoKeyColour);
            EXPECT_EQ(logo.pixel(size.width() - 1, y), ui::kLogoKeyColour);
        }
    }
    // A QImage of size 0 by 0 is null and cannot be painted on, so an empty request yields a
    // single pixel instead.
    EXPECT_EQ(ui::logoImage(QSize(0, 0)).size(), QSize(1, 1));
}

TEST(ApplicationIcon, ListsItsSizesAndIsDrawnAtEverySizeAskedFor)
{
    const QIcon icon = ui::applicationIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(),
              (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}}));
    // 40 is not listed, and a box that is not square gets the square that fits.
    for (QSize asked : {QSize(16, 16), QSize(40, 40), QSize(48, 32)}) {
        SCOPED_TRACE(asked.width());
        const int side = std::min(asked.width(), asked.height());
        const QImage drawn = icon.pixmap(asked).toImage();
        // For 48 by 32 the side is 32. The request for 40 must equal a drawing made at 40, which a
        // scaled copy of a listed size would not match pixel for pixel.
        EXPECT_EQ(drawn, ui::drawApplicationIcon(side).toImage());
    }
}

} // namespace
