#pragma once

// The hash of an unlock PIN, shared by the application's PIN checks and the embedded backend, which gives
// the people of a test practice their PINs: SHA-256 over the UTF-8 bytes of salt + ":" + pin, then
// SHA-256 over each previous 32-byte digest, 12 000 digests in all, written as URL-safe Base64 with
// padding (44 characters). No failure cases: an empty salt or PIN is hashed like any other text.

#include <QString>

namespace pin_hash {

inline constexpr int kDigestCount = 12'000;

QString hash(const QString& pin, const QString& salt);

} // namespace pin_hash
