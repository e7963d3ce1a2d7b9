#pragma once

#include "widgets/gauge_picture.h"
#include "widgets/gauge_range_error.h"

#include <QColor>
#include <QString>
#include <QWidget>

// The progress gauge of the main window: the write run and the dial sequence move it.
//
// Progress always lies within MinValue..MaxValue: a value outside is clamped, and moving an end of the
// range past Progress drags Progress along. An end that would cross the other throws EGaugeRangeError and
// leaves the gauge as it was; MinValue = MaxValue is allowed and shows 0 %.
class TProgressGauge : public QWidget {
    Q_OBJECT

public:
    explicit TProgressGauge(QWidget* parent = nullptr);

    int MinValue() const { return minValue_; }
    void SetMinValue(int value);
    int MaxValue() const { return maxValue_; }
    void SetMaxValue(int value);
    int Progress() const { return progress_; }
    void SetProgress(int value);
    // Progress + delta without overflowing at the ends of the int range; the result is clamped as above.
    void AddProgress(int delta);

    TProgressGaugeKind Kind() const { return picture_.kind; }
    void SetKind(TProgressGaugeKind kind);
    bool ShowText() const { return picture_.showText; }
    void SetShowText(bool show);
    TGaugeBorderStyle BorderStyle() const { return picture_.borderStyle; }
    void SetBorderStyle(TGaugeBorderStyle style);
    QColor ForeColor() const { return picture_.foreColor; }
    void SetForeColor(const QColor& color);
    QColor BackColor() const { return picture_.backColor; }
    void SetBackColor(const QColor& color);

    // (Progress - MinValue) * 100 / (MaxValue - MinValue), truncated; 0 for an empty range.
    int PercentDone() const;
    // The figure drawn over the gauge, for example "40%".
    QString PercentText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void StoreProgress(int value);

    int minValue_ = 0;
    int maxValue_ = 100;
    int progress_ = 0;
    GaugePicture picture_;
};
