/*
 * Starts the tool. It locates its files and answers command-line queries without a display. It
 * then prepares the configuration on a first start and runs the main window with the crash
 * reporter as exception handler. The handler holds a reference to the local reporter, so it is
 * cleared before main returns.
 */
#include "app/crash_reporter.h"
#include "app/kdt_application.h"
#include "app/main_form.h"
#include "app/main_window_texts.h"
#include "app/qt_dialog_presenter.h"
#include "app/window_arguments.h"
#include "common/configuration_keys.h"
#include "common/file_locations.h"
#include "common/unhandled_exception.h"
#include "ports/first_start_configuration.h"

#include <QDir>

#include <cstdio>
#include <filesystem>

namespace {

// Where the program lies, before there is an application object to ask (--help must not need a display).
QString ProgramFolderOf(const char* argv0) {
    std::error_code error;
    // /proc/self/exe names the running executable on Linux; if it cannot be read, argv[0] is used
    // as given.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return QFileInfo(error ? QString::fromLocal8Bit(argv0) : QString::fromStdString(self.string()))
        .absolutePath();
}

} // namespace

int main(int argc, char** argv) {
    const FileLocations files = LocateFiles(ProgramFolderOf(argv[0]));
    // When the arguments ask for an answer, it is printed and the program exits with 0 without
    // opening a window.
    if (const auto answer = WindowArgumentsAnswer(argc, argv, FileLocationsText(files).toStdString())) {
        std::fputs(answer->c_str(), stdout);
        return 0;
    }
    TKdtApplication app(argc, argv);
    QCoreApplication::setApplicationName(main_texts::kApplicationTitle);
    // The folders are created and the first-start configuration written only when configuration
    // and state live in separate folders.
    if (files.configFolder != files.stateFolder) {
        CreateFileFolders(files);
        WriteFirstStartConfiguration(
            QDir(files.configFolder).filePath(QString::fromLatin1(config_keys::kIniFileName)));
    }

    QtDialogPresenter dialogs;
    TCrashReporter crashReporter(files.stateFolder, dialogs);
    SetUnhandledExceptionHandler(
        [&crashReporter](const std::exception_ptr& error) { crashReporter.Report(error); });

    // Stays 1 if the window cannot be made, so a failed start exits non-zero.
    int result = 1;
    try {
        TMainForm mainForm(files, dialogs);
        dialogs.SetParentWindow(&mainForm);
        mainForm.show();
        result = QApplication::exec();
    } catch (...) {
        // The window could not even be made (or unmade): say so and leave, rather than vanish silently.
        crashReporter.Report(std::current_exception());
    }
    SetUnhandledExceptionHandler({});
    return result;
}
