#pragma once
// The signature a download must carry when the build has a key: read from
// the text the page gave or fetched beside the file, checked as far as it
// can be before the transfer, and checked against the finished file.
// Download worker only.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "download/failure_reason.h"
#include "download/hashing_writer.h"
#include "download/minisign.h"
#include "download/part_file.h"
#include "download/transfer_attempt.h"

namespace tarnel::download {

struct SignatureOutcome {
  std::optional<MinisignSignature> signature;  // one whose key, trusted comment and file name hold
  FailureReason reason = FailureReason::kSignature;
  long httpStatus = 0;  // with FailureReason::kHttp
};

// Waits before retry number `retry` of the fetch; false when cancelled.
using RetryWait = std::function<bool(int retry, std::optional<std::chrono::seconds> retryAfter)>;

// The download's signature: `given` (the page's text) when there is one,
// else "<download URL path>.minisig" (query kept) fetched under the
// download's transport rules and retries, at most kMaxSignatureText bytes.
// A signature that is missing, too long, malformed, by another key, altered
// or of another file fails with FailureReason::kSignature; a fetch that
// fails on the network or at a busy server fails as a download would.
SignatureOutcome ObtainSignature(const MinisignPublicKey& key, const std::optional<std::string>& given,
                                 const AttemptInput& download, const AttemptHooks& hooks, int maxRetries,
                                 const RetryWait& wait);

// Whether the finished file (`file`, with the digests computed while it was
// written) is what `signature` signs.
SignatureVerdict VerifyFinishedFile(const MinisignSignature& signature, const MinisignPublicKey& key,
                                    const FileDigests& digests, PartFile& file);

}  // namespace tarnel::download
