#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

#include <cstdint>

enum TLEDStyle : std::uint8_t { LEDSmall, LEDLarge, LEDSqSmall, LEDSqLarge, LEDVertical, LEDHorizontal };

// Width x height of a style's image, which is also the size of the indicator.
QSize LedStyleSize(TLEDStyle style);

// One lamp image of a style, lit or dark according to lampColor. A bordered image sits in a sunken bezel on
// a transparent background, so the parent shows around it; an unbordered one fills its whole rectangle
// with background. The centre pixel is always exactly lampColor.
QImage ComposeLedImage(TLEDStyle style, bool bordered, const QColor& lampColor, const QColor& background,
                       qreal devicePixelRatio);
