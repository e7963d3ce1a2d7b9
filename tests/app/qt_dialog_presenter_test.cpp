/*
 * Tests the Qt dialogs by opening them for real and driving them from zero-delay timers. Each
 * timer callback runs inside the modal dialog's own event loop: it finds the visible top-level
 * window, reads what the operator would see, acts on it and closes it. The blocking call then
 * returns its result to the test. Apart from the plain table check of QtNameFilter, the tests
 * cover choosing a dotless file under the every-file entry, the question box's captions and
 * answer, and a modem settings dialog built fresh for each showing.
 */
#include "app/qt_dialog_presenter.h"
#include "app/qt_name_filter.h"
#include "modem/modem_settings_form.h"
#include "tests/support/qt_app.h"
#include "update/update_texts.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Each case pairs a filter with what QtNameFilter must return. A bare "*.*" pattern becomes "*"
// wherever it stands in the list. "*.*.gz" keeps its dots because it is not the bare pattern, and
// text without parentheses passes through unchanged.
TEST(QtNameFilter, TheWindowsEveryFilePatternBecomesOneThatMatchesEveryName) {
    const struct {
        QString given, expected;
    } cases[] = {
        {update_texts::kImageFilter, "Update SW (*.enc *.ENC);;Všechny soubory (*)"},
        {"Všechny soubory (*.*);;Update SW (*.enc)", "Všechny soubory (*);;Update SW (*.enc)"},
        {"Obrázky (*.png *.*)", "Obrázky (*.png *)"},
        {"Archivy (*.*.gz *.tar)", "Archivy (*.*.gz *.tar)"},
        {"Bez vzoru", "Bez vzoru"},
    };
    for (const auto& c : cases) {
        // The streamed input names the failing case, which the two compared values alone would
        // not.
        EXPECT_EQ(QtNameFilter(c.given), c.expected) << c.given.toStdString();
    }
}

// Returns the display texts of the model rows under the view's root index, which is the folder the
// dialog is showing. The listing can fill in after the dialog opens, so callers poll it with
// WaitUntil.
QStringList Listed(const QListView* list) {
    QStringList names;
    const QAbstractItemModel* model = list->model();
    for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
        names.append(model->index(row, 0, list->rootIndex()).data().toString());
    }
    return names;
}

// What the operator sees in the open dialog under each of the image filter's two entries.
struct DialogVisit {
    // The name filter entries as the dialog shows them, after any rewriting.
    QStringList filters;
    // The listing while the first filter entry is selected.
    QStringList underImages;
    // The listing after switching to the second filter entry.
    QStringList underEveryFile;
};

TEST(QtDialogPresenter, AFileWithoutADotIsListedUnderEveryFileAndCanBeChosen) {
    // The files are created empty, since only their names matter to the dialog.
    QTemporaryDir dir;
    for (const char* name : {"firmware", "fw.enc"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QtDialogPresenter presenter;
    DialogVisit visit;
    // With zero delay the callback runs once AskForFile's modal dialog has started its event loop,
    // so the dialog is already among the top-level widgets.
    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = nullptr;
        // Keeps the first top-level widget that casts to QFileDialog and ignores any later ones.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            dialog = dialog ? dialog : qobject_cast<QFileDialog*>(widget);
        }
        visit.filters = dialog->nameFilters();
        // "listView" is the object name of the list inside the widget-based QFileDialog. Without
        // it, the visit fields stay empty and the expectations below fail.
        if (QListView* list = dialog->findChild<QListView*>(QStringLiteral("listView"))) {
            // Waits for the .enc file so the listing under the first filter is complete before it
            // is recorded.
            WaitUntil([&] { return Listed(list).contains("fw.enc"); });
            visit.underImages = Listed(list);
            // value(1) is the second entry, the rewritten "(*)" one, or an empty string if the
            // dialog has only one entry.
            dialog->selectNameFilter(dialog->nameFilters().value(1));
            // The dotless name appearing shows that the new filter has been applied.
            WaitUntil([&] { return Listed(list).contains("firmware"); });
            visit.underEveryFile = Listed(list);
            // As the operator clicks it in the list.
            const QModelIndexList firmware =
                list->model()->match(list->model()->index(0, 0, list->rootIndex()), Qt::DisplayRole,
                                     "firmware", 1, Qt::MatchExactly);
            // If the name was not found nothing is selected, and the check of the chosen path
            // fails instead.
            if (!firmware.isEmpty()) {
                list->setCurrentIndex(firmware.first());
            }
        }
        static_cast<QDialog*>(dialog)->accept(); // the file dialog hides it, but acts on it
        // If accept left the dialog open, reject ends the modal loop so AskForFile returns.
        if (dialog->isVisible()) {
            dialog->reject(); // nothing chosen: the test must end all the same
        }
    });
    // Blocks until the callback closes the dialog. The last expectation requires the existing
    // dotless file to come back without the "enc" default suffix appended.
    const QString chosen =
        presenter.AskForFile(update_texts::kImageFilter, dir.path(), QStringLiteral("enc"));

    // The first entry keeps both of its patterns; only the second has been rewritten.
    EXPECT_EQ(visit.filters, (QStringList{"Update SW (*.enc *.ENC)", "Všechny soubory (*)"}));
    EXPECT_EQ(visit.underImages, QStringList{"fw.enc"});
    EXPECT_EQ(visit.underEveryFile, (QStringList{"firmware", "fw.enc"}));
    EXPECT_EQ(chosen, dir.filePath(QStringLiteral("firmware")));
}

