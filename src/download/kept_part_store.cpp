/*
 * Keeps one JSON record per URL and target in folder_, naming each file by the SHA-256 of the two.
 * Records are validated on read so that a record can only name a part of its own target. Save
 * writes a temporary file and renames it into place. Take deletes the record file it reads,
 * whatever that file contains. Prune deletes expired or unreadable records and the oldest ones
 * beyond the byte bound, removing a record's part only while it is still the file the record
 * identified.
 */
#include "download/kept_part_store.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/user_files.h"

namespace tarnel::download {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr char kRecordSuffix[] = ".part.json";

// "<target>.part" or "<target>.<n>.part": the names the job gives its parts.
bool IsPartOf(const std::string& part, const std::string& target) {
  // The part's name must begin with the target and be longer than it.
  if (part.size() <= target.size() || part.compare(0, target.size(), target) != 0) return false;
  const std::string rest = part.substr(target.size());
  if (rest == ".part") return true;
  // The shortest numbered form, ".1.part", is seven characters. For example, target "a.zip" and
  // part "a.zip.12.part" leave rest ".12.part" and number "12"; numbers have one to three digits.
  if (rest.size() < 7 || rest.front() != '.' || rest.substr(rest.size() - 5) != ".part") return false;
  const std::string number = rest.substr(1, rest.size() - 6);
  return !number.empty() && number.size() <= 3 && std::all_of(number.begin(), number.end(), ::isdigit);
}

// Paths are UTF-8 text; on Windows a narrow path would be read in the
// system's code page.
fs::path PathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string TextOf(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<fs::path> RecordFiles(const std::string& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  // Iteration stops quietly at the first error, returning the files found so far.
  for (fs::directory_iterator it(PathOf(folder), error), end; !error && it != end; it.increment(error)) {
    const std::string name = TextOf(it->path().filename());
    // sizeof counts the terminating null, so a name needs at least two characters before the
    // suffix; a leftover ".part.json.new" does not end with the suffix and is skipped.
    if (name.size() > sizeof kRecordSuffix && name.ends_with(kRecordSuffix)) files.push_back(it->path());
  }
  return files;
}

void Forget(const fs::path& recordFile, const std::optional<KeptPartRecord>& record) {
  // The part is removed only while it is still the file the record identified; the record file is
  // removed in any case.
  if (record) RemoveIfSame(record->part.partPath, record->part.identity);
  std::error_code ignored;
  fs::remove(recordFile, ignored);
}

}  // namespace

std::string RecordText(const KeptPartRecord& record) {
  const KeptPart& part = record.part;
  json text{{"url", part.url},
            {"target", part.target},
            {"part", part.partPath},
            {"device", part.identity.device},
            {"inode", part.identity.inode},
            {"size", part.identity.size},
            {"modified_ns", part.identity.modifiedNs},
            {"etag", part.validators.etag},
            {"last_modified", part.validators.lastModified},
            {"checkpoint", part.checkpoint},
            {"saved_at", record.savedAt}};
  // The key is always written, as null when no digest was expected, because ParseRecord requires
  // it to be present.
  text["sha256"] = record.expectedSha256 ? json(Sha256Hex(*record.expectedSha256)) : json(nullptr);
  return text.dump();
}

std::optional<KeptPartRecord> ParseRecord(const std::string& text) {
  // Parsing without exceptions yields a discarded value for bad text, which fails the object
  // check.
  const json parsed = json::parse(text, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  try {
    KeptPartRecord record;
    KeptPart& part = record.part;
    part.url = parsed.at("url").get<std::string>();
    part.target = parsed.at("target").get<std::string>();
    part.partPath = parsed.at("part").get<std::string>();
    part.identity.device = parsed.at("device").get<std::uint64_t>();
    part.identity.inode = parsed.at("inode").get<std::uint64_t>();
    part.identity.size = parsed.at("size").get<std::uint64_t>();
    part.identity.modifiedNs = parsed.at("modified_ns").get<std::int64_t>();
    part.validators.etag = parsed.at("etag").get<std::string>();
    part.validators.lastModified = parsed.at("last_modified").get<std::string>();
    record.savedAt = parsed.at("saved_at").get<std::int64_t>();
    // Only checkpoint may be missing, in which case it defaults to false. Every other key is
    // required: at() throws, caught below, when a key is absent or of the wrong type.
    part.checkpoint = parsed.value("checkpoint", false);
    const json& sha = parsed.at("sha256");
    if (!sha.is_null()) {
      record.expectedSha256 = ParseSha256Hex(sha.get<std::string>());
      // A digest that is present but not valid hex rejects the whole record.
      if (!record.expectedSha256) return std::nullopt;
    }
    // The record also needs a non-empty URL, a part path of the target's "<target>[.<n>].part"
    // form, and validators for which Any() holds.
    if (part.url.empty() || !IsPartOf(part.partPath, part.target) || !part.validators.Any()) return std::nullopt;
    return record;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

std::string KeptPartStore::RecordPath(const std::string& url, const std::string& target) const {
  Sha256 name;
  // The newline joins URL and target into one key. Its hash gives a fixed-length file name, so the
  // same pair always maps to the same file and Save replaces its record.
  const std::string key = url + '\n' + target;
  name.Update(key.data(), key.size());
  return folder_ + "/" + Sha256Hex(name.Final()) + kRecordSuffix;
}

bool KeptPartStore::Save(const KeptPartRecord& record) const {
  if (!Enabled() || !base::user_files::MakePrivateFolder(folder_)) return false;
  const std::string path = RecordPath(record.part.url, record.part.target);
  // Written whole beside its place, then renamed over it: a record is never half there.
  const std::string temporary = path + ".new";
  std::error_code ignored;
  // A temporary file left by an earlier failed save is removed so that CreatePrivateFile can make
  // it anew.
  fs::remove(PathOf(temporary), ignored);
  if (!base::user_files::CreatePrivateFile(temporary)) return false;
  {
    std::ofstream out(PathOf(temporary), std::ios::binary | std::ios::trunc);
    out << RecordText(record);
    // A failed write shows up in the stream state at flush; the partial temporary file is then
    // deleted.
    if (!out.flush()) {
      out.close();
      fs::remove(PathOf(temporary), ignored);
      return false;
    }
  }
  std::error_code error;
  fs::rename(PathOf(temporary), PathOf(path), error);
  // After a failed rename, any earlier record stays as it was.
  if (error) fs::remove(PathOf(temporary), ignored);
  return !error;
}

std::optional<KeptPartRecord> KeptPartStore::Take(const std::string& url, const std::string& target) const {
  if (!Enabled()) return std::nullopt;
  const std::string path = RecordPath(url, target);
  // Only a file that Inspect reports as kOwn is read or deleted; anything else counts as no
  // record.
  if (base::user_files::Inspect(path) != base::user_files::FileState::kOwn) return std::nullopt;
  std::optional<KeptPartRecord> record = ParseRecord(ReadText(PathOf(path)));
  std::error_code ignored;
  // The file is deleted whether or not it parsed, so a broken record is not read again.
  fs::remove(PathOf(path), ignored);
  // A record naming another URL or target does not belong to this pair and is not returned.
  if (record && (record->part.url != url || record->part.target != target)) record.reset();
  return record;
}

void KeptPartStore::Prune(std::int64_t now) const {
  if (!Enabled()) return;
  std::vector<std::pair<fs::path, KeptPartRecord>> kept;
  for (const fs::path& file : RecordFiles(folder_)) {
    std::optional<KeptPartRecord> record;
    if (base::user_files::Inspect(TextOf(file)) == base::user_files::FileState::kOwn) {
      record = ParseRecord(ReadText(file));
    }
    // Without a record the age is zero; such files are forgotten by the check below anyway.
    const auto age = std::chrono::seconds(now - (record ? record->savedAt : now));
    // Foreign, unreadable or unparsable record files are removed here without touching any part,
    // since there is no identity to check against.
    if (!record || age > kMaxAge) {
      Forget(file, record);
      continue;
    }
    kept.emplace_back(file, *record);
  }
  // The newest first; the oldest go once the bound is passed.
  std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.second.savedAt > b.second.savedAt; });
  std::uint64_t total = 0;
  for (const auto& [file, record] : kept) {
    total += record.part.identity.size;
    // The running total only grows, so the record that crosses the bound and every older one are
    // forgotten. For example, with parts of 5 GiB and then 4 GiB, the total reaches 9 GiB at the
    // second part, which goes.
    if (total > kMaxTotalBytes) Forget(file, record);
  }
}

}  // namespace tarnel::download
