#pragma once
// One attempt of the download job: a single libcurl transfer into the part
// file, continuing after what the file already holds when the first answer
// gave a validator. Runs on the download worker.
//
// The web layer sets up each transfer; redirects are walked here one hop at a
// time, so that each address is held to the transport rules before it is
// asked, and a redirect's own body never reaches the part file.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "download/attempt_sink.h"
#include "download/resume_rules.h"
#include "download/retry_policy.h"
#include "download/sha256.h"
#include "net/transfer_settings.h"

namespace tarnel::download {

struct AttemptInput {
  std::string url;
  std::string partPath;  // for the free space of its folder; empty for a body kept in memory
  const net::TransferSettings* settings = nullptr;
  Validators validators;          // of the first answer; empty before it
  bool plainHttpAllowed = false;  // the SHA-256 protects the file whatever the path
};

struct AttemptOutput {
  AttemptResult result;
  bool complete = false;         // the whole file is in the part file
  bool discardPart = false;      // 416, or a range that does not fit: start from zero
  Validators validators;         // of this answer, when it carried the whole file
  bool wholeFileAnswer = false;  // this answer was a 200
  std::optional<Sha256Digest> reprDigest;
  std::optional<std::chrono::seconds> retryAfter;
};

// Called from inside the transfer; `register` hands the attempt's multi
// handle to the job (null when it goes), so Cancel() can wake it.
struct AttemptHooks {
  std::function<bool()> cancelled;
  std::function<void(void* multi)> registerMulti;
  // Whole-file counters: bytes in the file so far, bytes in all (0 unknown).
  std::function<void(std::uint64_t now, std::uint64_t total)> progress;
  // The validators of an answer that carries the whole file, before its body.
  std::function<void(const Validators&)> answer;
};

AttemptOutput RunAttempt(const AttemptInput& input, AttemptSink& writer, const AttemptHooks& hooks);

}  // namespace tarnel::download
