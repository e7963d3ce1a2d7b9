#pragma once

#include <QString>

// What KDT350Update.ini says of the program, read the same way by the window and the command line: a value
// missing, or one the tool cannot use, reads as its default.
struct ProgramSettings {
    // Data bytes per firmware telegram: 26, 52 or 130.
    int packetLength = 0;
    // 0 "Dle výzvy", 1 "Dle PC".
    int sendingMode = 0;
    // In "Dle PC": the next telegram as soon as the awaited reply is in.
    bool replyPaced = false;
    int comPort = 0;
    bool useModem = false;
    int devicePosition = 0;
    // Where the image choice starts; empty when none was kept.
    QString imageFolder;
    // The wire trace's file as written in the configuration; empty for none.
    QString traceFile;
};

ProgramSettings ReadProgramSettings(const QString& iniFile);
