#pragma once

#include <QString>

// The device password as it is kept in the configuration file: not in clear, but as a printable text that
// only this tool turns back into the password. SHA-1 of a fixed pass phrase keys Twofish; the password's
// code page 1250 bytes are encrypted in 8-bit cipher feedback from an initialisation vector derived from
// the key, and written as Base64. No salt, no random element: the same password always gives the same
// text, and the empty password the empty text.
//
// This hides the password from a glance at the file; it is no protection against anyone who has the tool.

// A password of n bytes gives 4 * ceil(n / 3) characters.
QString EncryptSecret(const QString& password);

// Never fails: a damaged or hand-edited text yields whatever bytes it decodes to, and a text with
// characters outside Base64 yields the empty password.
QString DecryptSecret(const QString& text);