// Returns the first visible top-level widget of type Window, or null. Hidden instances left over
// from earlier showings are skipped.
template <typename Window> Window* ShownWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

// The question of a resumable run: captioned "Dotaz", "Ano" and "Ne"; only "Ano" says yes, and Escape is
// "Ne".
TEST(QtDialogPresenter, AQuestionIsAskedWithAnoAndNe) {
    QtDialogPresenter presenter;
    // Both answers are put to the same presenter, one after the other.
    for (const bool clickAno : {true, false}) {
        QStringList seen;
        QTimer::singleShot(0, [&] {
            auto* box = ShownWindow<QMessageBox>();
            ASSERT_NE(box, nullptr);
            // Title, text and then the sorted button texts build one list, compared after Ask
            // returns.
            seen << box->windowTitle() << box->text();
            QStringList buttons;
            for (QAbstractButton* button : box->buttons()) {
                buttons << button->text();
                // Qt keeps the mnemonic ampersand in the button text, hence "&Ano".
                if (clickAno && button->text() == QStringLiteral("&Ano")) {
                    button->click();
                }
            }
            // Sorting makes the comparison independent of the order the style lays the buttons out
            // in.
            buttons.sort();
            seen << buttons;
            if (!clickAno) {
                // Rejecting the box is what Escape does; Ask must then return false.
                box->reject();
            }
        });
        // The question's two placeholders are filled with 3 and 8, and the box must show exactly
        // that text.
        EXPECT_EQ(presenter.Ask(update_texts::kResumeQuestion.arg(3).arg(8)), clickAno);
        EXPECT_EQ(seen, (QStringList{"Dotaz", update_texts::kResumeQuestion.arg(3).arg(8), "&Ano", "&Ne"}));
    }
}

// A fresh dialog for every showing; its error box is one of ours, captioned "Chyba", over a dialog that
// stays open.
TEST(QtDialogPresenter, TheModemSettingsDialogIsNewEachTimeAndItsBoxesAreOurs) {
    QtDialogPresenter presenter;
    // The first value of DeviceModemSettings is what the expander field shows; the second showing
    // checks it reads "4".
    const ModemSettingsValues shown{QStringLiteral("123"), false, false,
                                    DeviceModemSettings{4, 2, {}, {}, QStringLiteral("2.12 MLINK350"), {}}};
    // A dialog still open later is cancelled, so a failing test cannot hang.
    const auto cancelLeftOpen = [] {
        // A watchdog: after 5 s a dialog still shown counts as a failure and is rejected, so
        // ShowModal returns.
        QTimer::singleShot(5000, [] {
            if (TNastaveniModemuForm* form = ShownWindow<TNastaveniModemuForm>()) {
                ADD_FAILURE() << "the dialog was still open";
                form->reject();
            }
        });
    };
    QString caption, text;
    bool openAfterTheBox = false;
    // Armed before each ShowModal, since each showing opens its own dialog.
    cancelLeftOpen();
    QTimer::singleShot(0, [&] {
        TNastaveniModemuForm* form = ShownWindow<TNastaveniModemuForm>();
        ASSERT_NE(form, nullptr);
        // "-5" is refused as a count, so confirming must raise the error box instead of closing
        // the dialog.
        form->findChild<QLineEdit*>(QStringLiteral("Edt_PocetExpanderu"))->setText(QStringLiteral("-5"));
        // Queued before the click: it runs inside the error box's modal loop, which the click
        // starts, records the box and dismisses it with its first button.
        QTimer::singleShot(0, [&] {
            if (QMessageBox* box = ShownWindow<QMessageBox>()) {
                caption = box->windowTitle();
                text = box->text();
                box->buttons().constFirst()->click();
            }
        });
        // The click returns only after the box is dismissed, so the visibility read next shows
        // whether the dialog survived the box.
        form->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        openAfterTheBox = form->isVisible();
        // Rejecting ends ShowModal with no value, which the EXPECT_FALSE below checks.
        form->reject();
    });
    EXPECT_FALSE(presenter.ModemSettingsDialog().ShowModal(shown));
    EXPECT_EQ(caption, QStringLiteral("Chyba"));
    EXPECT_EQ(text, QStringLiteral("Neplatný počet!"));
    EXPECT_TRUE(openAfterTheBox);

    // If the dialog were reused, its field would still hold "-5" rather than the shown value.
    cancelLeftOpen();
    QTimer::singleShot(0, [&] {
        TNastaveniModemuForm* form = ShownWindow<TNastaveniModemuForm>();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->findChild<QLineEdit*>(QStringLiteral("Edt_PocetExpanderu"))->text(),
                  QStringLiteral("4"));
        // Confirming unchanged values must hand back values equal to those shown.
        form->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
    });
    EXPECT_EQ(presenter.ModemSettingsDialog().ShowModal(shown), shown);
}

} // namespace
