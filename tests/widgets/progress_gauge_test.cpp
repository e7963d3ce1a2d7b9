/*
 * Checks TProgressGauge through its accessors and through pixels of grabbed images. It covers
 * defaults, the clamping of progress and the truncated percentage, and range setters that throw
 * EGaugeRangeError when the ends would cross. It also checks that the percent text stays visible
 * and which share each kind fills. SetRange reaches any range from the widest one, Grab renders
 * the widget into an RGB32 image so colours compare exactly, and CountInRow counts the pixels of
 * one colour across a row.
 */
#include "widgets/progress_gauge.h"

#include <QImage>
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace {

constexpr int kIntMin = std::numeric_limits<int>::min();
constexpr int kIntMax = std::numeric_limits<int>::max();

const QColor kBlue(0, 0, 255);

// Any range can be reached from the widest one without tripping the crossing check.
void SetRange(TProgressGauge& gauge, int min, int max) {
    // Lowering the minimum to INT_MIN first lets any maximum be set. For example, going from
    // 0..100 to 200..300 directly would put the minimum 200 above the maximum 100 and throw.
    gauge.SetMinValue(kIntMin);
    gauge.SetMaxValue(max);
    gauge.SetMinValue(min);
}

QImage Grab(TProgressGauge& gauge) {
    // One fixed format means pixelColor compares the same channels for every grab.
    return gauge.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

int CountInRow(const QImage& image, int y, const QColor& color) {
    int count = 0;
    for (int x = 0; x < image.width(); ++x) {
        count += image.pixelColor(x, y) == color ? 1 : 0;
    }
    return count;
}

} // namespace

TEST(ProgressGauge, StartsAsAnEmptyBlackOnWhiteBarWithTextAndBorder) {
    TProgressGauge gauge;
    EXPECT_EQ(gauge.MinValue(), 0);
    EXPECT_EQ(gauge.MaxValue(), 100);
    EXPECT_EQ(gauge.Progress(), 0);
    EXPECT_EQ(gauge.Kind(), gkHorizontalBar);
    EXPECT_TRUE(gauge.ShowText());
    EXPECT_EQ(gauge.BorderStyle(), gbsSingle);
    EXPECT_EQ(gauge.ForeColor(), QColor(Qt::black));
    EXPECT_EQ(gauge.BackColor(), QColor(Qt::white));
    EXPECT_EQ(gauge.size(), QSize(100, 100));
}

struct ProgressRow {
    const char* why;
    // set is the value passed to SetProgress, readBack is what Progress returns afterwards, and
    // percent is the expected PercentDone.
    int min, max, set;
    int readBack, percent;
};

// A bordered bar 100 pixels wide inside, so the filled width in pixels equals the percentage.
TEST(ProgressGauge, ClampsProgressAndFillsTheBarByTheTruncatedPercentage) {
    // Worked values: 2 of 0..3 is 200 / 3 = 66.67, truncated to 66; -75 in -100..-50 is 25 of 50,
    // so 50; 0 lies halfway across the whole int range, whose width of 4294967295 does not fit in
    // int.
    const ProgressRow rows[] = {
        {"midpoint of 0..120", 0, 120, 60, 60, 50},
        {"beyond the maximum stays full", 0, 120, 130, 120, 100},
        {"below the minimum stays empty", 0, 120, -5, 0, 0},
        {"empty range shows 0 without dividing by zero", 7, 7, 7, 7, 0},
        {"two thirds truncate to 66, not 67", 0, 3, 2, 2, 66},
        {"negative range", -100, -50, -75, -75, 50},
        {"whole int range does not overflow", kIntMin, kIntMax, 0, 0, 50},
        {"top of the int range", 0, kIntMax, kIntMax, kIntMax, 100},
    };
    for (const ProgressRow& row : rows) {
        SCOPED_TRACE(row.why);
        TProgressGauge gauge;
        // A one-pixel border on each side leaves 100 pixels inside, so the blue count in a row
        // equals the percentage.
        gauge.resize(102, 12);
        gauge.SetShowText(false);
        gauge.SetForeColor(kBlue);
        SetRange(gauge, row.min, row.max);
        gauge.SetProgress(row.set);

        EXPECT_EQ(gauge.Progress(), row.readBack);
        EXPECT_EQ(gauge.PercentDone(), row.percent);
        EXPECT_EQ(gauge.PercentText(), QString::number(row.percent) + "%");
        const QImage image = Grab(gauge);
        // Row 6 runs through the middle of the 12-pixel height, clear of the top and bottom
        // border.
        EXPECT_EQ(CountInRow(image, 6, kBlue), row.percent);
        EXPECT_EQ(image.pixelColor(0, 6), QColor(Qt::black)) << "border";
        if (row.percent > 0) {
            EXPECT_EQ(image.pixelColor(1, 6), kBlue) << "filled from the left, inside the border";
        }
    }
}

TEST(ProgressGauge, AddProgressCountsUpAndStopsAtTheMaximum) {
    TProgressGauge gauge;
    SetRange(gauge, 0, kIntMax);
    gauge.SetProgress(kIntMax - 1);
    // The first add reaches kIntMax; the second must clamp rather than overflow.
    gauge.AddProgress(1);
    gauge.AddProgress(1);
    EXPECT_EQ(gauge.Progress(), kIntMax);
    // kIntMax + kIntMin is -1, below the minimum 0, so progress clamps to 0.
    gauge.AddProgress(kIntMin);
    EXPECT_EQ(gauge.Progress(), 0);
}

struct RangeRow {
    const char* why;
    int min, max, progress;
    bool setMin; // else SetMaxValue
    int value;
    // The exact exception text, or nullopt when the setter must succeed.
    std::optional<std::string> error;
    // Range and progress expected afterwards; a rejected value leaves all three as they were.
    int minAfter, maxAfter, progressAfter;
};

TEST(ProgressGauge, RangeEndsMayMeetButNotCrossAndDragProgressAlong) {
    const RangeRow rows[] = {
        {"minimum above maximum", 0, 100, 50, true, 101, "Value must be between -2147483648 and 99", 0, 100,
         50},
        {"maximum below minimum", 0, 100, 50, false, -1, "Value must be between 1 and 2147483647", 0, 100,
         50},
        {"bound past the top of int", kIntMax, kIntMax, kIntMax, false, 0,
         "Value must be between 2147483648 and 2147483647", kIntMax, kIntMax, kIntMax},
        {"minimum may equal maximum", 0, 100, 50, true, 100, std::nullopt, 100, 100, 100},
        {"maximum may equal minimum", 20, 100, 50, false, 20, std::nullopt, 20, 20, 20},
        {"new minimum raises progress", 0, 100, 50, true, 70, std::nullopt, 70, 100, 70},
        {"new maximum lowers progress", 0, 100, 50, false, 30, std::nullopt, 0, 30, 30},
        {"progress inside the new range stays", 0, 100, 50, false, 120, std::nullopt, 0, 120, 50},
    };
    for (const RangeRow& row : rows) {
        SCOPED_TRACE(row.why);
        TProgressGauge gauge;
        SetRange(gauge, row.min, row.max);
        gauge.SetProgress(row.progress);
        try {
            row.setMin ? gauge.SetMinValue(row.value) : gauge.SetMaxValue(row.value);
            // gtest builds the streamed message only on failure, and here that means error holds a
            // value.
            EXPECT_FALSE(row.error.has_value()) << "expected: " << *row.error;
        } catch (const EGaugeRangeError& e) {
            ASSERT_TRUE(row.error.has_value()) << e.what();
            EXPECT_EQ(std::string(e.what()), *row.error);
        }
        EXPECT_EQ(gauge.MinValue(), row.minAfter);
        EXPECT_EQ(gauge.MaxValue(), row.maxAfter);
        EXPECT_EQ(gauge.Progress(), row.progressAfter);
    }
}

// Centred at 50 %, "50%" straddles the edge of the bar: its pixels must stand out from the blue on the
// left and from the white on the right, or half the figure would vanish.
TEST(ProgressGauge, PercentTextStaysVisibleOverFilledAndEmptyParts) {
    TProgressGauge gauge;
    // Text centred at 50 % lands on both sides of x = 100, where the fill ends.
    gauge.resize(200, 30);
    gauge.SetForeColor(kBlue);
    gauge.SetProgress(50);
    gauge.SetShowText(false);
    const QImage plain = Grab(gauge);
    gauge.SetShowText(true);
    const QImage withText = Grab(gauge);

    int changedOverFill = 0;
    int changedOverEmpty = 0;
    // Row 0, column 0 and the last row and column are skipped, since the border is drawn there in
    // both images.
    for (int y = 1; y < 29; ++y) {
        for (int x = 1; x < 199; ++x) {
            const QColor pixel = withText.pixelColor(x, y);
            if (pixel == plain.pixelColor(x, y)) {
                continue;
            }
            (x < 100 ? changedOverFill : changedOverEmpty) += 1;
        }
    }
    EXPECT_GT(changedOverFill, 10);
    EXPECT_GT(changedOverEmpty, 10);
}

struct KindRow {
    TProgressGaugeKind kind;
    int progress;
    QPoint fore, back; // a point the fill covers (none when x < 0) and one it leaves
};

// On a 100 x 100 gauge without border or text.
TEST(ProgressGauge, EachKindFillsItsOwnShare) {
    // Pie at 0 has no covered point, so only the background point is checked.
    const KindRow rows[] = {
        {gkText, 50, {-1, -1}, {25, 50}},        {gkHorizontalBar, 50, {25, 50}, {75, 50}},
        {gkVerticalBar, 50, {50, 75}, {50, 25}}, {gkPie, 50, {75, 50}, {25, 50}},
        {gkPie, 0, {-1, -1}, {75, 50}},          {gkNeedle, 50, {50, 70}, {25, 70}},
        {gkNeedle, 100, {80, 98}, {50, 70}},
    };
    for (const KindRow& row : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << int(row.kind) << " at " << row.progress);
        TProgressGauge gauge;
        gauge.SetBorderStyle(gbsNone);
        gauge.SetShowText(false);
        gauge.SetForeColor(kBlue);
        gauge.SetKind(row.kind);
        gauge.SetProgress(row.progress);
        const QImage image = Grab(gauge);
        if (row.fore.x() >= 0) {
            EXPECT_EQ(image.pixelColor(row.fore), kBlue);
        }
        // Every row is scanned, because the text kind must paint no blue anywhere, not just at the
        // sampled points.
        if (row.kind == gkText) {
            for (int y = 0; y < image.height(); ++y) {
                ASSERT_EQ(CountInRow(image, y, kBlue), 0) << "the text kind fills nothing; row " << y;
            }
        }
        EXPECT_EQ(image.pixelColor(row.back), QColor(Qt::white));
    }
}
