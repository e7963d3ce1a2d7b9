#include "widgets/led_indicator.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// The shortest period the blink timer runs at; a zero timer would fire on every pass of the event loop
// and a negative one not at all, leaving the flash lit for good.
constexpr int kShortestPeriodMs = 1;

} // namespace

TLedIndicator::TLedIndicator(QWidget* parent)
    : QWidget(parent), borderColor_(palette().color(QPalette::Button)), blinkTimer_(this) {
    // The flash lasts 75 ms; a coarse timer may stretch that by several milliseconds either way.
    blinkTimer_.setTimerType(Qt::PreciseTimer);
    connect(&blinkTimer_, &QTimer::timeout, this, &TLedIndicator::BlinkStep);
    // It flashes for every telegram received, prompts included: painting its own background keeps each
    // flash to the lamp's few pixels instead of the window behind them too.
    setAttribute(Qt::WA_OpaquePaintEvent);
    ApplyLook();
}

void TLedIndicator::SetValue(bool on) {
    if (on == value_) {
        return;
    }
    value_ = on;
    ShowImage(on);
    if (on && blink_) {
        StartBlinking();
    } else {
        blinkTimer_.stop();
    }
}

void TLedIndicator::SetBlink(bool blink) {
    blink_ = blink;
    ShowImage(value_);
    if (value_ && blink_) {
        // Already blinking: keep the running phase rather than lengthen it.
        if (!blinkTimer_.isActive()) {
            StartBlinking();
        }
    } else {
        blinkTimer_.stop();
    }
}

void TLedIndicator::SetInterval(int ms) {
    interval_ = ms;
    if (blinkTimer_.isActive()) {
        blinkTimer_.setInterval(std::max(interval_, kShortestPeriodMs));
    }
}

void TLedIndicator::SetTrueColor(const QColor& color) {
    trueColor_ = color;
    ApplyLook();
}

void TLedIndicator::SetFalseColor(const QColor& color) {
    falseColor_ = color;
    ApplyLook();
}

void TLedIndicator::SetBorderColor(const QColor& color) {
    borderColor_ = color;
    ApplyLook();
}

void TLedIndicator::SetBordered(bool bordered) {
    bordered_ = bordered;
    ApplyLook();
}

void TLedIndicator::SetLEDStyle(TLEDStyle style) {
    style_ = style;
    ApplyLook();
}

void TLedIndicator::StartBlinking() {
    blinkTimer_.start(std::max(interval_, kShortestPeriodMs));
}

// The swap comes first, so an OnTimer handler that switches the lamp off finds the dark image already up.
void TLedIndicator::BlinkStep() {
    ShowImage(!lit_);
    emit OnTimer();
}

void TLedIndicator::ShowImage(bool lit) {
    lit_ = lit;
    update();
}

void TLedIndicator::ApplyLook() {
    ComposeImages();
    setFixedSize(LedStyleSize(style_));
    update();
}

void TLedIndicator::ComposeImages() {
    const qreal ratio = devicePixelRatioF();
    onImage_ = ComposeLedImage(style_, bordered_, trueColor_, borderColor_, ratio);
    offImage_ = ComposeLedImage(style_, bordered_, falseColor_, borderColor_, ratio);
}

void TLedIndicator::paintEvent(QPaintEvent*) {
    // Moved to a screen of another pixel ratio, the images would be scaled and blur.
    if (onImage_.devicePixelRatio() != devicePixelRatioF()) {
        ComposeImages();
    }
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.drawImage(0, 0, lit_ ? onImage_ : offImage_);
}

void TLedIndicator::enterEvent(QEnterEvent*) {
    emit OnMouseEnter();
}

void TLedIndicator::leaveEvent(QEvent*) {
    emit OnMouseLeave();
}

void TLedIndicator::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
}

// A click is a left press and release both on the lamp; dragging off before release cancels it.
void TLedIndicator::mouseReleaseEvent(QMouseEvent* event) {
    const bool click =
        pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click) {
        emit OnClick();
    }
}
