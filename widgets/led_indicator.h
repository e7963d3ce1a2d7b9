#pragma once

#include "widgets/led_images.h"

#include <QColor>
#include <QImage>
#include <QTimer>
#include <QWidget>

// The receive LED of the main window.
//
// While Value is true and Blink is set, a timer of Interval ms swaps the lit and the dark image and raises
// OnTimer after each swap. The main window uses this as a one-shot flash: it lights the LED for a telegram
// and switches it off from OnTimer, so the lamp goes dark one interval later. Lighting an LED that is already
// lit changes nothing, in particular it does not restart the interval.
class TLedIndicator : public QWidget {
    Q_OBJECT

public:
    explicit TLedIndicator(QWidget* parent = nullptr);

    bool Value() const { return value_; }
    void SetValue(bool on);
    bool Blink() const { return blink_; }
    void SetBlink(bool blink);
    // Milliseconds. Below 1 the timer still runs at 1 ms, so the lamp never sticks lit.
    int Interval() const { return interval_; }
    void SetInterval(int ms);

    QColor TrueColor() const { return trueColor_; }
    void SetTrueColor(const QColor& color);
    QColor FalseColor() const { return falseColor_; }
    void SetFalseColor(const QColor& color);
    QColor BorderColor() const { return borderColor_; }
    void SetBorderColor(const QColor& color);
    bool Bordered() const { return bordered_; }
    void SetBordered(bool bordered);
    TLEDStyle LEDStyle() const { return style_; }
    void SetLEDStyle(TLEDStyle style);

    // True while the lit image is on show; during blinking this alternates while Value stays true.
    bool Lit() const { return lit_; }
    bool BlinkTimerActive() const { return blinkTimer_.isActive(); }

signals:
    void OnTimer();
    void OnMouseEnter();
    void OnMouseLeave();
    void OnClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void BlinkStep();
    void ApplyLook();
    void ComposeImages();
    void ShowImage(bool lit);
    void StartBlinking();

    bool value_ = false;
    bool blink_ = true;
    int interval_ = 1000;
    QColor trueColor_{0x00, 0xFF, 0x00};
    QColor falseColor_{0xC0, 0xC0, 0xC0};
    QColor borderColor_;
    bool bordered_ = true;
    TLEDStyle style_ = LEDSmall;

    bool lit_ = false;
    bool pressed_ = false;
    QImage onImage_;
    QImage offImage_;
    QTimer blinkTimer_;
};
