#pragma once

#include <QString>

// The box every way of opening the port shows when it does not open: choosing the port and dialling alike.
namespace port_texts {

inline const QString kPortUnavailable =
    QStringLiteral("Daný sériový port neexistuje nebo se právě používá !");

} // namespace port_texts
