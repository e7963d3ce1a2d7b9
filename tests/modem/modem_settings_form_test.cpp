/*
 * Drives the modem settings dialog through its widgets as an operator would, using Qt Test key
 * clicks and button clicks, and checks what the dialog gives back. Each test calls Run, which
 * builds a fresh TNastaveniModemuForm from the values shown. Run then runs the scripted actions
 * from a zero-delay timer inside the dialog's modal loop and returns Entered() once exec ends.
 * Message boxes are not shown: the form reports each one through the callback passed at
 * construction, and the fixture collects them in boxes_ so a test can check kind and text. Widgets
 * are looked up by object name, so these names must match the form's.
 */
#include "modem/modem_settings_form.h"

#include "modem/at_command_record.h"
#include "tests/support/widgets_app.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>
#include <vector>

namespace {

// One message box the form asked for, recorded instead of shown.
struct Box {
    BoxKind kind;
    QString text;
};

// The record the tests expect for the command ATZ: a field given it displays "ATZ", and typing
// "atz" and leaving the field rebuilds exactly these bytes.
const QByteArray kAtz("\x05"
                      "ATZ\r\n\x02\xF8",
                      8);

// Values of a unit with the link up: the number, both flags set, four expanders, and the given
// ring count, which is empty for a unit that has none. It also holds the ATZ record, a record
// built from a longer command, and the software and hardware strings shown in Lbl_SW and Lbl_HW.
ModemSettingsValues Connected(std::optional<std::uint8_t> ringCount = 2) {
    return {QStringLiteral("0601234567"), true, true,
            DeviceModemSettings{4, ringCount, kAtz, BuildATRecord("AT&F&C1&D2S0=1X4"),
                                QStringLiteral("2.12 MLINK350"), QStringLiteral("1.03 PCB42")}};
}

// One widgets application serves the whole suite, since SetUpTestSuite runs once before its tests;
// each test gets its own fixture, so form_ and boxes_ start empty.
class ModemSettingsFormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureWidgetsApp(); }

    // Looks up a child of the current form by object name. A missing widget is reported as a
    // non-fatal failure naming it, and nullptr comes back. The default type covers the edit fields
    // most lookups want.
    template <typename Widget = QLineEdit> Widget* Find(const char* name) {
        auto* widget = form_->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Shows a fresh dialog with these values and runs `operatorActions` inside its modal loop; returns what
    // it gave back. A dialog still open a few seconds later is cancelled, so a failing test cannot hang.
    std::optional<ModemSettingsValues> Run(const ModemSettingsValues& shown,
                                           const std::function<void()>& operatorActions) {
        // Replacing form_ destroys the previous dialog, and with it any timer still pending from
        // the previous Run, because both timers below use the form as their context.
        form_ = std::make_unique<TNastaveniModemuForm>(shown, [this](BoxKind kind, const QString& text) {
            boxes_.push_back({kind, text});
        });
        // Fires only after exec has started the modal loop, so the actions run while the dialog is
        // up. Waiting for the window to become active lets key clicks and focus changes reach it.
        QTimer::singleShot(0, form_.get(), [&] {
            EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
            operatorActions();
        });
        // A fatal assertion inside the actions only returns from the lambda and leaves the dialog
        // open. This timer then rejects it, so exec returns and the failure is recorded.
        QTimer::singleShot(5000, form_.get(), [&] {
            if (form_->isVisible()) {
                ADD_FAILURE() << "the dialog was still open";
                form_->reject();
            }
        });
        form_->exec();
        // Empty when the dialog was cancelled, as the invalid-count cases check.
        return form_->Entered();
    }
    // The dialog closes only when the values pass its checks; otherwise it stays open with a box.
    void Zapsat() { Find<QPushButton>("BitBtn1")->click(); }
    // Closes the dialog with nothing entered.
    void Zrusit() { Find<QPushButton>("BitBtn2")->click(); }
    // Typed into the field as the operator types, after clicking into it.
    void Type(const char* field, const QString& text) {
        // The keys go in at the cursor, or over a selection the test made beforehand.
        Find(field)->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(Find(field), text);
    }
    // Tab moves focus on, so the form treats the field as left.
    void Leave(const char* field) { QTest::keyClick(Find(field), Qt::Key_Tab); }

    // The dialog of the latest Run, kept after exec returns so a test can still inspect it.
    std::unique_ptr<TNastaveniModemuForm> form_;
    // Boxes from every Run in the current test, in order; tests that open several dialogs clear it
    // between them.
    std::vector<Box> boxes_;
};

} // namespace

