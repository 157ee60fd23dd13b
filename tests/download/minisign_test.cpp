// minisign keys and signatures made by the real minisign tool: what is
// accepted, and each way a signature can be wrong.
#include "download/minisign.h"

#include <gtest/gtest.h>

#include "download/blake2b.h"
#include "signature_fixtures.h"

namespace tarnel::download {
namespace {

using namespace signaturetest;

// Hashes the whole string in one Update call; the test below compares this one-piece result with a
// hash fed in pieces, and the signature checks use it as the digest for the prehashed form.
Blake2bDigest Blake2bOf(const std::string& data) {
  Blake2b hash;
  hash.Update(data.data(), data.size());
  return hash.Final();
}

// Views the string's bytes as unsigned without copying, because VerifyLegacy takes the file's
// contents rather than a digest.
std::span<const std::uint8_t> Bytes(const std::string& data) {
  return {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
}

// Checks in three steps: parse, then the envelope (key id, global signature, file name), then the
// Ed25519 check of the form the signature declares. A parse failure becomes kMalformed, and an
// envelope verdict other than kValid is returned before the file is hashed. The same name is
// passed twice, so the encoded and decoded name cases are left to the direct envelope calls
// further down.
SignatureVerdict CheckAll(const std::string& signatureText, const std::string& file, const std::string& name,
                          const MinisignPublicKey& key = Key()) {
  const auto signature = ParseMinisignSignature(signatureText);
  if (!signature) return SignatureVerdict::kMalformed;
  const SignatureVerdict envelope = CheckSignatureEnvelope(*signature, key, name, name);
  if (envelope != SignatureVerdict::kValid) return envelope;
  return signature->form == SignedForm::kPrehashed ? VerifyPrehashed(*signature, key, Blake2bOf(file))
                                                   : VerifyLegacy(*signature, key, Bytes(file));
}

TEST(Blake2b, MatchesTheReferenceDigestInOnePieceOrMany) {
  // RFC 7693, appendix A: BLAKE2b-512("abc").
  const Blake2bDigest abc = Blake2bOf("abc");
  EXPECT_EQ(abc[0], 0xBA);
  EXPECT_EQ(abc[1], 0x80);
  EXPECT_EQ(abc[62], 0x99);
  EXPECT_EQ(abc[63], 0x23);
  const std::string file = Fixture("setup.exe");
  Blake2b pieces;
  // The stride 65537 leaves 1 byte over a multiple of 128. Each piece therefore ends one byte
  // further past a 128-byte BLAKE2b block border than the one before, and the last piece is short,
  // so Update must carry partial blocks across calls.
  for (std::size_t at = 0; at < file.size(); at += 65537)
    pieces.Update(file.data() + at, std::min<std::size_t>(65537, file.size() - at));
  EXPECT_EQ(pieces.Final(), Blake2bOf(file));
}

TEST(MinisignKey, TheKeyLineOrTheWholeFileAndNothingElse) {
  const std::string file = Fixture("key.pub");
  const auto whole = ParseMinisignPublicKey(file);
  // Index 1 is the key's base64 line. Index 0 is the comment line, which is refused on its own in
  // the list below.
  const auto line = ParseMinisignPublicKey(SplitLines(file)[1]);
  ASSERT_TRUE(whole && line);
  EXPECT_EQ(whole->keyId, line->keyId);
  EXPECT_EQ(whole->key, line->key);
  EXPECT_NE(Key("other.pub").keyId, whole->keyId);
  const std::string base64 = SplitLines(file)[1];
  // "AAAA" is a whole base64 group decoding to 3 more bytes, so the text stays valid base64 and
  // only the length check can refuse it. The leading "x" shifts every group instead.
  for (const std::string& bad : {std::string(), base64.substr(0, 40), base64 + "AAAA", "x" + base64,
                                 "comment\n" + base64, Fixture("setup.exe.minisig"), SplitLines(file)[0]}) {
    EXPECT_FALSE(ParseMinisignPublicKey(bad)) << bad;
  }
  // Not a minisign key: the algorithm bytes must read "Ed".
  std::vector<unsigned char> bytes = FromBase64(base64);
  // Changing only the second algorithm byte keeps the length and the base64 valid, so only the
  // algorithm check can refuse it.
  bytes[1] = 'D';
  EXPECT_FALSE(ParseMinisignPublicKey(ToBase64(bytes)));
}

TEST(MinisignSignature, BothFormsOfTheToolVerifyAndAnyChangedByteOfTheFileFails) {
  const std::string file = Fixture("setup.exe");
  EXPECT_EQ(CheckAll(Fixture("setup.exe.minisig"), file, "setup.exe"), SignatureVerdict::kValid);
  EXPECT_EQ(CheckAll(Fixture("setup.exe.legacy.minisig"), file, "setup.exe"), SignatureVerdict::kValid);
  // Windows line ends are the same file.
  std::string crlf;
  // The lines are rebuilt with "\r\n" after each, so the parser must accept CRLF line ends as well
  // as "\n".
  for (const std::string& line : SplitLines(Fixture("setup.exe.minisig"))) crlf += line + "\r\n";
  EXPECT_EQ(CheckAll(crlf, file, "setup.exe"), SignatureVerdict::kValid);

  // The lowest bit is flipped at the first, middle and last byte, and both signature forms must
  // fail at each place.
  for (const std::size_t at : {std::size_t{0}, file.size() / 2, file.size() - 1}) {
    std::string corrupted = file;
    corrupted[at] = static_cast<char>(corrupted[at] ^ 0x01);
    EXPECT_EQ(CheckAll(Fixture("setup.exe.minisig"), corrupted, "setup.exe"), SignatureVerdict::kBadSignature);
    EXPECT_EQ(CheckAll(Fixture("setup.exe.legacy.minisig"), corrupted, "setup.exe"), SignatureVerdict::kBadSignature);
  }
  // An appended byte and a dropped first byte also change the file's length.
  EXPECT_EQ(CheckAll(Fixture("setup.exe.minisig"), file + "x", "setup.exe"), SignatureVerdict::kBadSignature);
  EXPECT_EQ(CheckAll(Fixture("setup.exe.minisig"), file.substr(1), "setup.exe"), SignatureVerdict::kBadSignature);
}

TEST(MinisignSignature, AnotherKeyOrAChangedKeyIdIsRefused) {
  const std::string file = Fixture("setup.exe");
  EXPECT_EQ(CheckAll(Fixture("setup.exe.other.minisig"), file, "setup.exe"), SignatureVerdict::kOtherKey);
  EXPECT_EQ(CheckAll(Fixture("setup.exe.minisig"), file, "setup.exe", Key("other.pub")), SignatureVerdict::kOtherKey);
  // The other key's signature claiming this key's id: its Ed25519 fails.
  std::vector<std::string> lines = SplitLines(Fixture("setup.exe.other.minisig"));
  std::vector<unsigned char> bytes = FromBase64(lines[1]);
  const MinisignPublicKey key = Key();
  // The key id is the 8 bytes after the 2 algorithm bytes. With it overwritten, the id check
  // passes, and it is the global signature inside the envelope that refuses, before the file is
  // looked at.
  std::copy(key.keyId.begin(), key.keyId.end(), bytes.begin() + 2);
  lines[1] = ToBase64(bytes);
  EXPECT_EQ(CheckAll(Joined(lines), file, "setup.exe"), SignatureVerdict::kBadGlobalSignature);
  // This key's signature with another id.
  lines = SplitLines(Fixture("setup.exe.minisig"));
  bytes = FromBase64(lines[1]);
  // One flipped bit gives an id that matches no key, so the envelope answers kOtherKey before
  // checking any signature.
  bytes[2] ^= 0x01;
  lines[1] = ToBase64(bytes);
  EXPECT_EQ(CheckAll(Joined(lines), file, "setup.exe"), SignatureVerdict::kOtherKey);
}

TEST(MinisignSignature, TheTrustedCommentIsSignedAndNamesTheFile) {
  const std::string file = Fixture("setup.exe");
  // Another signature's trusted comment in place of this one's.
  std::vector<std::string> lines = SplitLines(Fixture("setup.exe.minisig"));
  // Index 2 is the trusted comment. The global signature on index 3 no longer covers the text
  // beside it.
  lines[2] = SplitLines(Fixture("setup.exe.comment.minisig"))[2];
  EXPECT_EQ(CheckAll(Joined(lines), file, "setup.exe"), SignatureVerdict::kBadGlobalSignature);
  lines = SplitLines(Fixture("setup.exe.minisig"));
  // An added file: field changes the signed text, so the global signature fails before any name
  // check could apply.
  lines[2] += "\tfile:other.exe";
  EXPECT_EQ(CheckAll(Joined(lines), file, "setup.exe"), SignatureVerdict::kBadGlobalSignature);
  // The untrusted comment is not signed.
  lines = SplitLines(Fixture("setup.exe.minisig"));
  lines[0] = "untrusted comment: anything";
  EXPECT_EQ(CheckAll(Joined(lines), file, "setup.exe"), SignatureVerdict::kValid);

  // Another installer's valid signature served for this one.
  const auto another = ParseMinisignSignature(Fixture("another.exe.minisig"));
  ASSERT_TRUE(another);
  EXPECT_EQ(CheckSignatureEnvelope(*another, Key(), "setup.exe", "setup.exe"), SignatureVerdict::kOtherFile);
  EXPECT_EQ(CheckSignatureEnvelope(*another, Key(), "another.exe", "another.exe"), SignatureVerdict::kValid);
  // The name as the URL writes it, or decoded.
  EXPECT_EQ(CheckSignatureEnvelope(*another, Key(), "another%2Eexe", "another.exe"), SignatureVerdict::kValid);
  // Without a file: field, any name.
  const auto comment = ParseMinisignSignature(Fixture("setup.exe.comment.minisig"));
  ASSERT_TRUE(comment);
  EXPECT_EQ(comment->trustedComment, "release 1.2");
  EXPECT_EQ(CheckSignatureEnvelope(*comment, Key(), "renamed.exe", "renamed.exe"), SignatureVerdict::kValid);
}

TEST(MinisignSignature, TruncatedOversizedOrNonCanonicalTextIsRefused) {
  const std::string text = Fixture("setup.exe.minisig");
  // Every cut but the one of the final line end.
  for (std::size_t size = 0; size + 1 < text.size(); ++size) {
    EXPECT_FALSE(ParseMinisignSignature(text.substr(0, size))) << size;
  }
  EXPECT_TRUE(ParseMinisignSignature(text.substr(0, text.size() - 1)));
  EXPECT_FALSE(ParseMinisignSignature(text + "more\n"));
  // Trailing newlines alone, kMaxSignatureText of them, must push the text over the size bound.
  EXPECT_FALSE(ParseMinisignSignature(text + std::string(kMaxSignatureText, '\n')));

  // Base64 written another way than the bytes' own (a set unused bit).
  std::vector<std::string> lines = SplitLines(text);
  std::string global = lines[3];
  // Two pad characters mean the last group encodes one byte: 8 bits spread over the 12 bits of two
  // characters. Index size-3 is the second of those characters, and flipping the low bit of its
  // alphabet index sets one of its 4 unused bits. The decoded bytes stay the same, so only a
  // strict decoder refuses the text.
  ASSERT_EQ(global.substr(global.size() - 2), "==");
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  global[global.size() - 3] = alphabet[alphabet.find(global[global.size() - 3]) ^ 0x01];
  lines[3] = global;
  EXPECT_FALSE(ParseMinisignSignature(Joined(lines)));

  // The same signature with S + L (the group order) in place of S verifies
  // mathematically; it is not canonical and must be refused.
  lines = SplitLines(text);
  // In the decoded line, S starts at offset 42: 2 algorithm bytes, 8 key id bytes, then the 32
  // bytes of R. The loop adds L to it byte by byte, least significant byte first.
  std::vector<unsigned char> bytes = FromBase64(lines[1]);
  static constexpr unsigned char kOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                               0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                               0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  unsigned carry = 0;
  for (int i = 0; i < 32; ++i) {
    const unsigned sum = bytes[10 + 32 + i] + kOrder[i] + carry;
    bytes[10 + 32 + i] = static_cast<unsigned char>(sum);
    carry = sum >> 8;
  }
  ASSERT_EQ(carry, 0u);  // S < L < 2^253, so S + L still fits
  lines[1] = ToBase64(bytes);
  const auto nonCanonical = ParseMinisignSignature(Joined(lines));
  // The parser accepts the changed S, so the refusal must come from VerifyPrehashed itself.
  ASSERT_TRUE(nonCanonical);
  EXPECT_EQ(VerifyPrehashed(*nonCanonical, Key(), Blake2bOf(Fixture("setup.exe"))), SignatureVerdict::kBadSignature);
}

TEST(MinisignSignature, AFormIsCheckedOnlyAsItself) {
  const std::string file = Fixture("setup.exe");
  const auto prehashed = ParseMinisignSignature(Fixture("setup.exe.minisig"));
  const auto legacy = ParseMinisignSignature(Fixture("setup.exe.legacy.minisig"));
  ASSERT_TRUE(prehashed && legacy);
  // Each form passed to the other form's function must fail, so the declared form cannot be
  // switched silently.
  EXPECT_EQ(VerifyLegacy(*prehashed, Key(), Bytes(file)), SignatureVerdict::kBadSignature);
  EXPECT_EQ(VerifyPrehashed(*legacy, Key(), Blake2bOf(file)), SignatureVerdict::kBadSignature);
  // "ED" over the digest is not "Ed" over the digest's bytes.
  const Blake2bDigest digest = Blake2bOf(file);
  EXPECT_EQ(VerifyLegacy(*legacy, Key(), digest), SignatureVerdict::kBadSignature);
}

}  // namespace
}  // namespace tarnel::download
