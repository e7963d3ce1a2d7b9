#pragma once

#include <QByteArray>

// Base64 (RFC 4648, section 4) as the stored secret uses it: alphabet A-Z a-z 0-9 + /, padding "=", no
// line breaks.

// n bytes give 4 * ceil(n / 3) characters; a last group of one byte ends in "==", of two bytes in "=".
QByteArray Base64EncodeText(const QByteArray& bytes);

// Decodes whole groups of four characters; a trailing group of one to three characters is dropped, so a
// text shorter than four characters gives no bytes. In a group a, b, c, d the padding mark "=" in c ends
// the group after one byte, in d after two; a group after a padded one is decoded the same way.
//
// The text comes from a configuration file that anyone can edit, so it is not trusted: a text holding any
// character other than the 64 of the alphabet and "=" decodes to no bytes at all.
QByteArray Base64DecodeText(const QByteArray& text);
