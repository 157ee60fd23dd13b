/*
 * Builds, reads and writes the per-user identity file. Only the user's own regular file and an
 * identifier of 1 to 64 letters, digits, '-' or '_' are accepted. Writing makes the private
 * folder, creates the file only when it is missing, and refuses every other file state.
 */
#include "service/user_identity.h"

#include <string_view>

#include "base/profile_file.h"
#include "base/user_files.h"

namespace tarnel::service {
namespace {

using base::user_files::FileState;

constexpr size_t kMaxStoredLength = 64;

bool IsStoredIdentifier(std::string_view text) {
  if (text.empty() || text.size() > kMaxStoredLength) return false;
  for (char c : text) {
    const bool allowed =
        (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

std::string FolderOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  // A slash at index 0 gives an empty folder, which WriteUserIdentity refuses.
  return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

}  // namespace

std::string UserIdentityFile(const std::string& configHome, unsigned downloaderId) {
  if (configHome.empty()) return {};
  std::string folder = configHome;
  // "/home/u/.config" and "/home/u/.config/" both give "/home/u/.config/tarnel/7/identity.ini" for
  // id 7.
  if (folder.back() != '/') folder += '/';
  return folder + "tarnel/" + std::to_string(downloaderId) + "/identity.ini";
}

std::optional<std::string> ReadUserIdentity(const std::string& file) {
  if (file.empty() || base::user_files::Inspect(file) != FileState::kOwn) return std::nullopt;
  std::string uuid = base::GetPrivateProfileString("user", "uuid", "", file);
  if (!IsStoredIdentifier(uuid)) return std::nullopt;
  return uuid;
}

bool WriteUserIdentity(const std::string& file, const std::string& uuid) {
  if (file.empty() || !IsStoredIdentifier(uuid)) return false;
  const std::string folder = FolderOf(file);
  if (folder.empty() || !base::user_files::MakePrivateFolder(folder)) return false;
  FileState state = base::user_files::Inspect(file);
  // When creation fails, state stays kMissing and the write is refused.
  if (state == FileState::kMissing && base::user_files::CreatePrivateFile(file)) state = FileState::kOwn;
  if (state != FileState::kOwn) return false;
  return base::WritePrivateProfileString("user", "uuid", uuid, file);
}

}  // namespace tarnel::service
