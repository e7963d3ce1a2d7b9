/*
 * Builds the password dialog with fixed positions and sizes, then handles keys and close requests
 * for it. The constructor lays out the label, the masked entry field and the two buttons. It wires
 * confirm to accept and cancel to reject, and installs the form as event filter on all three
 * controls so its key handling runs before theirs. Each showing goes through showEvent to
 * FormShow, which centres the window and uses up the prefill text set since the last showing.
 * ShowModal reports whether the dialog was accepted, and EnteredText reads the field afterwards.
 */
#include "access/password_form.h"

#include "access/access_texts.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <initializer_list>

namespace {

// Pixel rectangles with no layout behind them: setFixedSize keeps the window at kClientSize, so
// the controls never move.
constexpr QSize kClientSize(202, 95);
constexpr QRect kLabelGeometry(12, 19, 77, 16);
constexpr QRect kEditGeometry(96, 16, 81, 21);
constexpr QRect kConfirmGeometry(16, 56, 75, 25);
constexpr QRect kCancelGeometry(112, 56, 75, 25);
constexpr int kLabelPixelSize = 13;
constexpr int kFormPointSize = 8;
const QString kFormFontFamily = QStringLiteral("MS Sans Serif");
const QString kLabelFontFamily = QStringLiteral("Arial");

// The confirm button's glyph: a tick, green when the button can be pressed and grey when it cannot.
QPixmap TickGlyph(const QColor& colour) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Three points give the tick's two strokes: down-right from (3, 8.5) to (6.5, 12), then
    // up-right to (13, 4).
    const QPointF tick[] = {{3.0, 8.5}, {6.5, 12.0}, {13.0, 4.0}};
    painter.drawPolyline(tick, 3);
    return pixmap;
}

QIcon ConfirmGlyph() {
    QIcon icon;
    // Qt picks the Disabled pixmap by itself whenever the button is disabled, so the grey tick
    // needs no code of its own.
    icon.addPixmap(TickGlyph(QColor(0, 128, 0)), QIcon::Normal);
    icon.addPixmap(TickGlyph(QColor(128, 128, 128)), QIcon::Disabled);
    return icon;
}

// Return is the main keyboard's key and Enter the keypad's; both confirm.
bool IsEnter(const QKeyEvent& key) {
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

} // namespace

// CustomizeWindowHint with only WindowTitleHint gives a title bar without close, minimise or
// maximise buttons.
TPasswordForm::TPasswordForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), label1_(new QLabel(this)),
      edit1_(new QLineEdit(this)), bitBtn1_(new QPushButton(access_texts::kConfirmButton, this)),
      bitBtn2_(new QPushButton(access_texts::kCancelButton, this)) {
    setObjectName(QStringLiteral("PasswordForm"));
    setFont(QFont(kFormFontFamily, kFormPointSize));
    setFixedSize(kClientSize);

    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setGeometry(kLabelGeometry);
    QFont labelFont(kLabelFontFamily);
    labelFont.setPixelSize(kLabelPixelSize);
    labelFont.setBold(true);
    label1_->setFont(labelFont);

    edit1_->setObjectName(QStringLiteral("Edit1"));
    edit1_->setGeometry(kEditGeometry);
    edit1_->setEchoMode(QLineEdit::Password);
    // The mask is an asterisk on every platform, not the style's bullet.
    edit1_->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));

    bitBtn1_->setObjectName(QStringLiteral("BitBtn1"));
    bitBtn1_->setGeometry(kConfirmGeometry);
    bitBtn1_->setDefault(true);
    bitBtn1_->setIcon(ConfirmGlyph());

    bitBtn2_->setObjectName(QStringLiteral("BitBtn2"));
    bitBtn2_->setGeometry(kCancelGeometry);
    bitBtn2_->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton, nullptr, this));

    // Tab runs from the entry field to confirm, then to cancel.
    setTabOrder(edit1_, bitBtn1_);
    setTabOrder(bitBtn1_, bitBtn2_);

    connect(bitBtn1_, &QPushButton::clicked, this, &TPasswordForm::BitBtn1Click);
    connect(bitBtn2_, &QPushButton::clicked, this, &QDialog::reject);
    // Key preview: the form sees every key before the control that has the focus.
    for (QWidget* control : std::initializer_list<QWidget*>{edit1_, bitBtn1_, bitBtn2_}) {
        // The form's eventFilter now sees these controls' key presses before they do.
        control->installEventFilter(this);
    }
    FormCreate();
}

bool TPasswordForm::ShowModal() {
    // exec runs a local event loop until accept or reject; only BitBtn1Click accepts, and cancel
    // and Escape reject.
    return exec() == QDialog::Accepted;
}

QString TPasswordForm::EnteredText() const {
    // The field keeps its text after closing until the next showing fills or clears it, so it can
    // be read once exec has returned.
    return edit1_->text();
}

void TPasswordForm::FormCreate() {
    setWindowTitle(access_texts::kPasswordFormCaption);
    label1_->setText(access_texts::kPasswordLabel);
    // The label sizes itself to its text, so a substitute for Arial with wider letters does not cut it.
    label1_->adjustSize();
    // The form starts with no prefill.
    prefillText_.clear();
}

void TPasswordForm::FormShow() {
    CenterOnDesktop();
    // Focus starts in the field; with a prefill it moves on to confirm, so the stored password can
    // be confirmed at once.
    edit1_->setFocus();
    if (!prefillText_.isEmpty()) {
        edit1_->setText(prefillText_);
        // Cleared after use: a prefill serves one showing only.
        prefillText_.clear();
        bitBtn1_->setFocus();
    } else {
        // Without a prefill, the previous attempt's text is wiped rather than offered again.
        edit1_->clear();
    }
}

bool TPasswordForm::FormKeyDown(const QKeyEvent& key) {
    // True tells the caller to consume the key; any other key goes on as usual.
    return key.key() == Qt::Key_F4 && key.modifiers().testFlag(Qt::AltModifier);
}

bool TPasswordForm::Edit1KeyPress(const QKeyEvent& key) {
    if (!IsEnter(key)) {
        return false;
    }
    // Enter confirms like the button, and returning true keeps the line edit from handling it too.
    BitBtn1Click();
    return true;
}

void TPasswordForm::BitBtn1Click() {
    accept();
}

void TPasswordForm::CenterOnDesktop() {
    // The window's own screen, else the primary one; with neither there is nowhere to centre.
    const QScreen* desktop = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (desktop == nullptr) {
        return;
    }
    QRect frame = frameGeometry();
    // The frame's centre goes to the centre of the available area, the screen without its panels.
    frame.moveCenter(desktop->availableGeometry().center());
    move(frame.topLeft());
}

void TPasswordForm::showEvent(QShowEvent* event) {
    // FormShow runs before the base handler, so the field is filled and focused as the window
    // appears.
    FormShow();
    QDialog::showEvent(event);
}

void TPasswordForm::keyPressEvent(QKeyEvent* event) {
    if (FormKeyDown(*event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Only the window system asks for a close here: the buttons end the dialog through done(), which hides it
// without this event.
void TPasswordForm::closeEvent(QCloseEvent* event) {
    // An ignored close leaves the dialog open, and exec keeps waiting for a button.
    event->ignore();
}

bool TPasswordForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (FormKeyDown(key)) {
            return true;
        }
        // Only Enter in the entry field is taken; Enter on a button goes on to the button.
        if (watched == edit1_ && Edit1KeyPress(key)) {
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
