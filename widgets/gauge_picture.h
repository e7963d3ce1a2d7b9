#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>

enum TProgressGaugeKind : std::uint8_t { gkText, gkHorizontalBar, gkVerticalBar, gkPie, gkNeedle };

enum TGaugeBorderStyle : std::uint8_t { gbsNone, gbsSingle };

// Everything the picture of a gauge depends on; the gauge's range only enters through the percentage.
struct GaugePicture {
    TProgressGaugeKind kind = gkHorizontalBar;
    int percent = 0; // 0..100
    bool showText = true;
    TGaugeBorderStyle borderStyle = gbsSingle;
    QColor foreColor = Qt::black;
    QColor backColor = Qt::white;
};

// The figure drawn over the gauge, for example "40%".
QString GaugePercentText(int percent);

// The whole gauge as one image of the given logical size, ready to be drawn in a single step so the bar
// never flickers while the write run advances it several times a second.
QImage ComposeGaugePicture(const GaugePicture& picture, QSize size, qreal devicePixelRatio,
                           const QFont& font);
