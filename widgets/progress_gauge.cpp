#include "widgets/progress_gauge.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

constexpr int kInitialSide = 100;

} // namespace

TProgressGauge::TProgressGauge(QWidget* parent) : QWidget(parent) {
    // Painted opaque from corner to corner, so Qt need not clear the area first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(kInitialSide, kInitialSide);
}

// The range message quotes the tightest bound, one short of the other end; 64-bit arithmetic keeps that
// bound honest when the other end sits at the edge of the int range.
void TProgressGauge::SetMinValue(int value) {
    if (value == minValue_) {
        return;
    }
    if (value > maxValue_) {
        throw EGaugeRangeError(std::numeric_limits<int>::min(), std::int64_t{maxValue_} - 1);
    }
    minValue_ = value;
    progress_ = std::max(progress_, minValue_);
    update();
}

void TProgressGauge::SetMaxValue(int value) {
    if (value == maxValue_) {
        return;
    }
    if (value < minValue_) {
        throw EGaugeRangeError(std::int64_t{minValue_} + 1, std::numeric_limits<int>::max());
    }
    maxValue_ = value;
    progress_ = std::min(progress_, maxValue_);
    update();
}

void TProgressGauge::SetProgress(int value) {
    StoreProgress(std::clamp(value, minValue_, maxValue_));
}

void TProgressGauge::AddProgress(int delta) {
    const std::int64_t wanted = std::int64_t{progress_} + delta;
    StoreProgress(static_cast<int>(std::clamp<std::int64_t>(wanted, minValue_, maxValue_)));
}

// The dial moves the gauge twice a second and the write run after every sub-page; only a change of the
// figure shows, so nothing else is worth a repaint.
void TProgressGauge::StoreProgress(int value) {
    if (value == progress_) {
        return;
    }
    const int before = PercentDone();
    progress_ = value;
    if (PercentDone() != before) {
        update();
    }
}

void TProgressGauge::SetKind(TProgressGaugeKind kind) {
    picture_.kind = kind;
    update();
}

void TProgressGauge::SetShowText(bool show) {
    picture_.showText = show;
    update();
}

void TProgressGauge::SetBorderStyle(TGaugeBorderStyle style) {
    picture_.borderStyle = style;
    update();
}

void TProgressGauge::SetForeColor(const QColor& color) {
    picture_.foreColor = color;
    update();
}

void TProgressGauge::SetBackColor(const QColor& color) {
    picture_.backColor = color;
    update();
}

// In 64 bits: the span of an int range needs 33 bits, and times 100 it needs 40.
int TProgressGauge::PercentDone() const {
    const std::int64_t span = std::int64_t{maxValue_} - minValue_;
    if (span == 0) {
        return 0;
    }
    return static_cast<int>((std::int64_t{progress_} - minValue_) * 100 / span);
}

QString TProgressGauge::PercentText() const {
    return GaugePercentText(PercentDone());
}

void TProgressGauge::paintEvent(QPaintEvent*) {
    GaugePicture picture = picture_;
    picture.percent = PercentDone();
    QPainter p(this);
    p.drawImage(0, 0, ComposeGaugePicture(picture, size(), devicePixelRatioF(), font()));
}