TEST_F(ModemSettingsFormTest, LooksAsDesignedTopToBottomInTabOrder) {
    Run(Connected(), [&] {
        EXPECT_EQ(form_->windowTitle(), QStringLiteral("Nastavení modemu"));
        auto* volba = Find<QGroupBox>("Rgp_Volba");
        EXPECT_EQ(volba->title(), QStringLiteral("Volba"));
        QStringList items;
        for (const QRadioButton* item : volba->findChildren<QRadioButton*>()) {
            items.append(item->text());
        }
        EXPECT_EQ(items, (QStringList{QStringLiteral("Tónová"), QStringLiteral("Pulsní")}));
        EXPECT_EQ(Find<QCheckBox>("Chk_ZtlumitModem")->text(), QStringLiteral("Při vytáčení ztlumit modem:"));
        EXPECT_EQ(Find<QPushButton>("BitBtn1")->text(), QStringLiteral("Zapsat"));
        EXPECT_EQ(Find<QPushButton>("BitBtn2")->text(), QStringLiteral("Zrušit"));
        EXPECT_TRUE(Find<QPushButton>("BitBtn1")->isDefault());

        // The captions and the controls, read top to bottom and left to right.
        std::vector<std::tuple<int, int, QString>> placed;
        // Direct children only. Unnamed captions are named by their text and every other widget by
        // its object name; sorting the tuples orders by vertical centre, then x, then name.
        for (const QWidget* widget : form_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const auto* label = qobject_cast<const QLabel*>(widget);
            placed.emplace_back(widget->geometry().center().y(), widget->x(),
                                label && label->objectName().isEmpty() ? label->text()
                                                                       : widget->objectName());
        }
        std::ranges::sort(placed);
        QStringList layout;
        for (const auto& [y, x, name] : placed) {
            layout.append(name);
        }
        // BitBtn2 is dropped, so only BitBtn1's place after the command fields is checked.
        layout.removeAll(QStringLiteral("BitBtn2"));
        EXPECT_EQ(layout, (QStringList{"Rgp_Volba", "Volané číslo:", "Edt_Cislo", "Chk_ZtlumitModem",
                                       "SW:", "Lbl_SW", "HW:", "Lbl_HW", "Počet exp:", "Edt_PocetExpanderu",
                                       "Počet zvonění:", "Edt_PocetZvoneni", "Uživatelské AT příkazy:", "1.",
                                       "Edt_ModCommand1", "2.", "Edt_ModCommand2", "BitBtn1"}));

        QStringList tabOrder;
        Find("Edt_Cislo")->setFocus(Qt::MouseFocusReason);
        // Eight Tab steps from the number field, each recording where focus was before the step,
        // so the last name is BitBtn2.
        for (int step = 0; step < 8; ++step) {
            tabOrder.append(QApplication::focusWidget()->objectName());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        EXPECT_EQ(tabOrder,
                  (QStringList{"Edt_Cislo", "Chk_ZtlumitModem", "Edt_PocetExpanderu", "Edt_PocetZvoneni",
                               "Edt_ModCommand1", "Edt_ModCommand2", "BitBtn1", "BitBtn2"}));
        Zrusit();
    });
}

TEST_F(ModemSettingsFormTest, WithoutALinkOnlyThePcSideCanBeEdited) {
    // No device values means no link with the unit, so the number and the two flags are all the
    // dialog can change.
    const ModemSettingsValues shown{QStringLiteral("123"), false, false, {}};
    const auto entered = Run(shown, [&] {
        for (const char* field :
             {"Edt_PocetExpanderu", "Edt_PocetZvoneni", "Edt_ModCommand1", "Edt_ModCommand2"}) {
            EXPECT_FALSE(Find(field)->isEnabled()) << field;
            EXPECT_TRUE(Find(field)->text().isEmpty()) << field;
        }
        EXPECT_TRUE(Find<QLabel>("Lbl_SW")->text().isEmpty());
        EXPECT_TRUE(Find<QLabel>("Lbl_HW")->text().isEmpty());
        Find("Edt_Cislo")->selectAll();
        Type("Edt_Cislo", QStringLiteral("0601"));
        Find<QCheckBox>("Chk_ZtlumitModem")->click();
        // The second radio button; together with the clicked mute box, both flags come back set.
        Find<QGroupBox>("Rgp_Volba")->findChildren<QRadioButton*>().at(1)->click();
        Zapsat();
    });
    // Still no device values: a dialog opened without them gives none back.
    EXPECT_EQ(entered, (ModemSettingsValues{QStringLiteral("0601"), true, true, {}}));
}

// With the link up the device's values are shown; a unit before 2.12 has no ring count to show. Leaving
// every field and pressing "Zapsat" gives back exactly what was shown: well-formed records rebuild equal.
TEST_F(ModemSettingsFormTest, TheDevicesValuesAreShownAndComeBackUnchanged) {
    // Once with a ring count of 2 and once without one, each pass in its own dialog. boxes_ is not
    // cleared between the passes, so the last check covers both.
    for (const std::optional<std::uint8_t> ringCount :
         {std::optional<std::uint8_t>(2), std::optional<std::uint8_t>()}) {
        SCOPED_TRACE(ringCount ? "2.12" : "2.11");
        const ModemSettingsValues shown = Connected(ringCount);
        const auto entered = Run(shown, [&] {
            EXPECT_EQ(Find("Edt_Cislo")->text(), QStringLiteral("0601234567"));
            EXPECT_TRUE(Find<QCheckBox>("Chk_ZtlumitModem")->isChecked());
            EXPECT_TRUE(Find<QGroupBox>("Rgp_Volba")->findChildren<QRadioButton*>().at(1)->isChecked());
            EXPECT_EQ(Find("Edt_PocetExpanderu")->text(), QStringLiteral("4"));
            EXPECT_EQ(Find("Edt_PocetZvoneni")->isEnabled(), ringCount.has_value());
            EXPECT_EQ(Find("Edt_PocetZvoneni")->text(), ringCount ? QStringLiteral("2") : QString());
            EXPECT_EQ(Find("Edt_ModCommand1")->text(), QStringLiteral("ATZ"));
            EXPECT_EQ(Find("Edt_ModCommand2")->text(), QStringLiteral("AT&F&C1&D2S0=1X4"));
            EXPECT_EQ(Find<QLabel>("Lbl_SW")->text(), QStringLiteral("2.12 MLINK350"));
            EXPECT_EQ(Find<QLabel>("Lbl_HW")->text(), QStringLiteral("1.03 PCB42"));
            Find("Edt_Cislo")->setFocus(Qt::MouseFocusReason);
            // Tabbing through every control up to BitBtn1 makes each field go through its leave
            // handling before the values are taken.
            while (QApplication::focusWidget() != Find<QPushButton>("BitBtn1")) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            Zapsat();
        });
        EXPECT_EQ(entered, shown);
        EXPECT_TRUE(boxes_.empty());
    }
}

// A device count of 100-255 is shown whole and compares equal; only typing stops at two characters.
TEST_F(ModemSettingsFormTest, TheCountLimitHoldsForTypingOnly) {
    ModemSettingsValues shown = Connected();
    // Both are longer than the two characters a field takes when typed into.
    shown.device->expanderCount = 200;
    shown.device->ringCount = 255;
    const auto entered = Run(shown, [&] {
        EXPECT_EQ(Find("Edt_PocetExpanderu")->text(), QStringLiteral("200"));
        EXPECT_EQ(Find("Edt_PocetZvoneni")->text(), QStringLiteral("255"));
        Type("Edt_PocetZvoneni", QStringLiteral("7"));
        EXPECT_EQ(Find("Edt_PocetZvoneni")->text(), QStringLiteral("255")) << "a full field takes no more";
        Find("Edt_PocetZvoneni")->clear();
        // The third digit is refused, leaving "12".
        Type("Edt_PocetZvoneni", QStringLiteral("123"));
        EXPECT_EQ(Find("Edt_PocetZvoneni")->text(), QStringLiteral("12"));
        Find("Edt_PocetZvoneni")->selectAll();
        Type("Edt_PocetZvoneni", QStringLiteral("9"));
        EXPECT_EQ(Find("Edt_PocetZvoneni")->text(), QStringLiteral("9")) << "typing over a selection";
        Zapsat();
    });
    ASSERT_TRUE(entered && entered->device);
    // The untouched expander count comes back as 200, not cut to the typing limit.
    EXPECT_EQ(entered->device->expanderCount, 200);
    EXPECT_EQ(entered->device->ringCount, 9);
}

// Enter moves on to the next field; digits, the comma and backspace pass, nothing else is typed.
TEST_F(ModemSettingsFormTest, TheNumberFieldsTakeDigitsAndCommasAndEnterMovesOn) {
    Run(Connected(), [&] {
        Find("Edt_Cislo")->clear();
        // Letters, the minus sign, the space and '#' are dropped as typed; the digits and the
        // comma stay.
        Type("Edt_Cislo", QStringLiteral("06a0-1,2 W#"));
        EXPECT_EQ(Find("Edt_Cislo")->text(), QStringLiteral("0601,2"));
        QTest::keyClick(Find("Edt_Cislo"), Qt::Key_Backspace);
        EXPECT_EQ(Find("Edt_Cislo")->text(), QStringLiteral("0601,"));
        // Although BitBtn1 is the default button, Return here only moves focus to the next control
        // in the tab chain.
        QTest::keyClick(Find("Edt_Cislo"), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), Find<QCheckBox>("Chk_ZtlumitModem"));
        EXPECT_TRUE(form_->isVisible()) << "Enter in a number field does not press Zapsat";
        Find("Edt_PocetExpanderu")->clear();
        // The letter is dropped; the comma alone passes and is later refused as a count.
        Type("Edt_PocetExpanderu", QStringLiteral("x,"));
        EXPECT_EQ(Find("Edt_PocetExpanderu")->text(), QStringLiteral(","));
        Zrusit();
    });
}

