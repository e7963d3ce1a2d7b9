#include "app/crash_reporter.h"
#include "app/kdt_application.h"
#include "app/main_form.h"
#include "app/main_window_texts.h"
#include "app/qt_dialog_presenter.h"
#include "common/unhandled_exception.h"

int main(int argc, char** argv) {
    TKdtApplication app(argc, argv);
    QCoreApplication::setApplicationName(main_texts::kApplicationTitle);
    const QString programFolder = QCoreApplication::applicationDirPath();

    QtDialogPresenter dialogs;
    TCrashReporter crashReporter(programFolder, dialogs);
    SetUnhandledExceptionHandler(
        [&crashReporter](const std::exception_ptr& error) { crashReporter.Report(error); });

    int result = 1;
    try {
        TMainForm mainForm(programFolder, dialogs);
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
