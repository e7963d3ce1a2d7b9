/*
 * Decides where the tool keeps its configuration and state files, creates those folders, and
 * describes the file paths for help text. LocateFiles uses the program folder itself when
 * KeepsFilesBesideItself accepts it, and otherwise two XDG-derived folders that each end in
 * kdt350update. StateFolder and FileLocationsText both work from such a FileLocations.
 */
#include "common/file_locations.h"

#include "common/configuration_keys.h"
#include "common/operation_log.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kFolderName = QStringLiteral("kdt350update");

// An XDG base folder: the variable when it holds an absolute path, else the default below the home folder.
QString XdgFolder(const char* variable, const QString& defaultBelowHome) {
    const QString value = qEnvironmentVariable(variable);
    // A relative or empty value is ignored. With XDG_STATE_HOME=state and home /home/op, the
    // result is /home/op/.local/state/kdt350update.
    const QString base = QDir::isAbsolutePath(value) ? value : QDir::home().filePath(defaultBelowHome);
    return QDir::cleanPath(QDir(base).filePath(kFolderName));
}

// A folder whose mode grants nobody writing is read-only even to root, who may write anywhere.
bool KeepsFilesBesideItself(const QString& programFolder) {
    const QFileInfo folder(programFolder);
    const auto anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // All four tests must pass: the path exists as a folder, this process may write it, some write
    // bit is set in its mode, and it is not named bin. A folder such as /usr/local/bin therefore
    // always sends files to the XDG folders.
    return folder.isDir() && folder.isWritable() && (folder.permissions() & anyWrite) != 0 &&
           folder.fileName() != QLatin1String("bin");
}

} // namespace

FileLocations LocateFiles(const QString& programFolder) {
    if (KeepsFilesBesideItself(programFolder)) {
        return FileLocations::InOneFolder(QDir(programFolder).absolutePath());
    }
    return {XdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")),
            XdgFolder("XDG_STATE_HOME", QStringLiteral(".local/state"))};
}

QString StateFolder(const QString& programFolder) {
    return LocateFiles(programFolder).stateFolder;
}

bool CreateFileFolders(const FileLocations& locations) {
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    bool made = true;
    // With InOneFolder both entries are the same path. The second pass then finds it existing and
    // leaves its mode alone.
    for (const QString& folder : {locations.configFolder, locations.stateFolder}) {
        const bool existed = QFileInfo::exists(folder);
        // existed is read before mkpath, so only a folder this call creates is set to owner-only,
        // and one already present keeps its mode. made is evaluated last, so a failure on the
        // first folder still lets the second be attempted; the result is false if either failed.
        made = QDir().mkpath(folder) && (existed || QFile::setPermissions(folder, ownerOnly)) && made;
    }
    return made;
}

QString FileLocationsText(const FileLocations& locations) {
    const QDir config(locations.configFolder);
    const QDir state(locations.stateFolder);
    return QStringLiteral(
               "Files:\n"
               "  configuration   %1\n"
               "  operation log   %2\n"
               "  crash log       %3\n"
               "  service record  %4\n"
               "They lie beside the program when its folder is writable (a build folder); an\n"
               "installed program keeps the configuration in $XDG_CONFIG_HOME/kdt350update and\n"
               "the rest in $XDG_STATE_HOME/kdt350update (~/.config, ~/.local/state by default).\n")
        .arg(config.filePath(QString::fromLatin1(config_keys::kIniFileName)),
             state.filePath(QString::fromLatin1(kLogFileName)),
             state.filePath(QString::fromLatin1(kCrashReportFileName)),
             state.filePath(QString::fromLatin1(kServiceRecordFileName)));
}
