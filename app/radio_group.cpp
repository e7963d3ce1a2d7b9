/*
 * Builds the radio buttons inside a grid and reports the checked item by its button id, which is
 * the item's index in the list.
 */
#include "app/radio_group.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(caption, parent) {
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(2);
    // Rows are items divided by columns, rounded up. With 5 items in 2 columns there are 3 rows,
    // and item 3 lands at row 0, column 1.
    const int rows = static_cast<int>((items.size() + columns - 1) / columns);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        buttons_.addButton(button, i);
        // Items run down each column first, then on to the next column.
        layout->addWidget(button, i % rows, i / rows);
    }
    connect(&buttons_, &QButtonGroup::idClicked, this, &TRadioGroup::Clicked);
}

int TRadioGroup::ItemIndex() const {
    return buttons_.checkedId();
}

int TRadioGroup::ItemCount() const {
    return static_cast<int>(buttons_.buttons().size());
}

// An index that has a button checks it, and the exclusive group then unchecks the one checked
// before.
void TRadioGroup::SetItemIndex(int index) {
    if (QAbstractButton* chosen = buttons_.button(index)) {
        chosen->setChecked(true);
        return;
    }
    // An exclusive group cannot be emptied by unchecking its checked button.
    buttons_.setExclusive(false);
    for (QAbstractButton* button : buttons_.buttons()) {
        button->setChecked(false);
    }
    buttons_.setExclusive(true);
}
