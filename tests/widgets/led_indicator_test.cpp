/*
 * Exercises TLedIndicator through its setters and signals: defaults, how each style sizes and
 * paints the lamp, how lighting it starts one timer whose step raises OnTimer, blinking, and the
 * pointer signals. CentrePixel renders the widget off-screen and samples its middle, and
 * ActiveTimers counts running child QTimer objects. Flash counts OnTimer steps and switches the
 * lamp off at each one. Timer-driven tests poll with WaitUntil, which spins the event loop until a
 * condition holds or five seconds pass.
 */
#include "tests/support/qt_app.h"
#include "widgets/led_indicator.h"

#include <QElapsedTimer>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;

// grab paints the widget into a pixmap without showing it; for the 16 x 16 default the sample is
// pixel (8, 8).
QColor CentrePixel(TLedIndicator& led) {
    const QImage image = led.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// A repeated SetValue(true) that started a second timer would show here as 2 rather than 1.
int ActiveTimers(const TLedIndicator& led) {
    int active = 0;
    for (const QTimer* timer : led.findChildren<QTimer*>()) {
        active += timer->isActive() ? 1 : 0;
    }
    return active;
}

// Wires the LED as the main window does: every blink step switches it off again.
struct Flash {
    explicit Flash(TLedIndicator& led) {
        // led is also the context object, so the connection goes away when the lamp is destroyed.
        QObject::connect(&led, &TLedIndicator::OnTimer, &led, [this, &led] {
            ++steps;
            // Read before SetValue(false), so it records what the lamp showed when OnTimer was
            // raised.
            litAtStep = led.Lit();
            led.SetValue(false);
        });
    }
    int steps = 0;
    // Starts true, so a test that expects a dark step fails if no step ever happens.
    bool litAtStep = true;
};

} // namespace

