#pragma once
// minisign's public keys and signatures: reading them, and checking a
// signature against a key, a file name and the file, with libsodium's
// Ed25519 and BLAKE2b. Pure functions; safe on any thread.
//
// A signature file is four lines: an untrusted comment, the signature
// (algorithm, key id, 64 bytes), the trusted comment, and the global
// signature over the signature's 64 bytes followed by the trusted comment.
// "ED" signs BLAKE2b-512 of the file (minisign's default), "Ed" the file
// itself (its legacy form).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "download/blake2b.h"

namespace tarnel::download {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  MinisignKeyId keyId{};
  std::array<std::uint8_t, 32> key{};
};

// The base64 line of a public key file, or the whole file (comment line
// included); nothing for anything else.
std::optional<MinisignPublicKey> ParseMinisignPublicKey(std::string_view text);

enum class SignedForm {
  kPrehashed,  // "ED": over BLAKE2b-512 of the file
  kLegacy,     // "Ed": over the file's bytes
};

struct MinisignSignature {
  SignedForm form = SignedForm::kPrehashed;
  MinisignKeyId keyId{};
  std::array<std::uint8_t, 64> signature{};
  std::string trustedComment;  // without its "trusted comment: " prefix
  std::array<std::uint8_t, 64> globalSignature{};
};

// A signature file is a few hundred bytes; anything longer is not one.
inline constexpr std::size_t kMaxSignatureText = 4096;
// The legacy form signs the file itself, which must then be checked in one
// piece in memory: larger files must be signed prehashed.
inline constexpr std::uint64_t kMaxLegacySignedSize = std::uint64_t{512} << 20;

// The text of a .minisig file; nothing when it is not one (too long, lines
// missing or out of order, base64 that is not canonical, an unknown
// algorithm, wrong lengths).
std::optional<MinisignSignature> ParseMinisignSignature(std::string_view text);

enum class SignatureVerdict {
  kValid,
  kMalformed,           // no signature file, or not one
  kOtherKey,            // made with another key than this build's
  kBadGlobalSignature,  // the trusted comment or signature was changed
  kOtherFile,           // the trusted comment names another file
  kTooLarge,            // a legacy signature over a file above kMaxLegacySignedSize
  kBadSignature,        // not a signature of this file
};

// For log lines.
std::string_view VerdictText(SignatureVerdict verdict);

// Everything that can be known before the file is there: the key id, the
// global signature, and a "file:" field of the trusted comment, which must
// name `fileName` (the file's name from its URL) or its percent-decoded form.
SignatureVerdict CheckSignatureEnvelope(const MinisignSignature& signature, const MinisignPublicKey& key,
                                        std::string_view fileName, std::string_view decodedFileName);

// The signature over the file, prehashed: given BLAKE2b-512 of the file.
SignatureVerdict VerifyPrehashed(const MinisignSignature& signature, const MinisignPublicKey& key,
                                 const Blake2bDigest& digest);
// The signature over the file, legacy: given the file's bytes.
SignatureVerdict VerifyLegacy(const MinisignSignature& signature, const MinisignPublicKey& key,
                              std::span<const std::uint8_t> file);

}  // namespace tarnel::download
