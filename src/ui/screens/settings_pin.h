#pragma once

#include <QString>

namespace printchannel {

// The PIN that guards the settings screen is kept only as a salted, slow hash:
// "pbkdf2-sha256$ITERATIONS$SALT$HASH" (salt and hash in base64). Anyone who reads the settings
// file learns neither the PIN nor a value that opens the screen.
QString hashPin(const QString& pin);

// Whether `stored` is a hash that hashPin made (rather than a PIN written by hand).
bool isPinHash(const QString& stored);

// Whether `pin` is the PIN of `stored`. A stored value that is not a hash is compared as it
// stands: a PIN written into the file by hand opens the screen until it is kept hashed.
bool pinMatches(const QString& pin, const QString& stored);

}  // namespace printchannel
