#pragma once

#include <QString>

#include <cstdio>
#include <optional>

// The device password the user gave, from the first source present: --password VALUE (visible to every
// local user, so the others exist), --password - (one line of `in`), --password-file FILE (its first
// line), the environment variable KDT350_PASSWORD. Nothing given leaves the stored password and the prompt.
struct GivenPassword {
    std::optional<QString> password;
    QString error; // not empty: the sources are wrong (both options, an unreadable file), nothing was read
};

inline constexpr char kPasswordVariable[] = "KDT350_PASSWORD";

GivenPassword ReadGivenPassword(const std::optional<QString>& option, const std::optional<QString>& file,
                                std::FILE* in);
