/*
 * Paints LED indicator images for each style. A style indexes a fixed table that gives the image's
 * logical size and a round or square lamp shape. ComposeLedImage sizes the image in device pixels
 * and optionally fills a gradient bezel over the whole rectangle. It then paints the lamp inset
 * within it, with a darker outline and a translucent white glint. LedStyleSize reads the same
 * table.
 */
#include "widgets/led_images.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <array>

namespace {

enum class LampShape : std::uint8_t { Round, Square };

struct LedStyleRow {
    QSize size;
    LampShape shape;
};

// Indexed by TLEDStyle.
const std::array<LedStyleRow, 6> kStyles{{
    {{16, 16}, LampShape::Round},  // LEDSmall
    {{22, 22}, LampShape::Round},  // LEDLarge
    {{16, 16}, LampShape::Square}, // LEDSqSmall
    {{22, 22}, LampShape::Square}, // LEDSqLarge
    {{16, 22}, LampShape::Square}, // LEDVertical
    {{22, 16}, LampShape::Square}, // LEDHorizontal
}};

// Bezel and lamp edge in pixels.
constexpr qreal kBezelWidth = 2.0;
constexpr qreal kUnborderedInset = 1.0;

// at() throws std::out_of_range for a style value beyond the six rows, instead of reading past the
// table.
const LedStyleRow& Row(TLEDStyle style) {
    return kStyles.at(style);
}

QPainterPath ShapePath(LampShape shape, const QRectF& r) {
    QPainterPath path;
    if (shape == LampShape::Round) {
        path.addEllipse(r);
    } else {
        path.addRoundedRect(r, 1.5, 1.5);
    }
    return path;
}

// Light from the top left: the bezel is shaded there and catches the light bottom right, as if sunk into
// the panel.
void DrawBezel(QPainter& p, LampShape shape, const QRectF& outer) {
    QLinearGradient shade(outer.topLeft(), outer.bottomRight());
    shade.setColorAt(0.0, QColor(96, 96, 96));
    shade.setColorAt(1.0, Qt::white);
    p.fillPath(ShapePath(shape, outer), shade);
}

void DrawLamp(QPainter& p, LampShape shape, const QRectF& lamp, const QColor& color) {
    p.setPen(QPen(color.darker(160), 1.0));
    p.setBrush(color);
    // Shrinking by half a pixel keeps the 1-pixel outline stroke inside the lamp rectangle.
    p.drawPath(ShapePath(shape, lamp.adjusted(0.5, 0.5, -0.5, -0.5)));
    // A glint in the upper-left quarter, clear of the centre.
    const QRectF glint(lamp.left() + lamp.width() * 0.2, lamp.top() + lamp.height() * 0.2,
                       lamp.width() * 0.22, lamp.height() * 0.22);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(glint);
}

} // namespace

QSize LedStyleSize(TLEDStyle style) {
    return Row(style).size;
}

QImage ComposeLedImage(TLEDStyle style, bool bordered, const QColor& lampColor, const QColor& background,
                       qreal devicePixelRatio) {
    const LedStyleRow& row = Row(style);
    // Device pixels, e.g. LEDLarge at ratio 1.5 gives a 33x33 image, which still draws as 22x22
    // once the ratio is set below.
    QImage image((QSizeF(row.size) * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(bordered ? QColor(Qt::transparent) : background);

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF whole(QPointF(0, 0), QSizeF(row.size));
    // E.g. LEDSmall: unbordered, the lamp is 14x14 at (1,1); bordered, it is 12x12 at (2,2), and
    // the 2-pixel ring of bezel left around it stays visible.
    QRectF lamp = whole.adjusted(kUnborderedInset, kUnborderedInset, -kUnborderedInset, -kUnborderedInset);
    if (bordered) {
        DrawBezel(p, row.shape, whole);
        lamp = whole.adjusted(kBezelWidth, kBezelWidth, -kBezelWidth, -kBezelWidth);
    }
    DrawLamp(p, row.shape, lamp, lampColor);
    return image;
}
