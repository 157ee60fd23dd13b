/*
 * Gets the minisign signature a download must carry and later checks it against the finished file.
 * ObtainSignature takes the page's text, or fetches the URL's ".minisig" neighbour through
 * RunAttempt into an in-memory sink with the download's retries. It parses the text and checks the
 * envelope against the key and the URL's last path segment before any file bytes are fetched.
 * VerifyFinishedFile then checks the completed file, using the BLAKE2b digest for the prehashed
 * form or the whole file read into memory for the legacy form. Every refusal prints its verdict
 * text to stderr.
 */
#include "download/download_signature.h"

#include <cstdio>
#include <vector>

#include "net/web_address.h"

namespace tarnel::download {
namespace {

constexpr char kSignatureSuffix[] = ".minisig";

// The signature file's text, in memory; refuses to grow past the size any
// signature file has, so a server cannot make the job hold more.
class SignatureText final : public AttemptSink {
 public:
  std::uint64_t Size() const override { return text_.size(); }
  FileError Append(const char* data, std::size_t size) override {
    // Fetch reads tooLong_ after the attempt, so an oversized answer is reported as a malformed
    // signature rather than by the attempt's own failure reason.
    if (text_.size() + size > kMaxSignatureText) {
      tooLong_ = true;
      return FileError::kOther;
    }
    text_.append(data, size);
    return FileError::kNone;
  }
  FileError Flush() override { return FileError::kNone; }
  // Clearing means the text holds only the bytes of the answer being written.
  FileError Truncate() override {
    text_.clear();
    return FileError::kNone;
  }
  const std::string& Text() const { return text_; }
  bool TooLong() const { return tooLong_; }

 private:
  std::string text_;
  bool tooLong_ = false;
};

// The default outcome has no signature, reason kSignature and status 0, so every refusal fails the
// job as a signature failure.
SignatureOutcome Refused(SignatureVerdict verdict) {
  std::fprintf(stderr, "tarnel: download refused: %.*s\n", static_cast<int>(VerdictText(verdict).size()),
               VerdictText(verdict).data());
  return SignatureOutcome{};
}

// Fetches the text; nothing, with `failure` set, when there is none.
std::optional<std::string> Fetch(const AttemptInput& download, const AttemptHooks& hooks, int maxRetries,
                                 const RetryWait& wait, SignatureOutcome& failure) {
  const auto address = net::WebAddress::Parse(download.url);
  const auto signatureAddress = address ? address->WithPathSuffix(kSignatureSuffix) : std::nullopt;
  if (!signatureAddress) {
    failure = Refused(SignatureVerdict::kMalformed);
    return std::nullopt;
  }
  AttemptInput input = download;
  input.url = signatureAddress->Text();
  // The fetch is sent without the download's part path or validators.
  input.partPath.clear();
  input.validators = {};
  AttemptHooks quiet = hooks;
  quiet.progress = nullptr;  // the page's progress is the file's
  quiet.answer = nullptr;

  SignatureText sink;
  for (int retries = 0;;) {
    const AttemptOutput out = RunAttempt(input, sink, quiet);
    if (out.complete) return sink.Text();
    // Both the attempt's flag and the hook are checked, so a cancel that came between attempts
    // still ends the fetch.
    if (out.result.cancelled || (hooks.cancelled && hooks.cancelled())) {
      failure = SignatureOutcome{std::nullopt, FailureReason::kCancelled, 0};
      return std::nullopt;
    }
    const RetryDecision decision = ClassifyAttempt(out.result);
    // No signature where it must be (a 404, a page instead of a file, more
    // than a signature's size) is a missing signature; a refused address or
    // a network that fails stays what it is.
    if (sink.TooLong() ||
        (!decision.retry && (decision.reason == FailureReason::kHttp || decision.reason == FailureReason::kFile))) {
      failure = Refused(SignatureVerdict::kMalformed);
      return std::nullopt;
    }
    // With maxRetries 3, the fourth failed attempt raises retries to 4 and ends the fetch, so
    // there is one try and three retries.
    if (!decision.retry || ++retries > maxRetries) {
      failure = SignatureOutcome{std::nullopt, decision.reason,
                                 decision.reason == FailureReason::kHttp ? out.result.httpStatus : 0};
      return std::nullopt;
    }
    if (!wait(retries, out.retryAfter)) {
      failure = SignatureOutcome{std::nullopt, FailureReason::kCancelled, 0};
      return std::nullopt;
    }
  }
}

}  // namespace

SignatureOutcome ObtainSignature(const MinisignPublicKey& key, const std::optional<std::string>& given,
                                 const AttemptInput& download, const AttemptHooks& hooks, int maxRetries,
                                 const RetryWait& wait) {
  SignatureOutcome failure;
  // Given text skips the fetch, and `failure` is filled only by Fetch.
  const std::optional<std::string> text = given ? given : Fetch(download, hooks, maxRetries, wait, failure);
  if (!text) return failure;
  const std::optional<MinisignSignature> signature = ParseMinisignSignature(*text);
  if (!signature) return Refused(SignatureVerdict::kMalformed);
  const auto address = net::WebAddress::Parse(download.url);
  if (!address) return Refused(SignatureVerdict::kMalformed);
  const SignatureVerdict verdict =
      CheckSignatureEnvelope(*signature, key, address->LastPathSegment(), address->DecodedLastPathSegment());
  if (verdict != SignatureVerdict::kValid) return Refused(verdict);
  // The reason is irrelevant here, because callers test for the signature first.
  return SignatureOutcome{signature, FailureReason::kSignature, 0};
}

SignatureVerdict VerifyFinishedFile(const MinisignSignature& signature, const MinisignPublicKey& key,
                                    const FileDigests& digests, PartFile& file) {
  // The verdict stays kBadSignature for a prehashed signature without a BLAKE2b digest, and for a
  // legacy read that fails.
  SignatureVerdict verdict = SignatureVerdict::kBadSignature;
  if (signature.form == SignedForm::kPrehashed) {
    if (digests.blake2b) verdict = VerifyPrehashed(signature, key, *digests.blake2b);
  } else if (file.Size() > kMaxLegacySignedSize) {
    verdict = SignatureVerdict::kTooLarge;
  } else {
    // The legacy form signs the bytes themselves: they are checked in one piece.
    std::vector<std::uint8_t> bytes;
    bytes.reserve(file.Size());
    const FileError error = file.ReadAll([&](const char* data, std::size_t size) {
      bytes.insert(bytes.end(), reinterpret_cast<const std::uint8_t*>(data),
                   reinterpret_cast<const std::uint8_t*>(data) + size);
    });
    if (error == FileError::kNone) verdict = VerifyLegacy(signature, key, bytes);
  }
  if (verdict != SignatureVerdict::kValid) {
    std::fprintf(stderr, "tarnel: download refused: %.*s\n", static_cast<int>(VerdictText(verdict).size()),
                 VerdictText(verdict).data());
  }
  return verdict;
}

}  // namespace tarnel::download
