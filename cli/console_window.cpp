/*
 * Keeps the window's state for the command line: controls, labels, status and gauge in maps and
 * fields, while boxes, status, time left, port and telegram requests go to the Listener callbacks
 * the owning session supplies. A callback left unset is skipped, and an unset query reads as
 * false. Questions get fixed answers or a yes/no typed on the terminal.
 */
#include "cli/console_window.h"

#include "common/operation_log.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <utility>

#include <unistd.h>

TConsoleWindow::TConsoleWindow(QString programFolder, int devicePosition, bool verify, bool confirm,
                               QString imageFile, Listener listener)
    : programFolder_(std::move(programFolder)), devicePosition_(devicePosition), confirm_(confirm),
      imageFile_(std::move(imageFile)), listener_(std::move(listener)) {
    // Only the verify box starts set; every other control reads as unchecked, disabled and hidden
    // until set, since absent map keys give false.
    checked_[Control::Chk_VerifikujZapis] = verify;
}

void TConsoleWindow::SetMainButtons(bool on) {
    for (Control c : {Control::Btn_Soubor, Control::Btn_NactiInfo, Control::Btn_ZapsatProgram,
                      Control::Btn_SpustitUpdate}) {
        enabled_[c] = on;
    }
}

// Write mode swaps the write button for the cancel button and shows the gauge; leaving it does the
// reverse.
void TConsoleWindow::SetWriteMode(bool on) {
    enabled_[Control::Btn_ZapsatProgram] = !on;
    enabled_[Control::Btn_Prerusit] = on;
    visible_[Control::Gau_Prubeh] = on;
}

void TConsoleWindow::ClearInfoLabels() {
    labels_.clear();
}

// There is nothing to show captions on, so this only empties the labels, as ClearInfoLabels does.
void TConsoleWindow::ShowInfoCaptions() {
    labels_.clear();
}

QString TConsoleWindow::InfoLabelText(InfoLabel label) const {
    const auto it = labels_.find(label);
    return it == labels_.end() ? QString() : it->second;
}

bool TConsoleWindow::IsEnabled(Control control) const {
    const auto it = enabled_.find(control);
    return it != enabled_.end() && it->second;
}

bool TConsoleWindow::IsVisible(Control control) const {
    const auto it = visible_.find(control);
    return it != visible_.end() && it->second;
}

bool TConsoleWindow::IsChecked(Control control) const {
    const auto it = checked_.find(control);
    return it != checked_.end() && it->second;
}

void TConsoleWindow::SetStatusText(const QString& text) {
    // The status is kept for StatusText as well as passed on.
    status_ = text;
    if (listener_.status) {
        listener_.status(text);
    }
}

void TConsoleWindow::ShowTimeLeft(std::optional<std::uint32_t> ms) {
    if (listener_.timeLeft) {
        listener_.timeLeft(ms);
    }
}

void TConsoleWindow::ShowMessage(BoxKind kind, const QString& text) {
    if (listener_.box) {
        listener_.box(kind, text);
    }
}

// Only "SPUSTIT Update" asks; --yes answers it.
bool TConsoleWindow::Confirm(const QString&) {
    // The question's text plays no part; the answer is fixed at construction.
    return confirm_;
}

// Without a terminal nobody can answer: the cautious answer, which starts a write from the beginning.
bool TConsoleWindow::Ask(const QString& text) {
    // A fixed answer set by SetQuestionAnswer wins over asking.
    if (questionAnswer_) {
        return *questionAnswer_;
    }
    // Both standard input and standard error must be terminals, one to read the answer, the other
    // to show the question.
    if (isatty(STDIN_FILENO) == 0 || isatty(STDERR_FILENO) == 0) {
        return false;
    }
    std::fprintf(stderr, "%s [a/n] ", text.toUtf8().constData());
    std::fflush(stderr);
    std::string line;
    std::getline(std::cin, line);
    const QString answer = QString::fromStdString(line).trimmed().toLower();
    // Only "a" or "ano", trimmed and in any case, is yes; an empty line or ended input is no.
    return answer == QLatin1String("a") || answer == QLatin1String("ano");
}

bool TConsoleWindow::Log(const QString& text) {
    // The result tells whether appending to the operation log in the program folder succeeded.
    return TOperationLog::InFolder(programFolder_).Append(text);
}

QString TConsoleWindow::AskForImageFile(const QString&, const QString&) {
    // The filter and start folder are ignored; the file given at construction is the answer, even
    // when empty.
    return imageFile_;
}

void TConsoleWindow::ReopenPort() {
    if (listener_.reopenPort) {
        listener_.reopenPort();
    }
}

void TConsoleWindow::ReceiveTelegrams() {
    if (listener_.receiveTelegrams) {
        listener_.receiveTelegrams();
    }
}

bool TConsoleWindow::WriteRunning() const {
    // An unset query callback reads as no write running.
    return listener_.writeRunning && listener_.writeRunning();
}

bool TConsoleWindow::ModemLinkInUse() const {
    return listener_.modemLinkInUse && listener_.modemLinkInUse();
}
