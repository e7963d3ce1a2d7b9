#include "widgets/gauge_picture.h"

#include <QPainter>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

void DrawHorizontalBar(QPainter& p, const QRect& area, int percent, const QColor& fore) {
    p.fillRect(QRect(area.left(), area.top(), area.width() * percent / 100, area.height()), fore);
}

void DrawVerticalBar(QPainter& p, const QRect& area, int percent, const QColor& fore) {
    const int filled = area.height() * percent / 100;
    p.fillRect(QRect(area.left(), area.bottom() + 1 - filled, area.width(), filled), fore);
}

// A clock face filled clockwise from twelve o'clock.
void DrawPie(QPainter& p, const QRect& area, int percent, const QColor& fore, const QColor& back) {
    const QRect face = area.adjusted(0, 0, -1, -1);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(fore);
    p.setBrush(back);
    p.drawEllipse(face);
    p.setBrush(fore);
    // Qt measures angles in sixteenths of a degree, counter-clockwise from three o'clock.
    const int span = -static_cast<int>(std::lround(percent * 360 * 16 / 100.0));
    if (span != 0) {
        p.drawPie(face, 90 * 16, span);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
}

// A half dial standing on the bottom edge; the needle sweeps from the left (0 %) over the top to the
// right (100 %).
void DrawNeedle(QPainter& p, const QRect& area, int percent, const QColor& fore) {
    const int radius = std::max(1, std::min(area.width() / 2, area.height()) - 1);
    const QPoint centre(area.left() + area.width() / 2, area.bottom());
    p.setPen(fore);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRect(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 0, 180 * 16);
    const double angle = std::numbers::pi * (100 - percent) / 100.0;
    const QPoint tip(centre.x() + static_cast<int>(std::lround(radius * std::cos(angle))),
                     centre.y() - static_cast<int>(std::lround(radius * std::sin(angle))));
    p.setPen(QPen(fore, std::max(1, radius / 16)));
    p.drawLine(centre, tip);
}

// Drawn as the difference from white, every text pixel becomes the inverse of what lies beneath, so the
// figure stays readable where it straddles the edge of the filled part.
void DrawPercentText(QPainter& p, const QRect& area, int percent, const QFont& font) {
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Difference);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(area, Qt::AlignCenter, GaugePercentText(percent));
    p.restore();
}

} // namespace

QString GaugePercentText(int percent) {
    return QString::number(percent) + QLatin1Char('%');
}

QImage ComposeGaugePicture(const GaugePicture& picture, QSize size, qreal devicePixelRatio,
                           const QFont& font) {
    QImage image((QSizeF(size) * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(picture.backColor);
    if (size.isEmpty()) {
        return image;
    }

    QPainter p(&image);
    QRect area(QPoint(0, 0), size);
    if (picture.borderStyle == gbsSingle) {
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        p.drawRect(area.adjusted(0, 0, -1, -1));
        area.adjust(1, 1, -1, -1);
    }
    if (area.isEmpty()) {
        return image;
    }

    switch (picture.kind) {
    case gkText:
        break;
    case gkHorizontalBar:
        DrawHorizontalBar(p, area, picture.percent, picture.foreColor);
        break;
    case gkVerticalBar:
        DrawVerticalBar(p, area, picture.percent, picture.foreColor);
        break;
    case gkPie:
        DrawPie(p, area, picture.percent, picture.foreColor, picture.backColor);
        break;
    case gkNeedle:
        DrawNeedle(p, area, picture.percent, picture.foreColor);
        break;
    }
    if (picture.showText) {
        DrawPercentText(p, area, picture.percent, font);
    }
    return image;
}
