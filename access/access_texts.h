#pragma once

#include <QString>

// What the operator reads of device access, exactly as the tool shows it.
namespace access_texts {

inline const QString kPasswordFormCaption = QStringLiteral("Zadejte prosím heslo");
inline const QString kPasswordLabel = QStringLiteral("Zadej heslo");
inline const QString kConfirmButton = QStringLiteral("&Potvrď");
inline const QString kCancelButton = QStringLiteral("&Zruš");

// Status panel 0 as the login and the device's write access proceed.
inline const QString kPasswordOk = QStringLiteral("Heslo OK");
inline const QString kBypassSet = QStringLiteral("Nastaven bypass");
inline const QString kEnablingWrite = QStringLiteral("Povoluji zápis");
inline const QString kWriteEnabled = QStringLiteral("Zápis povolen");
inline const QString kWriteWithdrawn = QStringLiteral("Zápis zrušen");
inline const QString kPasswordChanged = QStringLiteral("Heslo změněno");

} // namespace access_texts
