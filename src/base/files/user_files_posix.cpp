// Files kept per user on POSIX systems: the XDG base directory rules for the
// configuration folder, folders made 0700 and files made 0600.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/user_files.h"

namespace tarnel::base::user_files {
namespace {

std::string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

std::string HomeFromUserDatabase() {
  long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(bufferSize > 0 ? static_cast<size_t>(bufferSize) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  if (found->pw_dir == nullptr || found->pw_dir[0] != '/') return {};
  return found->pw_dir;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

namespace {
// $<variable> when absolute, else the home folder's `fallback` below it.
std::string XdgFolder(const char* variable, const char* fallback) {
  std::string folder = AbsoluteEnv(variable);
  if (!folder.empty()) return folder;
  std::string home = AbsoluteEnv("HOME");
  if (home.empty()) home = HomeFromUserDatabase();
  if (home.empty()) return {};
  if (home.back() != '/') home += '/';
  return home + fallback;
}
}  // namespace

std::string ConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

std::string DataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

bool MakePrivateFolder(const std::string& path) {
  if (path.empty()) return false;
  // Every folder on the way, shortest first; only the missing ones are made.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (!prefix.empty() && !IsFolder(prefix)) {
      if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
      // The umask may have taken bits away; the folder is the user's alone either way.
      if (chmod(prefix.c_str(), 0700) != 0) return false;
    }
    if (slash == std::string::npos) break;
  }
  return IsFolder(path);
}

FileState Inspect(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? FileState::kMissing : FileState::kForeign;
  }
  if (!S_ISREG(info.st_mode) || info.st_uid != geteuid()) return FileState::kForeign;
  return FileState::kOwn;
}

bool CreatePrivateFile(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool ok = fchmod(fd, 0600) == 0;
  close(fd);
  if (!ok) unlink(path.c_str());
  return ok;
}

}  // namespace tarnel::base::user_files
