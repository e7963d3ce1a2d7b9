/*
 * Tests TPasswordForm through Qt Test. The field masks input, and a prefill is shown once with the
 * confirm button focused. Enter, Escape, the buttons and the Alt accelerators close the form with
 * the right result, while close requests leave it open. One form serves every modal showing. The
 * fixture builds one form per test and finds its widgets by object name.
 */
#include "access/password_form.h"

#include "tests/support/widgets_app.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

class PasswordFormTest : public ::testing::Test {
protected:
    // Runs once for the suite, so the application object exists before any fixture builds its
    // form.
    static void SetUpTestSuite() { EnsureWidgetsApp(); }

    // Each widget is looked up again on every call, and a child with a different object name comes
    // back null.
    QLineEdit* Edit1() { return form_.findChild<QLineEdit*>(QStringLiteral("Edit1")); }
    QPushButton* BitBtn1() { return form_.findChild<QPushButton*>(QStringLiteral("BitBtn1")); }
    QPushButton* BitBtn2() { return form_.findChild<QPushButton*>(QStringLiteral("BitBtn2")); }
    QLabel* Label1() { return form_.findChild<QLabel*>(QStringLiteral("Label1")); }

    // Waiting for activation makes the later focus checks see the window's real focus widget. A
    // failed ASSERT returns only from Show, not from the test.
    void Show() {
        form_.show();
        form_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
    }

    // Runs `operator` inside the modal loop, then returns what ShowModal returned. A dialog still open a
    // few seconds later is closed with an unlikely text, so a failing test cannot hang.
    bool ShowModalWhile(const std::function<void()>& operatorActions) {
        // The zero-delay timer fires only once ShowModal's event loop is running, so the actions
        // act on the open modal dialog.
        QTimer::singleShot(0, &form_, [&] {
            EXPECT_TRUE(QTest::qWaitForWindowActive(&form_));
            operatorActions();
        });
        // The timer's context is form_, so if the fixture is destroyed first, the pending timeout
        // is dropped instead of running.
        QTimer::singleShot(5000, &form_, [&] {
            if (form_.isVisible()) {
                Edit1()->setText(QStringLiteral("<timed out>"));
                form_.done(QDialog::Rejected);
            }
        });
        return form_.ShowModal();
    }

    TPasswordForm form_;
};

} // namespace