TEST(LedIndicator, StartsAsADarkSmallBorderedLampBlinkingOncePerSecond) {
    TLedIndicator led;
    EXPECT_FALSE(led.Value());
    EXPECT_FALSE(led.Lit());
    EXPECT_TRUE(led.Blink());
    EXPECT_EQ(led.Interval(), 1000);
    EXPECT_EQ(led.TrueColor(), QColor(0x00, 0xFF, 0x00));
    EXPECT_EQ(led.FalseColor(), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(led.BorderColor(), led.palette().color(QPalette::Button));
    EXPECT_TRUE(led.Bordered());
    EXPECT_EQ(led.LEDStyle(), LEDSmall);
    EXPECT_EQ(led.size(), QSize(16, 16));
    EXPECT_FALSE(led.BlinkTimerActive());
}

struct StyleRow {
    TLEDStyle style;
    QSize size;
};

// The look is changed while the lamp is lit and checked after each step, so every setter must rebuild the
// images rather than rely on the next one to.
TEST(LedIndicator, EveryStyleTakesItsSizeAndShowsTheLampColours) {
    const StyleRow rows[] = {
        {LEDSmall, {16, 16}},   {LEDLarge, {22, 22}},    {LEDSqSmall, {16, 16}},
        {LEDSqLarge, {22, 22}}, {LEDVertical, {16, 22}}, {LEDHorizontal, {22, 16}},
    };
    const QColor on(255, 0, 0);
    const QColor off(0, 0, 128);
    const QColor background(10, 200, 30);
    const QColor otherBackground(200, 10, 200);
    for (const StyleRow& row : rows) {
        for (const bool bordered : {true, false}) {
            SCOPED_TRACE(testing::Message() << "style " << int(row.style) << (bordered ? " bordered" : ""));
            TLedIndicator led;
            // With blinking off, no timer can swap the lit image between a setter and the pixel
            // check.
            led.SetBlink(false);
            led.SetValue(true);
            led.SetLEDStyle(row.style);
            EXPECT_EQ(led.size(), row.size);
            led.SetTrueColor(on);
            EXPECT_EQ(CentrePixel(led), on);

            led.SetBorderColor(background);
            led.SetBordered(bordered);
            if (!bordered) {
                // Without a border, the corner pixel shows the border colour as background;
                // setting that colour a second time checks that the image is rebuilt.
                EXPECT_EQ(led.grab().toImage().pixelColor(0, 0), background);
                led.SetBorderColor(otherBackground);
                EXPECT_EQ(led.grab().toImage().pixelColor(0, 0), otherBackground);
            }
            EXPECT_EQ(CentrePixel(led), on);

            led.SetValue(false);
            led.SetFalseColor(off);
            EXPECT_EQ(CentrePixel(led), off);
        }
    }
}

class LedFlash : public testing::TestWithParam<int> {};

// 75 ms is the main window's interval; zero and negative ones must still put the lamp out.
TEST_P(LedFlash, LightingFlashesOnceAndGoesDarkAfterOneInterval) {
    const int interval = GetParam();
    TLedIndicator led;
    led.SetInterval(interval);
    Flash flash(led);
    QElapsedTimer clock;
    clock.start();

    led.SetValue(true);
    EXPECT_TRUE(led.Lit());
    EXPECT_EQ(CentrePixel(led), led.TrueColor());

    ASSERT_TRUE(WaitUntil([&] { return !led.Value(); }));
    if (interval > 0) {
        // The 5 ms of slack absorbs timer coarseness; zero and negative intervals have no lower
        // bound to meet.
        EXPECT_GE(clock.elapsed(), interval - 5);
    }
    // Exactly one step: Flash switches the lamp off, and that must stop the timer so no second
    // step follows.
    EXPECT_EQ(flash.steps, 1);
    EXPECT_FALSE(flash.litAtStep) << "the dark image goes up before OnTimer is raised";
    EXPECT_FALSE(led.BlinkTimerActive());
    EXPECT_EQ(CentrePixel(led), led.FalseColor());
}

INSTANTIATE_TEST_SUITE_P(Intervals, LedFlash, testing::Values(75, 0, -5));

// A telegram arriving while the lamp is lit must neither add a second timer nor push the end of the
// flash further out.
TEST(LedIndicator, LightingALitLampKeepsTheOneRunningInterval) {
    TLedIndicator led;
    led.SetValue(true);
    QElapsedTimer clock;
    clock.start();
    // After 50 ms the one-second timer has at most about 950 ms left. A restart by the second
    // SetValue would put it near 1000, above the 960 limit checked below, which leaves 10 ms of
    // slack.
    ASSERT_TRUE(WaitUntil([&] { return clock.elapsed() >= 50; }));

    led.SetValue(true);
    EXPECT_EQ(ActiveTimers(led), 1);
    const QTimer* timer = led.findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_LE(timer->remainingTime(), 1000 - 40);

    led.SetValue(false);
    EXPECT_EQ(ActiveTimers(led), 0);
    led.SetValue(false);
    EXPECT_FALSE(led.Lit());
}

TEST(LedIndicator, BlinksWhileOnAndBlinkSwitchesRestoreTheLitImage) {
    TLedIndicator led;
    led.SetInterval(5);
    std::vector<bool> litAtSteps;
    // Each step only records the lit state and does not switch the lamp off, so the lamp keeps
    // blinking.
    QObject::connect(&led, &TLedIndicator::OnTimer, &led, [&] { litAtSteps.push_back(led.Lit()); });

    led.SetValue(true);
    ASSERT_TRUE(WaitUntil([&] { return litAtSteps.size() >= 3; }));
    // The phase is toggled before OnTimer fires, so the first step already sees the dark image,
    // then lit, then dark.
    EXPECT_EQ(litAtSteps[0], false);
    EXPECT_EQ(litAtSteps[1], true);
    EXPECT_EQ(litAtSteps[2], false);
    EXPECT_TRUE(led.Value());

    // Stopped in whatever phase, the lamp shows its value again: lit.
    ASSERT_TRUE(WaitUntil([&] { return !led.Lit(); }));
    // Stopping during the dark phase is what makes the restored lit image observable.
    led.SetBlink(false);
    EXPECT_TRUE(led.Lit());
    EXPECT_FALSE(led.BlinkTimerActive());

    led.SetBlink(true);
    EXPECT_TRUE(led.BlinkTimerActive());

    led.SetValue(false);
    led.SetBlink(true);
    EXPECT_FALSE(led.BlinkTimerActive()) << "an unlit lamp does not blink";
}

TEST(LedIndicator, NewIntervalTakesEffectOnTheRunningTimer) {
    TLedIndicator led;
    // Ten minutes could never pass within WaitUntil's five-second deadline, so a step only arrives
    // if the 5 ms interval reaches the timer that is already running.
    led.SetInterval(600'000);
    Flash flash(led);
    led.SetValue(true);
    led.SetInterval(5);
    EXPECT_TRUE(WaitUntil([&] { return flash.steps == 1; }));
}

TEST(LedIndicator, PointerEventsRaiseTheirSignals) {
    TLedIndicator led;
    int enters = 0;
    int leaves = 0;
    int clicks = 0;
    QObject::connect(&led, &TLedIndicator::OnMouseEnter, &led, [&] { ++enters; });
    QObject::connect(&led, &TLedIndicator::OnMouseLeave, &led, [&] { ++leaves; });
    QObject::connect(&led, &TLedIndicator::OnClick, &led, [&] { ++clicks; });

    const QPointF inside(8, 8);
    const QPointF outside(40, 8);
    // Only the press carries LeftButton in the button state; the release reports no button still
    // held.
    auto mouse = [&](QEvent::Type type, QPointF at) {
        QMouseEvent event(type, at, led.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&led, &event);
    };

    QEnterEvent enter(inside, inside, led.mapToGlobal(inside));
    QCoreApplication::sendEvent(&led, &enter);
    mouse(QEvent::MouseButtonPress, inside);
    mouse(QEvent::MouseButtonRelease, inside);
    EXPECT_EQ(clicks, 1);

    mouse(QEvent::MouseButtonPress, inside);
    // x = 40 lies beyond the 16-pixel-wide lamp.
    mouse(QEvent::MouseButtonRelease, outside);
    EXPECT_EQ(clicks, 1) << "released off the lamp is no click";

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&led, &leave);
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(leaves, 1);
}
