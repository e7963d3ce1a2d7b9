#include "app/qt_dialog_presenter.h"
#include "app/qt_name_filter.h"
#include "tests/support/qt_app.h"
#include "update/update_texts.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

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
        EXPECT_EQ(QtNameFilter(c.given), c.expected) << c.given.toStdString();
    }
}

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
    QStringList filters;
    QStringList underImages;
    QStringList underEveryFile;
};

TEST(QtDialogPresenter, AFileWithoutADotIsListedUnderEveryFileAndCanBeChosen) {
    QTemporaryDir dir;
    for (const char* name : {"firmware", "fw.enc"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QtDialogPresenter presenter;
    DialogVisit visit;
    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            dialog = dialog ? dialog : qobject_cast<QFileDialog*>(widget);
        }
        visit.filters = dialog->nameFilters();
        if (QListView* list = dialog->findChild<QListView*>(QStringLiteral("listView"))) {
            WaitUntil([&] { return Listed(list).contains("fw.enc"); });
            visit.underImages = Listed(list);
            dialog->selectNameFilter(dialog->nameFilters().value(1));
            WaitUntil([&] { return Listed(list).contains("firmware"); });
            visit.underEveryFile = Listed(list);
            // As the operator clicks it in the list.
            const QModelIndexList firmware =
                list->model()->match(list->model()->index(0, 0, list->rootIndex()), Qt::DisplayRole,
                                     "firmware", 1, Qt::MatchExactly);
            if (!firmware.isEmpty()) {
                list->setCurrentIndex(firmware.first());
            }
        }
        static_cast<QDialog*>(dialog)->accept(); // the file dialog hides it, but acts on it
        if (dialog->isVisible()) {
            dialog->reject(); // nothing chosen: the test must end all the same
        }
    });
    const QString chosen =
        presenter.AskForFile(update_texts::kImageFilter, dir.path(), QStringLiteral("enc"));

    EXPECT_EQ(visit.filters, (QStringList{"Update SW (*.enc *.ENC)", "Všechny soubory (*)"}));
    EXPECT_EQ(visit.underImages, QStringList{"fw.enc"});
    EXPECT_EQ(visit.underEveryFile, (QStringList{"firmware", "fw.enc"}));
    EXPECT_EQ(chosen, dir.filePath(QStringLiteral("firmware")));
}

} // namespace
