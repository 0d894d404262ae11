#pragma once

// The hash of an unlock PIN, shared by the application's PIN checks and the embedded backend, which gives
// the people of a test practice their PINs. Two forms, told apart by the stored text:
// - memory-hard (what the application stores): "scrypt$<log2 N>$<r>$<p>$" followed by 32 bytes of scrypt
//   over the UTF-8 bytes of the PIN with the UTF-8 bytes of the salt, URL-safe Base64 with padding. With
//   N = 2^17, r = 8, p = 1 each try costs 128 MiB and a good part of a second, so a stolen hash of a 4-digit
//   PIN takes about an hour of a processor core instead of seconds.
// - chained (what was stored before, and the test practices' known PINs): SHA-256 over the UTF-8 bytes of
//   salt + ":" + pin, then SHA-256 over each previous 32-byte digest, 12 000 digests in all, URL-safe Base64
//   with padding (44 characters).
// No failure cases: an empty salt or PIN is hashed like any other text.

#include <QString>

namespace pin_hash {

inline constexpr int kDigestCount = 12'000;
inline constexpr int kScryptLogN = 17;
inline constexpr int kScryptR = 8;
inline constexpr int kScryptP = 1;

// The chained form.
QString hash(const QString& pin, const QString& salt);
// The memory-hard form with the parameters above.
QString memoryHardHash(const QString& pin, const QString& salt);
// Whether `pin` with `salt` gives `stored`, in whichever form `stored` is. A memory-hard hash whose
// parameters lie outside what this program would ever store (a crafted row) never matches.
bool verify(const QString& stored, const QString& pin, const QString& salt);
// Whether `stored` is in the memory-hard form with the parameters above (otherwise the PIN's hash is
// replaced at its next successful check).
bool isCurrent(const QString& stored);

} // namespace pin_hash
