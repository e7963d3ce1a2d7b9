#pragma once

// What the benchmarks that open the main window share: a display that need not exist, a configuration that
// maps COM1, and dialogs that end the run if one ever opens.

#include "tests/app/recording_dialogs.h"

#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>

// Nobody is there to answer: a box would mean the port did not open, and the figures would be worthless.
class NoDialogs final : public RecordingDialogs {
public:
    void Show(BoxKind, const QString& text) override {
        std::fprintf(stderr, "unexpected box: %s\n", qPrintable(text));
        std::exit(1);
    }
};

// Without a display the window runs offscreen. Call before the application is made.
inline void UseOffscreenWithoutDisplay() {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

// The configuration a window started in `folder` reads: COM1 on `port`, "Cekej na vyzvu" as given (0 for
// "Dle výzvy", 1 for "Dle PC").
inline void WriteWindowConfiguration(const QString& folder, const QString& port, int sendingMode) {
    QFile ini(folder + QStringLiteral("/KDT350Update.ini"));
    if (!ini.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(ini.fileName()));
        std::exit(1);
    }
    ini.write(QStringLiteral("[Porty]\r\nCOM1=%1\r\n[Program]\r\nCekej na vyzvu=%2\r\n")
                  .arg(port)
                  .arg(sendingMode)
                  .toLocal8Bit());
}
