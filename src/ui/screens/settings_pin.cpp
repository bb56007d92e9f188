/*
 * Keeps the settings PIN as a PBKDF2-SHA256 hash in the text form "scheme$iterations$salt$hash"
 * and checks typed PINs against it. hashPin draws a fresh salt and derives the key with the fixed
 * iteration count. pinMatches and isPinHash both go through parseHash, which accepts only a
 * well-formed record with a bounded count, so any stored value it rejects is treated as a PIN
 * written by hand.
 */
#include "ui/screens/settings_pin.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>
#include <optional>

namespace printchannel {

namespace {

constexpr int pinIterations = 100000;
// parseHash rejects any count outside 1 to 10,000,000, which bounds the work a single check can
// cost.
constexpr int maxIterations = 10000000;  // a hand-edited value may not stall the screen for long
constexpr int saltBytes = 16;
constexpr int hashBytes = 32;
const QString scheme = QStringLiteral("pbkdf2-sha256");

QByteArray derive(const QString& pin, const QByteArray& salt, int iterations) {
    // The PIN enters the derivation as UTF-8, and the key is always hashBytes (32) long, the same
    // length parseHash demands of a stored hash.
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, pin.toUtf8(), salt,
                                              iterations, hashBytes);
}

// Compares without stopping at the first difference, so the time says nothing of the hash.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    // Each byte pair is XORed and ORed into one accumulator, so difference stays zero only when
    // every byte matches.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

struct ParsedHash {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

std::optional<ParsedHash> parseHash(const QString& stored) {
    // There must be exactly four parts and the first must be the scheme name, so a stray '$'
    // anywhere fails the parse.
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != scheme)
        return std::nullopt;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > maxIterations)
        return std::nullopt;
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    const auto hash = QByteArray::fromBase64Encoding(parts[3].toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    // An empty salt, or a hash that does not decode to 32 bytes, means the text is no record that
    // hashPin could have made.
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.size() != hashBytes)
        return std::nullopt;
    return ParsedHash{iterations, salt.decoded, hash.decoded};
}

}  // namespace

QString hashPin(const QString& pin) {
    QByteArray salt(saltBytes, Qt::Uninitialized);
    // fillRange writes whole 32-bit words: 16 bytes / 4 = 4 words fill the salt exactly.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()),
                                          saltBytes / sizeof(quint32));
    return QStringLiteral("%1$%2$%3$%4")
        .arg(scheme)
        .arg(pinIterations)
        .arg(QString::fromLatin1(salt.toBase64()),
             QString::fromLatin1(derive(pin, salt, pinIterations).toBase64()));
}

bool isPinHash(const QString& stored) {
    return parseHash(stored).has_value();
}

bool pinMatches(const QString& pin, const QString& stored) {
    const std::optional<ParsedHash> parsed = parseHash(stored);
    // When the value is not a hash, the raw bytes are compared, so an empty stored value would
    // match an empty PIN; SettingsScreenState::unlock checks hasPin first.
    if (!parsed)
        return sameBytes(pin.toUtf8(), stored.toUtf8());
    // With the stored salt and count, the right PIN derives exactly the 32 stored bytes.
    return sameBytes(derive(pin, parsed->salt, parsed->iterations), parsed->hash);
}

}  // namespace printchannel