// Every count that cannot be one keeps the dialog open with its box, and nothing comes back; a disabled
// ring count is not checked.
TEST_F(ModemSettingsFormTest, AnInvalidCountKeepsTheDialogOpenWithItsBox) {
    struct Case {
        const char* field;
        QString text;
    };
    // Pasted texts get past the key filter: empty, a comma, a minus sign, and 256, one more than
    // the 255 accepted in the limit test.
    const Case cases[] = {
        {"Edt_PocetExpanderu", ""},    {"Edt_PocetExpanderu", "1,2"}, {"Edt_PocetExpanderu", "-5"},
        {"Edt_PocetExpanderu", "256"}, {"Edt_PocetZvoneni", ""},      {"Edt_PocetZvoneni", ","},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field + (" '" + c.text.toStdString() + "'"));
        boxes_.clear();
        const auto entered = Run(Connected(), [&] {
            Find(c.field)->setText(c.text); // pasted
            Zapsat();
            EXPECT_TRUE(form_->isVisible());
            // If this fails, the lambda returns before Zrusit, and the five-second timer cancels
            // the dialog.
            ASSERT_EQ(boxes_.size(), 1u);
            EXPECT_EQ(boxes_[0].kind, BoxKind::Error);
            EXPECT_EQ(boxes_[0].text, QStringLiteral("Neplatný počet!"));
            Zrusit();
        });
        EXPECT_FALSE(entered);
    }
    boxes_.clear();
    // Without a ring count the field is disabled and empty, yet Zapsat closes the dialog at once
    // with no box.
    const auto entered = Run(Connected(std::nullopt), [&] { Zapsat(); });
    EXPECT_TRUE(entered);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ModemSettingsFormTest, ALeftCommandFieldBecomesItsRecordOrIsRefused) {
    const auto entered = Run(Connected(), [&] {
        Find("Edt_ModCommand1")->clear();
        // Lower-case input is accepted and shown upper-case once the field is left.
        Type("Edt_ModCommand1", QStringLiteral("atz"));
        Leave("Edt_ModCommand1");
        EXPECT_EQ(Find("Edt_ModCommand1")->text(), QStringLiteral("ATZ"));

        Find("Edt_ModCommand2")->clear();
        Type("Edt_ModCommand2", QStringLiteral("xyz"));
        // An invalid command is refused on leaving: one error box, the field emptied, the dialog
        // kept open.
        Leave("Edt_ModCommand2");
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].kind, BoxKind::Error);
        EXPECT_EQ(boxes_[0].text, QStringLiteral("Neplatný AT příkaz!"));
        EXPECT_TRUE(Find("Edt_ModCommand2")->text().isEmpty());
        EXPECT_TRUE(form_->isVisible());
        Zapsat();
    });
    ASSERT_TRUE(entered && entered->device);
    EXPECT_EQ(entered->device->command1Record, kAtz);
    EXPECT_EQ(entered->device->command2Record, QByteArray()) << "an emptied field means no command";
}

