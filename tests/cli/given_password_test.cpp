/*
 * Tests ReadGivenPassword, which takes the password from a typed option value, from standard input
 * when that value is "-", from a named file, or last from the kPasswordVariable environment
 * variable, and reports conflicting or broken sources in an error text. Before each test the
 * fixture saves the variable, sets it, and writes a two-line password file with CRLF ends into a
 * temporary folder. TearDown puts the variable back, so no test leaks its environment into
 * another. Standard input is stood in for by a temporary stream rewound to its start.
 */
#include "cli/given_password.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

// Deleter for std::unique_ptr, so the temporary stream is closed when the pointer that owns it is
// destroyed.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Standard input holding `text`.
std::unique_ptr<std::FILE, FileCloser> InputOf(const char* text) {
    std::unique_ptr<std::FILE, FileCloser> in(std::tmpfile());
    std::fputs(text, in.get());
    // fputs leaves the position at the end of the text, so the stream is rewound to let the reader
    // see it from the first character.
    std::rewind(in.get());
    return in;
}

class GivenPasswordTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = qgetenv(kPasswordVariable);
        // The saved value and the was-set flag are both kept, because an unset variable and an
        // empty one both give an empty QByteArray and TearDown must unset the one rather than set
        // it empty.
        hadVariable_ = qEnvironmentVariableIsSet(kPasswordVariable);
        qputenv(kPasswordVariable, "from-environment");
        QFile file(passwordFile_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The CRLF ends and the second line check that only the first line, without its "\r\n",
        // becomes the password.
        file.write("from-file\r\nsecond line\r\n");
    }
    void TearDown() override {
        hadVariable_ ? qputenv(kPasswordVariable, saved_) : qunsetenv(kPasswordVariable);
    }

    QTemporaryDir dir_;
    // dir_ is declared above this member, so it is constructed first and filePath already has a
    // folder to name.
    const QString passwordFile_ = dir_.filePath(QStringLiteral("password"));
    QByteArray saved_;
    bool hadVariable_ = false;
};

// The first source present wins, the environment last; a line's end is never part of the password.
TEST_F(GivenPasswordTest, TheFirstSourcePresentGivesThePassword) {
    const auto in = InputOf("from-stdin\nignored\n");
    struct Case {
        const char* name;
        std::optional<QString> option;
        std::optional<QString> file;
        QString expected;
    } const cases[] = {
        {"value", QStringLiteral("typed"), std::nullopt, QStringLiteral("typed")},
        {"standard input", QStringLiteral("-"), std::nullopt, QStringLiteral("from-stdin")},
        {"file", std::nullopt, passwordFile_, QStringLiteral("from-file")},
        {"environment", std::nullopt, std::nullopt, QStringLiteral("from-environment")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GivenPassword given = ReadGivenPassword(c.option, c.file, in.get());
        EXPECT_TRUE(given.error.isEmpty()) << given.error.toStdString();
        EXPECT_EQ(given.password, c.expected);
    }
    // With the variable gone and no other source given, the result holds no password at all rather
    // than an empty one.
    qunsetenv(kPasswordVariable);
    EXPECT_FALSE(ReadGivenPassword(std::nullopt, std::nullopt, in.get()).password);
}

TEST_F(GivenPasswordTest, WrongSourcesAreUsageErrors) {
    const auto in = InputOf("");
    // The first pair gives both a value and a file, which conflict; the second names a file that
    // does not exist. Each must give an error text and no password.
    for (const auto& [option, file] :
         {std::pair{std::optional(QStringLiteral("typed")), std::optional(passwordFile_)},
          {std::nullopt, std::optional(dir_.filePath(QStringLiteral("missing")))}}) {
        const GivenPassword given = ReadGivenPassword(option, file, in.get());
        EXPECT_FALSE(given.error.isEmpty());
        EXPECT_FALSE(given.password);
    }
}

} // namespace
