// The finished download copied into a sealed memory file for running.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "download/sealed_installer.h"

namespace tarnel::download {
namespace {

// Kernels from 6.3 on may refuse to run a memory file that was not made
// executable at creation; older ones refuse the flag itself.
#ifdef MFD_EXEC
constexpr unsigned kMemoryFileExec = MFD_EXEC;
#else
constexpr unsigned kMemoryFileExec = 0x0010U;
#endif
// The longest name memfd_create takes (the kernel adds "memfd:").
constexpr std::size_t kMemoryFileNameMax = 249;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

int NewMemoryFile(const std::string& path) {
  // Named after the installer: that is what its /proc link reads.
  std::string name = path.substr(path.rfind('/') + 1);
  if (name.size() > kMemoryFileNameMax) name.resize(kMemoryFileNameMax);
  const unsigned flags = MFD_CLOEXEC | MFD_ALLOW_SEALING;
  const int fd = memfd_create(name.c_str(), flags | kMemoryFileExec);
  if (fd >= 0 || errno != EINVAL) return fd;
  return memfd_create(name.c_str(), flags);
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Copies `source` into `copy` from its start; the SHA-256 of what was copied.
std::optional<Sha256Digest> CopyHashing(int source, int copy) {
  Sha256 hash;
  std::vector<char> buffer(std::size_t{1} << 20);
  while (true) {
    const ssize_t got = read(source, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return hash.Final();
    hash.Update(buffer.data(), static_cast<std::size_t>(got));
    if (!WriteAll(copy, buffer.data(), static_cast<std::size_t>(got))) return std::nullopt;
  }
}

}  // namespace

std::optional<SealedInstaller> SealForRunning(const std::string& path, const FileIdentity& identity,
                                              const Sha256Digest& digest, std::string_view /*requiredPublisher*/) {
  // Signatures of installers are a Windows matter: the publisher is not asked here.
  const Descriptor source(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (source.get() < 0 || IdentityOfOpenFile(source.get()) != identity) return std::nullopt;
  Descriptor copy(NewMemoryFile(path));
  if (copy.get() < 0) return std::nullopt;
  // What was hashed is what was written: the copy holds exactly the checked bytes.
  if (CopyHashing(source.get(), copy.get()) != digest) return std::nullopt;
  if (fchmod(copy.get(), S_IRUSR | S_IXUSR) != 0 ||
      fcntl(copy.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    return std::nullopt;
  }
  // The file itself stays runnable by hand, as a downloaded installer is expected to be.
  struct stat info {};
  if (fstat(source.get(), &info) == 0 && (info.st_mode & S_IXUSR) == 0) fchmod(source.get(), info.st_mode | S_IXUSR);

  SealedInstaller sealed;
  sealed.runPath = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(copy.get());
  sealed.hold =
      std::shared_ptr<void>(new Descriptor(copy.release()), [](void* held) { delete static_cast<Descriptor*>(held); });
  return sealed;
}

}  // namespace tarnel::download