// Enter in a command field presses "Zapsat" without leaving the field: its text is taken all the same, and
// an invalid one keeps the dialog.
TEST_F(ModemSettingsFormTest, EnterInACommandFieldTakesItsTextFirst) {
    auto entered = Run(Connected(), [&] {
        Find("Edt_ModCommand1")->clear();
        Type("Edt_ModCommand1", QStringLiteral("nonsense"));
        // Return presses the default BitBtn1 while focus stays in the field. The text is checked
        // first, so the dialog stays open with one box.
        QTest::keyClick(Find("Edt_ModCommand1"), Qt::Key_Return);
        EXPECT_TRUE(form_->isVisible());
        EXPECT_EQ(boxes_.size(), 1u);
        // The refused text was emptied, so "ath" is all the field holds; this Return closes the
        // dialog without Zapsat being clicked.
        Type("Edt_ModCommand1", QStringLiteral("ath"));
        QTest::keyClick(Find("Edt_ModCommand1"), Qt::Key_Return);
    });
    ASSERT_TRUE(entered && entered->device);
    EXPECT_EQ(entered->device->command1Record, BuildATRecord("ATH"));
}

// A record must fit the unit's 32 bytes: the fields take 27 characters.
TEST_F(ModemSettingsFormTest, ACommandFieldTakesNoMoreThanFitsTheUnit) {
    const auto entered = Run(Connected(), [&] {
        Find("Edt_ModCommand1")->clear();
        // Twenty-nine characters are typed, and only the first 27 are kept.
        Type("Edt_ModCommand1", QStringLiteral("AT&F&C1&D2S0=1X4M0L0E0Q0V1W2X"));
        EXPECT_EQ(Find("Edt_ModCommand1")->text().size(), 27);
        Leave("Edt_ModCommand1");
        Zapsat();
    });
    ASSERT_TRUE(entered && entered->device);
    EXPECT_EQ(entered->device->command1Record, BuildATRecord("AT&F&C1&D2S0=1X4M0L0E0Q0V1W"));
    // Twenty-seven characters make a full 32-byte record.
    EXPECT_EQ(entered->device->command1Record.size(), 32);
}

