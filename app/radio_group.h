#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

// A captioned group of radio buttons laid out in columns, addressed by item index: -1 when no item is
// chosen. Clicked() is raised only by the operator's click on an item, never by SetItemIndex, so a handler
// runs exactly when the program calls it or the operator acts.
class TRadioGroup : public QGroupBox {
    Q_OBJECT

public:
    TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent = nullptr);

    int ItemIndex() const;
    // An index outside the items chooses none.
    void SetItemIndex(int index);
    int ItemCount() const;

signals:
    void Clicked();

private:
    QButtonGroup buttons_;
};
