#pragma once

#include <QString>

// The files of the state folder besides the operation log (common/operation_log.h).
inline constexpr char kCrashReportFileName[] = "KDT350Update.crash.log";
inline constexpr char kServiceRecordFileName[] = "KDT350Update.service.jsonl";

// Where the tool keeps what it writes. A program run from its build folder (./run) keeps everything beside
// itself, as it always has; an installed one must never write there, so it follows the user's XDG folders.
struct FileLocations {
    QString configFolder; // KDT350Update.ini
    QString stateFolder;  // the operation log, the crash log, the service record, the resume journal

    static FileLocations InOneFolder(const QString& folder) { return {folder, folder}; }
};

// The program folder when this user may write there and it is not the bin/ of an install prefix (shared
// with other programs, and writable to root alike); otherwise $XDG_CONFIG_HOME/kdt350update and
// $XDG_STATE_HOME/kdt350update (~/.config and ~/.local/state when unset or not absolute).
FileLocations LocateFiles(const QString& programFolder);

// The folder for the logs and the records of a program in `programFolder`, for whatever else must be kept
// between runs (the resume journal).
QString StateFolder(const QString& programFolder);

// Creates both folders (owner-only, since the configuration holds the stored password); false when one
// cannot be made.
bool CreateFileFolders(const FileLocations& locations);

// Where each file is, for --help.
QString FileLocationsText(const FileLocations& locations);
