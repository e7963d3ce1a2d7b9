#pragma once

#include <QString>

// What the operator reads of device access, exactly as the tool shows it.
namespace access_texts {

inline const QString kPasswordFormCaption = QStringLiteral("Zadejte prosím heslo");
inline const QString kPasswordLabel = QStringLiteral("Zadej heslo");
inline const QString kConfirmButton = QStringLiteral("&Potvrď");
inline const QString kCancelButton = QStringLiteral("&Zruš");

} // namespace access_texts
