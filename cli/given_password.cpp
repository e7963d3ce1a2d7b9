/*
 * Chooses the device password from the first source present and reports misuse instead of reading.
 * Both options together are an error; "-" reads one line from the given stream; any other option
 * value is the password; a file gives its first line; then the environment variable. Nothing found
 * gives neither password nor error.
 */
#include "cli/given_password.h"

#include <QFile>

namespace {

// A line without its end, CR LF or LF.
QString WithoutLineEnd(QByteArray line) {
    // Every trailing CR and LF goes, so "abc\r\n" becomes "abc".
    while (line.endsWith('\n') || line.endsWith('\r')) {
        line.chop(1);
    }
    return QString::fromLocal8Bit(line);
}

} // namespace

GivenPassword ReadGivenPassword(const std::optional<QString>& option, const std::optional<QString>& file,
                                std::FILE* in) {
    if (option && file) {
        return {std::nullopt, QStringLiteral("--password and --password-file exclude each other")};
    }
    if (option && *option == QLatin1String("-")) {
        QFile input;
        // DontCloseHandle leaves the caller's stream open after this QFile is destroyed.
        if (!input.open(in, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
            return {std::nullopt, QStringLiteral("--password -: standard input cannot be read")};
        }
        return {WithoutLineEnd(input.readLine()), QString()};
    }
    if (option) {
        return {*option, QString()};
    }
    if (file) {
        QFile input(*file);
        if (!input.open(QIODevice::ReadOnly)) {
            return {std::nullopt, QStringLiteral("--password-file %1: %2").arg(*file, input.errorString())};
        }
        return {WithoutLineEnd(input.readLine()), QString()};
    }
    if (qEnvironmentVariableIsSet(kPasswordVariable)) {
        return {qEnvironmentVariable(kPasswordVariable), QString()};
    }
    // Nothing given: no password and no error.
    return {};
}
