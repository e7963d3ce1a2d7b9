#pragma once

#include <QByteArray>
#include <QString>

// Code page 1250, the single-byte Central European code page of the configuration file, the log, the
// devices' texts and the password bytes. Our own table, so the result never depends on the codecs a
// platform happens to ship.

QString Cp1250ToUnicode(const QByteArray& bytes);

// Characters outside the code page become '?'.
QByteArray UnicodeToCp1250(const QString& text);
