/*
 * Parses minisign key and signature text into fixed-size fields, then checks signatures in two
 * stages with libsodium's Ed25519. CheckSignatureEnvelope needs only the signature, the key and
 * the file name, so it can run before the file exists. VerifyPrehashed or VerifyLegacy then checks
 * the signature against the file's BLAKE2b-512 digest or its bytes, according to the form
 * ParseMinisignSignature read from the algorithm bytes. Decoding insists on exact lengths and on
 * the whole line being base64.
 */
#include "download/minisign.h"

#include <sodium.h>

#include <cstdlib>
#include <vector>

namespace tarnel::download {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kFileField = "file:";

void EnsureSodium() {
  // Picks the fastest implementations once; later calls return at once.
  if (sodium_init() < 0) std::abort();
}

// Base64 that decodes to exactly `size` bytes and is written the one way
// those bytes are written (padding and unused bits included).
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> DecodeExactly(std::string_view text) {
  std::array<std::uint8_t, N> bytes{};
  std::size_t length = 0;
  const char* end = nullptr;
  // The ignore set is null, so any character outside base64 stops decoding early and fails the end
  // check. Input that decodes to more than N bytes makes the call fail, because the output buffer
  // holds only N bytes.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size() || length != N) {
    return std::nullopt;
  }
  return bytes;
}

// The text's lines without their "\n" or "\r\n"; a final newline ends the
// last line rather than starting an empty one.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A "\r" just before "\n" is dropped, so "a\r\nb\n" gives "a" and "b"; an empty line between
    // two newlines is kept as an empty line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool Verify(const std::array<std::uint8_t, 64>& signature, const std::uint8_t* message, std::size_t size,
            const MinisignPublicKey& key) {
  EnsureSodium();
  // libsodium also refuses signatures and keys that are not canonical.
  return crypto_sign_verify_detached(signature.data(), message, size, key.key.data()) == 0;
}

}  // namespace

std::optional<MinisignPublicKey> ParseMinisignPublicKey(std::string_view text) {
  std::vector<std::string_view> lines = Lines(text);
  // A whole file: its comment line, then the key.
  if (lines.size() == 2 && lines[0].starts_with(kUntrustedPrefix)) lines.erase(lines.begin());
  if (lines.size() != 1) return std::nullopt;
  // The 42 bytes are the algorithm "Ed", an 8-byte key id and the 32-byte Ed25519 key.
  const auto bytes = DecodeExactly<42>(lines[0]);
  if (!bytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::nullopt;
  MinisignPublicKey key;
  std::copy(bytes->begin() + 2, bytes->begin() + 10, key.keyId.begin());
  std::copy(bytes->begin() + 10, bytes->end(), key.key.begin());
  return key;
}

std::optional<MinisignSignature> ParseMinisignSignature(std::string_view text) {
  // The length bound is checked before splitting, so oversized input is never scanned.
  if (text.size() > kMaxSignatureText) return std::nullopt;
  const std::vector<std::string_view> lines = Lines(text);
  // Exactly four lines are required, so an extra blank line at the end makes five and is refused.
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return std::nullopt;
  }
  // The 74 bytes are two algorithm bytes, an 8-byte key id and the 64-byte signature.
  const auto signature = DecodeExactly<74>(lines[1]);
  const auto global = DecodeExactly<64>(lines[3]);
  if (!signature || !global || (*signature)[0] != 'E') return std::nullopt;
  MinisignSignature parsed;
  switch ((*signature)[1]) {
    case 'D': parsed.form = SignedForm::kPrehashed; break;
    case 'd': parsed.form = SignedForm::kLegacy; break;
    default: return std::nullopt;
  }
  std::copy(signature->begin() + 2, signature->begin() + 10, parsed.keyId.begin());
  std::copy(signature->begin() + 10, signature->end(), parsed.signature.begin());
  // The global signature covers the text after this prefix, and CheckSignatureEnvelope verifies
  // against exactly that text.
  parsed.trustedComment = std::string(lines[2].substr(kTrustedPrefix.size()));
  parsed.globalSignature = *global;
  return parsed;
}

std::string_view VerdictText(SignatureVerdict verdict) {
  switch (verdict) {
    case SignatureVerdict::kValid: return "valid";
    case SignatureVerdict::kMalformed: return "no valid signature file";
    case SignatureVerdict::kOtherKey: return "signed with another key";
    case SignatureVerdict::kBadGlobalSignature: return "trusted comment or signature altered";
    case SignatureVerdict::kOtherFile: return "signature of another file";
    case SignatureVerdict::kTooLarge: return "legacy signature over a file too large to check";
    case SignatureVerdict::kBadSignature: return "file does not match its signature";
  }
  // Reached only for a value outside the enumerators.
  return "unknown";
}

SignatureVerdict CheckSignatureEnvelope(const MinisignSignature& signature, const MinisignPublicKey& key,
                                        std::string_view fileName, std::string_view decodedFileName) {
  // The key id is compared first, so a signature made with another key is reported as such rather
  // than as altered.
  if (signature.keyId != key.keyId) return SignatureVerdict::kOtherKey;
  // The message is the 64 signature bytes followed by the trusted comment's bytes.
  std::vector<std::uint8_t> message(signature.signature.begin(), signature.signature.end());
  message.insert(message.end(), signature.trustedComment.begin(), signature.trustedComment.end());
  if (!Verify(signature.globalSignature, message.data(), message.size(), key)) {
    return SignatureVerdict::kBadGlobalSignature;
  }
  // Tab-separated fields; every "file:" one must name this download.
  std::string_view rest = signature.trustedComment;
  // Example: "timestamp:1\tfile:app.zip" requires "app.zip". A comment without a "file:" field
  // passes, and if there are two "file:" fields, both must match.
  while (true) {
    const std::size_t tab = rest.find('\t');
    const std::string_view field = rest.substr(0, tab);
    if (field.starts_with(kFileField)) {
      const std::string_view name = field.substr(kFileField.size());
      if (name != fileName && name != decodedFileName) return SignatureVerdict::kOtherFile;
    }
    if (tab == std::string_view::npos) break;
    rest.remove_prefix(tab + 1);
  }
  return SignatureVerdict::kValid;
}

SignatureVerdict VerifyPrehashed(const MinisignSignature& signature, const MinisignPublicKey& key,
                                 const Blake2bDigest& digest) {
  // A signature of the other form is reported as not matching the file.
  if (signature.form != SignedForm::kPrehashed) return SignatureVerdict::kBadSignature;
  return Verify(signature.signature, digest.data(), digest.size(), key) ? SignatureVerdict::kValid
                                                                        : SignatureVerdict::kBadSignature;
}

SignatureVerdict VerifyLegacy(const MinisignSignature& signature, const MinisignPublicKey& key,
                              std::span<const std::uint8_t> file) {
  if (signature.form != SignedForm::kLegacy) return SignatureVerdict::kBadSignature;
  // The size is checked before the file's bytes are handed to libsodium.
  if (file.size() > kMaxLegacySignedSize) return SignatureVerdict::kTooLarge;
  return Verify(signature.signature, file.data(), file.size(), key) ? SignatureVerdict::kValid
                                                                    : SignatureVerdict::kBadSignature;
}

}  // namespace tarnel::download