// A unit set up otherwise may hold a longer command than the operator may type. It is shown whole and,
// unless edited, comes back as the unit holds it: rebuilt, it would be cut and written back so. Typing into
// it adds nothing; shortened to what a record takes, it becomes that record.
TEST_F(ModemSettingsFormTest, ALongerCommandTheUnitHoldsIsShownWholeAndKeptUnlessEdited) {
    const QString thirty = QStringLiteral("AT&F&C1&D2S0=1X4M0L0E0Q0V1W2X3");
    ASSERT_EQ(thirty.size(), 30);
    // What the unit keeps of it: the length byte, the text and CR fill the 32 bytes.
    const QByteArray held = QByteArray(1, '\x20') + thirty.toLatin1() + '\r';
    ModemSettingsValues shown = Connected();
    shown.device->command1Record = held;

    // First pass: the command is left unedited and must come back byte for byte, with no box.
    auto entered = Run(shown, [&] {
        EXPECT_EQ(Find("Edt_ModCommand1")->text(), thirty);
        // The field already holds 30 characters, more than the 27 typing allows, so the key is
        // refused.
        Type("Edt_ModCommand1", QStringLiteral("9"));
        EXPECT_EQ(Find("Edt_ModCommand1")->text(), thirty) << "typed past the limit";
        Leave("Edt_ModCommand1");
        Leave("Edt_ModCommand2");
        Zapsat();
    });
    ASSERT_TRUE(entered && entered->device);
    EXPECT_EQ(entered->device->command1Record, held);
    EXPECT_TRUE(boxes_.empty());

    // Second pass: three backspaces leave the first 27 characters. That counts as an edit, so the
    // field is rebuilt into a new record.
    entered = Run(shown, [&] {
        Find("Edt_ModCommand1")->setFocus(Qt::MouseFocusReason);
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(Find("Edt_ModCommand1"), Qt::Key_Backspace);
        }
        Leave("Edt_ModCommand1");
        Zapsat();
    });
    ASSERT_TRUE(entered && entered->device);
    EXPECT_EQ(entered->device->command1Record, BuildATRecord(thirty.left(27).toLatin1()));
}

// The command line's rule: printable ASCII only; the modem would read any other character as something else.
TEST_F(ModemSettingsFormTest, ACommandOutsidePrintableAsciiIsNoATCommand) {
    // Each text holds one character outside printable ASCII.
    for (const QString& typed : {QStringLiteral("atdtž"), QStringLiteral("ATDT5é"), QStringLiteral("AT§")}) {
        SCOPED_TRACE(typed.toStdString());
        boxes_.clear();
        const auto entered = Run(Connected(), [&] {
            Find("Edt_ModCommand1")->clear();
            Find("Edt_ModCommand1")->setFocus(Qt::MouseFocusReason);
            Find("Edt_ModCommand1")->insert(typed); // as an input method or a paste puts it there
            Leave("Edt_ModCommand1");
            ASSERT_EQ(boxes_.size(), 1u);
            EXPECT_EQ(boxes_[0].kind, BoxKind::Error);
            EXPECT_EQ(boxes_[0].text, QStringLiteral("Neplatný AT příkaz!"));
            Zapsat();
        });
        ASSERT_TRUE(entered && entered->device);
        // The refused field was emptied, so no command comes back.
        EXPECT_EQ(entered->device->command1Record, QByteArray());
    }
}