TEST_F(PasswordFormTest, LooksAsDesigned) {
    EXPECT_EQ(form_.windowTitle(), QStringLiteral("Zadejte prosím heslo"));
    EXPECT_EQ(Label1()->text(), QStringLiteral("Zadej heslo"));
    EXPECT_EQ(BitBtn1()->text(), QStringLiteral("&Potvrď"));
    EXPECT_EQ(BitBtn2()->text(), QStringLiteral("&Zruš"));
    EXPECT_EQ(form_.size(), QSize(202, 95));
    EXPECT_EQ(Edit1()->geometry(), QRect(96, 16, 81, 21));
    EXPECT_EQ(BitBtn1()->geometry(), QRect(16, 56, 75, 25));
    EXPECT_EQ(BitBtn2()->geometry(), QRect(112, 56, 75, 25));
    EXPECT_TRUE(BitBtn1()->isDefault());
    EXPECT_FALSE(BitBtn1()->icon().isNull());
    EXPECT_FALSE(BitBtn2()->icon().isNull());
    EXPECT_TRUE(Label1()->font().bold());
    EXPECT_EQ(Label1()->font().pixelSize(), 13);
    // Without a close button or system menu the window offers no close control, which matches the
    // refused close requests tested below.
    EXPECT_FALSE(form_.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(form_.windowFlags().testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(form_.PrefillText().isEmpty());
    EXPECT_FALSE(form_.IsShowing());
}

TEST_F(PasswordFormTest, TypedCharactersShowAsAsterisks) {
    Show();
    QTest::keyClicks(Edit1(), QStringLiteral("tajne"));
    EXPECT_EQ(Edit1()->text(), QStringLiteral("tajne"));
    // The text keeps the typed characters while the display shows one asterisk per character.
    EXPECT_EQ(Edit1()->displayText(), QStringLiteral("*****"));
}

TEST_F(PasswordFormTest, WithoutPrefillTheFieldIsEmptyAndFocused) {
    Show();
    QTest::keyClicks(Edit1(), QStringLiteral("stare"));
    // The form is not running modally here, so done() closes it directly.
    form_.done(QDialog::Accepted);
    EXPECT_EQ(form_.EnteredText(), QStringLiteral("stare")) << "the text stays after closing";

    // No prefill was set, so this showing clears the field even though the earlier text survived
    // closing.
    Show();
    EXPECT_EQ(Edit1()->text(), QString());
    EXPECT_EQ(QApplication::focusWidget(), Edit1());
}

TEST_F(PasswordFormTest, APrefillIsShownOnceWithTheConfirmButtonFocused) {
    form_.SetPrefillText(QStringLiteral("ulozene"));
    Show();
    EXPECT_EQ(Edit1()->text(), QStringLiteral("ulozene"));
    EXPECT_EQ(Edit1()->displayText(), QStringLiteral("*******"));
    // With a prefill, focus lands on the confirm button, which is why one Enter is enough in the
    // next test.
    EXPECT_EQ(QApplication::focusWidget(), BitBtn1());
    EXPECT_TRUE(form_.PrefillText().isEmpty()) << "consumed on showing";
    form_.done(QDialog::Accepted);

    Show();
    EXPECT_EQ(Edit1()->text(), QString()) << "the next showing starts empty";
    EXPECT_EQ(QApplication::focusWidget(), Edit1());
}

TEST_F(PasswordFormTest, ASingleEnterConfirmsThePrefill) {
    form_.SetPrefillText(QStringLiteral("ulozene"));
    const bool confirmed =
        ShowModalWhile([&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); });
    EXPECT_TRUE(confirmed);
    EXPECT_FALSE(form_.IsShowing());
    EXPECT_EQ(form_.EnteredText(), QStringLiteral("ulozene"));
}

TEST_F(PasswordFormTest, EnterInTheFieldConfirms) {
    // The spy is attached before showing, so it counts every accepted emission during the modal
    // run.
    QSignalSpy accepted(&form_, &QDialog::accepted);
    const bool confirmed = ShowModalWhile([&] {
        QTest::keyClicks(Edit1(), QStringLiteral("nove"));
        QTest::keyClick(Edit1(), Qt::Key_Enter);
    });
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(form_.EnteredText(), QStringLiteral("nove"));
    EXPECT_EQ(accepted.count(), 1) << "confirmed once, not twice";
}

TEST_F(PasswordFormTest, AnEmptyEntryIsConfirmedLikeAnyOther) {
    const bool confirmed = ShowModalWhile([&] { BitBtn1()->click(); });
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(form_.EnteredText(), QString());
}

TEST_F(PasswordFormTest, EscapeCancelsAndKeepsTheTypedText) {
    const bool confirmed = ShowModalWhile([&] {
        QTest::keyClicks(Edit1(), QStringLiteral("rozepsane"));
        QTest::keyClick(Edit1(), Qt::Key_Escape);
    });
    EXPECT_FALSE(confirmed);
    EXPECT_FALSE(form_.IsShowing());
    EXPECT_EQ(form_.EnteredText(), QStringLiteral("rozepsane"));
}

TEST_F(PasswordFormTest, TheCancelButtonCancels) {
    const bool confirmed = ShowModalWhile([&] {
        QTest::keyClicks(Edit1(), QStringLiteral("abc"));
        BitBtn2()->click();
    });
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(form_.EnteredText(), QStringLiteral("abc"));
}

TEST_F(PasswordFormTest, AltF4AndCloseRequestsLeaveTheWindowOpen) {
    Show();
    // Alt+F4 is sent both to the field and to the form itself, and neither closes it.
    QTest::keyClick(Edit1(), Qt::Key_F4, Qt::AltModifier);
    EXPECT_TRUE(form_.IsShowing());
    QTest::keyClick(&form_, Qt::Key_F4, Qt::AltModifier);
    EXPECT_TRUE(form_.IsShowing());
    // QWidget::close returns false when the close event is ignored.
    EXPECT_FALSE(form_.close()) << "a close request from the window system is refused";
    EXPECT_TRUE(form_.IsShowing());

    BitBtn1()->click();
    EXPECT_FALSE(form_.IsShowing()) << "the buttons still close it";
}

TEST_F(PasswordFormTest, AcceleratorsPressTheButtons) {
    // The mnemonics come from the button texts: Alt+P presses confirm and Alt+Z presses cancel.
    EXPECT_TRUE(ShowModalWhile([&] { QTest::keyClick(Edit1(), Qt::Key_P, Qt::AltModifier); }));
    EXPECT_FALSE(ShowModalWhile([&] { QTest::keyClick(Edit1(), Qt::Key_Z, Qt::AltModifier); }));
}

TEST_F(PasswordFormTest, TheSameWindowServesEveryAttempt) {
    // Every showing starts with an empty field, so each attempt's entered text is exactly what it
    // typed.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const QString typed = QStringLiteral("pokus%1").arg(attempt);
        const bool confirmed = ShowModalWhile([&] {
            QTest::keyClicks(Edit1(), typed);
            QTest::keyClick(Edit1(), Qt::Key_Return);
        });
        EXPECT_TRUE(confirmed) << attempt;
        EXPECT_EQ(form_.EnteredText(), typed) << attempt;
    }
}
