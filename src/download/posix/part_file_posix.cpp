// The part file on POSIX systems: descriptors opened without following links,
// renameat2 without replacing, fsync of data and folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include "download/part_file.h"

namespace tarnel::download {
namespace {

// Writeback is started once for each completed 16 MiB of the file.
constexpr std::uint64_t kWritebackChunk = std::uint64_t{16} << 20;

FileError ErrorOf(int error) {
  // EDQUOT, an exhausted quota, is reported as a full disk, the same as ENOSPC.
  if (error == ENOSPC || error == EDQUOT) return FileError::kDiskFull;
  if (error == EEXIST) return FileError::kExists;
  return FileError::kOther;
}

FileIdentity IdentityOf(const struct stat& info) {
  // The modification time becomes nanoseconds: 2 s and 5 ns give 2000000005.
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                      static_cast<std::uint64_t>(info.st_size),
                      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  // "a" gives ".", "/a" gives "/", and "d/e/f" gives "d/e".
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void SyncFolder(const std::string& path) {
  const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Failures to open or sync the folder are ignored.
  if (folder < 0) return;
  fsync(folder);
  close(folder);
}

}  // namespace

FileError PartFile::CreateNew(const std::string& path, PartFile& file) {
  // O_EXCL with O_NOFOLLOW fails with EEXIST for any existing name, a dangling link included, and
  // ErrorOf turns that into kExists. The mode 0644 is further reduced by the umask.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return ErrorOf(errno);
  file = PartFile();
  file.handle_ = fd;
  file.path_ = path;
  file.size_ = 0;
  return FileError::kNone;
}

FileError PartFile::Reopen(const std::string& path, const FileIdentity& expected, PartFile& file) {
  // With O_NOFOLLOW, a link at path fails to open. Device and inode, not size or time, decide
  // whether it is the same file.
  const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return ErrorOf(errno);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_dev) != expected.device ||
      static_cast<std::uint64_t>(info.st_ino) != expected.inode) {
    close(fd);
    return FileError::kOther;
  }
  // The offset is moved to the end so that writes continue after the kept bytes.
  if (lseek(fd, 0, SEEK_END) < 0) {
    close(fd);
    return FileError::kOther;
  }
  file = PartFile();
  file.handle_ = fd;
  file.path_ = path;
  // size_ starts from the stat, so Size counts the bytes already in the file.
  file.size_ = static_cast<std::uint64_t>(info.st_size);
  return FileError::kNone;
}

int PartFile::Descriptor() const { return static_cast<int>(handle_); }

bool PartFile::IsOpen() const { return handle_ >= 0; }

FileError PartFile::Write(const char* data, std::size_t size) {
  const std::uint64_t before = size_;
  while (size > 0) {
    // write may accept fewer bytes than asked; the loop continues with the rest, and EINTR
    // retries.
    const ssize_t written = write(Descriptor(), data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      // On error, size_ already counts the bytes written before the failure.
      return ErrorOf(errno);
    }
    data += written;
    size -= static_cast<std::size_t>(written);
    size_ += static_cast<std::uint64_t>(written);
  }
  // Each completed chunk starts its writeback now, so the sync before the
  // rename has little left to wait for.
  if (size_ / kWritebackChunk != before / kWritebackChunk) {
    // Example: size_ going from 15 MiB to 17 MiB crosses 16 MiB, so chunkEnd is 16 MiB and
    // writeback starts for the range from 0 to 16 MiB. Only the most recently completed chunk is
    // named.
    const std::uint64_t chunkEnd = size_ / kWritebackChunk * kWritebackChunk;
    sync_file_range(Descriptor(), static_cast<off_t>(chunkEnd - kWritebackChunk), static_cast<off_t>(kWritebackChunk),
                    SYNC_FILE_RANGE_WRITE);
  }
  return FileError::kNone;
}

FileError PartFile::Truncate(std::uint64_t size) {
  // The descriptor's offset is moved too, because writes go to the current position.
  if (ftruncate(Descriptor(), static_cast<off_t>(size)) != 0 ||
      lseek(Descriptor(), static_cast<off_t>(size), SEEK_SET) < 0) {
    return ErrorOf(errno);
  }
  size_ = size;
  return FileError::kNone;
}

FileError PartFile::ReadAll(const std::function<void(const char*, std::size_t)>& block) {
  std::vector<char> buffer(1 << 20);
  off_t offset = 0;
  while (true) {
    // pread leaves the descriptor's offset alone, so writing continues at the end afterwards.
    const ssize_t n = pread(Descriptor(), buffer.data(), buffer.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrorOf(errno);
    }
    if (n == 0) return FileError::kNone;
    // Each call gets at most 1 MiB. The buffer is reused, so the data is valid only during the
    // call.
    block(buffer.data(), static_cast<std::size_t>(n));
    offset += n;
  }
}

FileError PartFile::Sync() { return fsync(Descriptor()) == 0 ? FileError::kNone : ErrorOf(errno); }

std::optional<FileIdentity> PartFile::Identity() const {
  struct stat info {};
  if (Descriptor() < 0 || fstat(Descriptor(), &info) != 0) return std::nullopt;
  return IdentityOf(info);
}

void PartFile::RecordOrigin(const std::string& url) {
  // Not every file system takes user attributes; the download is fine without.
  fsetxattr(Descriptor(), "user.xdg.origin.url", url.data(), url.size(), 0);
}

void PartFile::Close() {
  // Calling Close twice does nothing the second time, because the handle is -1 after the first.
  if (handle_ >= 0) close(Descriptor());
  handle_ = -1;
}

FileError CommitPart(const std::string& partPath, const std::string& target, bool replace) {
  if (replace) {
    // rename replaces an existing target.
    if (std::rename(partPath.c_str(), target.c_str()) != 0) return ErrorOf(errno);
  } else if (renameat2(AT_FDCWD, partPath.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    // Other errors, EEXIST among them, are returned; only a file system lacking the flag falls
    // back to the link below.
    if (errno != EINVAL && errno != ENOSYS) return ErrorOf(errno);
    // A file system without the flag: a hard link cannot replace either.
    if (link(partPath.c_str(), target.c_str()) != 0) return ErrorOf(errno);
    // The target already names the data, and a failed unlink is ignored.
    unlink(partPath.c_str());
  }
  // The folder is synced only after the rename succeeds; it is the target's folder, which holds
  // the new name.
  SyncFolder(target);
  return FileError::kNone;
}

void RemoveIfSame(const std::string& path, const FileIdentity& identity) {
  struct stat info {};
  // lstat does not follow a link, and anything other than a regular file is left in place.
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  if (static_cast<std::uint64_t>(info.st_dev) != identity.device ||
      static_cast<std::uint64_t>(info.st_ino) != identity.inode) {
    return;
  }
  unlink(path.c_str());
}

void RemovePath(const std::string& path) { unlink(path.c_str()); }

std::optional<FileIdentity> IdentityOfOpenFile(std::intptr_t handle) {
  struct stat info {};
  if (fstat(static_cast<int>(handle), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return IdentityOf(info);
}

std::optional<std::uint64_t> FreeSpaceFor(const std::string& path) {
  struct statvfs info {};
  if (statvfs(FolderOf(path).c_str(), &info) != 0) return std::nullopt;
  // f_bavail counts only blocks free to unprivileged users; multiplying by the fragment size gives
  // bytes.
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

}  // namespace tarnel::download
