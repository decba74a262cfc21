// DrawMaskedBitmap: key-colour pixels leave the destination alone, the source stays as it was.
#include "ui/masked_bitmap.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Paints small sources onto a plain background and compares the target pixel by pixel with what
// masking has to leave. One test mixes key pixels with colours one step away from the key, in
// three image formats; the other uses a pixel that is transparent by its own alpha. Each target is
// a fresh image from destination(), and the painter is ended before its pixels are read.
constexpr QRgb kKey = qRgb(217, 217, 217);
constexpr QRgb kBackground = qRgb(10, 20, 200);

QImage destination()
{
    QImage image(12, 10, QImage::Format_RGB32);
    image.fill(kBackground);
    return image;
}

TEST(DrawMaskedBitmap, KeyColourPixelsLeaveTheDestinationUntouched)
{
    // Key pixels in a checkerboard; the others include colours one step off the key.
    const QRgb nearKey[] = {qRgb(216, 217, 217), qRgb(217, 218, 217), qRgb(217, 217, 216)};
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888, QImage::Format_ARGB32}) {
        SCOPED_TRACE(format);
        QImage source(5, 4, format);
        // Even sums of x and y get the key. The odd sums 1, 3, 5 and 7 give the indexes 1, 0, 2
        // and 1, so all three near colours occur in the 5 by 4 image.
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x)
                source.setPixel(x, y, (x + y) % 2 == 0 ? kKey : nearKey[(x + y) % 3]);
        const QImage before = source.copy();

        QImage target = destination();
        QPainter painter(&target);
        ui::DrawMaskedBitmap(painter, source, 3, 2, QColor(kKey));
        painter.end();

        EXPECT_EQ(source, before) << "the source image must be unchanged";
        for (int y = 0; y < target.height(); ++y) {
            for (int x = 0; x < target.width(); ++x) {
                const bool inside = x >= 3 && x < 8 && y >= 2 && y < 6;
                // Subtracting the offset 3, 2 turns target coordinates back into source ones.
                // Target (4, 2) is source (1, 0) with the sum 1, so nearKey[1] is expected there.
                const QRgb expected = !inside ? kBackground
                    : (x - 3 + y - 2) % 2 == 0 ? kBackground
                                               : nearKey[(x - 3 + y - 2) % 3];
                ASSERT_EQ(target.pixel(x, y), expected) << "at " << x << "," << y;
            }
        }
    }
}

TEST(DrawMaskedBitmap, PixelsAlreadyTransparentStaySo)
{
    QImage source(2, 1, QImage::Format_ARGB32);
    // Red is not the key colour, so only the pixel's own alpha of 0 can keep it off the target.
    source.setPixel(0, 0, qRgba(255, 0, 0, 0));
    source.setPixel(1, 0, qRgba(0, 255, 0, 255));
    QImage target = destination();
    QPainter painter(&target);
    ui::DrawMaskedBitmap(painter, source, 0, 0, QColor(kKey));
    painter.end();

    EXPECT_EQ(target.pixel(0, 0), kBackground);
    EXPECT_EQ(target.pixel(1, 0), qRgb(0, 255, 0));
}

} // namespace
