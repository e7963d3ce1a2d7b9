/*
 * Tests LocateFiles, which takes the program's folder and chooses the config and state folders,
 * and CreateFileFolders, which makes them. A writable build folder keeps both beside the program.
 * A read-only folder, or a writable one at prefix/bin, uses XDG_CONFIG_HOME and XDG_STATE_HOME
 * with a kdt350update subfolder, and falls back to .config and .local/state below HOME when a
 * variable is unset, empty or relative. ScopedVariable sets each environment variable for one test
 * and restores it afterwards. The fixture makes folders with chosen permissions, and TearDown
 * gives them write access again.
 */
#include "common/file_locations.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Sets an environment variable for one test, or unsets it, and puts back what was there.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<QByteArray>& value)
        : name_(name), saved_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
        value ? qputenv(name, *value) : qunsetenv(name);
    }
    // Inside a loop the objects are destroyed at the end of each pass, in reverse order, so each
    // pass starts from the variables the test had before.
    ~ScopedVariable() { saved_ ? qputenv(name_, *saved_) : qunsetenv(name_); }

private:
    const char* name_;
    std::optional<QByteArray> saved_;
};

class FileLocationsTest : public ::testing::Test {
protected:
    QString Made(const QString& name, QFileDevice::Permissions permissions) {
        const QString path = dir.filePath(name);
        // mkpath also makes the folders in between, so "prefix/bin" creates prefix as well, but
        // the permissions are set on bin alone.
        QDir().mkpath(path);
        QFile::setPermissions(path, permissions);
        return path;
    }
    void TearDown() override {
        // A read-only folder must be writable again for the temporary folder to go.
        for (const QString& name : QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile::setPermissions(dir.filePath(name),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    }

    QTemporaryDir dir;
};

// kReadOnly lets everyone read and enter the folder but lets no one write; kWritable adds write
// for the owner alone.
constexpr auto kReadOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                           QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
constexpr auto kWritable = kReadOnly | QFileDevice::WriteOwner;

TEST_F(FileLocationsTest, AWritableBuildFolderKeepsEverythingBesideTheProgram) {
    // XDG_CONFIG_HOME is set so the test shows that a writable build folder wins over it.
    const ScopedVariable config("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    const QString program = Made(QStringLiteral("build-app"), kWritable);
    const FileLocations files = LocateFiles(program);
    EXPECT_EQ(files.configFolder, program);
    EXPECT_EQ(files.stateFolder, program);
    // StateFolder on its own must agree with the stateFolder from LocateFiles.
    EXPECT_EQ(StateFolder(program), program);
}

// Read-only even to root, and an install prefix's bin/ however writable: nothing may be written there.
TEST_F(FileLocationsTest, AnInstalledProgramFollowsTheXdgFolders) {
    const ScopedVariable config("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    const ScopedVariable state("XDG_STATE_HOME", dir.filePath(QStringLiteral("state")).toUtf8());
    for (const auto& [name, permissions] :
         {std::pair{QStringLiteral("read-only"), kReadOnly}, {QStringLiteral("prefix/bin"), kWritable}}) {
        SCOPED_TRACE(name.toStdString());
        const FileLocations files = LocateFiles(Made(name, permissions));
        EXPECT_EQ(files.configFolder, dir.filePath(QStringLiteral("config/kdt350update")));
        EXPECT_EQ(files.stateFolder, dir.filePath(QStringLiteral("state/kdt350update")));
    }
}

// Unset, empty or relative, the variables give way to their defaults below the home folder.
TEST_F(FileLocationsTest, XdgDefaultsBelowTheHomeFolder) {
    // HOME points into the temporary folder, so the defaults land where the test can check them.
    const ScopedVariable home("HOME", dir.path().toUtf8());
    const QString program = Made(QStringLiteral("bin"), kReadOnly);
    for (const std::optional<QByteArray>& value : {std::optional<QByteArray>(), std::optional<QByteArray>(""),
                                                   std::optional<QByteArray>("relative")}) {
        // An unset value has no bytes to print, so the trace labels it "(unset)".
        SCOPED_TRACE(value.value_or("(unset)").toStdString());
        const ScopedVariable config("XDG_CONFIG_HOME", value);
        const ScopedVariable state("XDG_STATE_HOME", value);
        const FileLocations files = LocateFiles(program);
        EXPECT_EQ(files.configFolder, dir.filePath(QStringLiteral(".config/kdt350update")));
        EXPECT_EQ(files.stateFolder, dir.filePath(QStringLiteral(".local/state/kdt350update")));
    }
}

TEST_F(FileLocationsTest, TheFoldersAreMadeForTheirOwnerOnly) {
    const FileLocations files{dir.filePath(QStringLiteral("a/config")),
                              dir.filePath(QStringLiteral("b/state"))};
    ASSERT_TRUE(CreateFileFolders(files));
    for (const QString& folder : {files.configFolder, files.stateFolder}) {
        // The User bits report the running user's own access and are masked out, so what remains
        // must be exactly owner read, write and execute, with nothing for group or others.
        EXPECT_EQ(QFile::permissions(folder) &
                      ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

} // namespace
