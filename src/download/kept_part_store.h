#pragma once
// Parts that outlive the program: when the window closes during a download,
// the part file stays where it is and what resuming it needs (the URL the
// page gave, the target, the part's identity, the first answer's validators,
// the digest the page expected) is recorded in a private folder of the
// build's data, one small file per download. The next "dnld" of the same URL
// to the same target, in a later run, continues from there under the resume
// rules that exist; records older than a week, or beyond a bound on the kept
// bytes, go at start together with their parts.
//
// UI thread. The folder is made 0700 on first use; an empty folder keeps
// nothing across runs (every call does nothing).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "download/download_job.h"

namespace tarnel::download {

struct KeptPartRecord {
  KeptPart part;
  std::optional<Sha256Digest> expectedSha256;  // what the page asked for then
  std::int64_t savedAt = 0;                    // seconds since the epoch
};

class KeptPartStore {
 public:
  static constexpr std::chrono::hours kMaxAge{24 * 7};
  static constexpr std::uint64_t kMaxTotalBytes = std::uint64_t{8} << 30;

  KeptPartStore() = default;
  explicit KeptPartStore(std::string folder) : folder_(std::move(folder)) {}

  bool Enabled() const { return !folder_.empty(); }
  // Records the part (replacing any record of the same URL and target).
  // False when it could not be recorded: the caller removes the part then.
  bool Save(const KeptPartRecord& record) const;
  // The record of this URL and target, taken out of the store. Nothing when
  // there is none, or when what it names cannot be a part of that target.
  std::optional<KeptPartRecord> Take(const std::string& url, const std::string& target) const;
  // Removes records (and their parts) older than kMaxAge at `now`, and the
  // oldest ones beyond kMaxTotalBytes of kept parts.
  void Prune(std::int64_t now) const;

 private:
  std::string RecordPath(const std::string& url, const std::string& target) const;
  std::string folder_;
};

// The text of a record, and a record from its text (nothing when the text
// is not one, or names a part that is not "<target>[.<n>].part").
std::string RecordText(const KeptPartRecord& record);
std::optional<KeptPartRecord> ParseRecord(const std::string& text);

}  // namespace tarnel::download
