// A finished download taken for running: what the elevation gets is the bytes
// the job wrote, whatever happens to the file afterwards.
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "download/part_file.h"
#include "download/sealed_installer.h"
#include "support/temp_dir.h"

namespace tarnel::download {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

Sha256Digest DigestOf(const std::string& bytes) {
  Sha256 sha;
  sha.Update(bytes.data(), bytes.size());
  return sha.Final();
}

class SealedInstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PartFile file;
    ASSERT_EQ(PartFile::CreateNew(path, file), FileError::kNone);
    ASSERT_EQ(file.Write(bytes.data(), bytes.size()), FileError::kNone);
    ASSERT_EQ(file.Sync(), FileError::kNone);
    identity = *file.Identity();
    file.Close();
  }
  std::optional<SealedInstaller> Seal() { return SealForRunning(path, identity, DigestOf(bytes), ""); }

  test::TempDir dir;
  const std::string path = dir.file("setup tool.sh");
  const std::string bytes = "#!/bin/sh\necho the vendor's installer\n" + std::string(3 << 20, '#') + "\n";
  FileIdentity identity;
};

#ifndef _WIN32
TEST_F(SealedInstallerTest, TheSealedCopyKeepsTheCheckedBytesWhateverHappensToTheFile) {
  auto sealed = Seal();
  ASSERT_TRUE(sealed.has_value());
  EXPECT_TRUE(sealed->runPath.starts_with("/proc/" + std::to_string(getpid()) + "/fd/")) << sealed->runPath;
  EXPECT_EQ(ReadFile(sealed->runPath), bytes);
  EXPECT_EQ(access(sealed->runPath.c_str(), X_OK), 0);
  EXPECT_NE(fs::status(path).permissions() & fs::perms::owner_exec, fs::perms::none);

  // Nobody can change the copy, not even through its own link.
  const int writable = open(sealed->runPath.c_str(), O_WRONLY);
  if (writable >= 0) {
    EXPECT_LT(write(writable, "x", 1), 0);
    EXPECT_LT(ftruncate(writable, 0), 0);
    close(writable);
  }
  // The file rewritten in place, then replaced by a rename: the copy stays.
  const std::string evil = "#!/bin/sh\necho replaced\n";
  WriteFile(path, evil);
  EXPECT_EQ(ReadFile(sealed->runPath), bytes);
  WriteFile(dir.file("other"), evil);
  fs::rename(dir.file("other"), path);
  EXPECT_EQ(ReadFile(sealed->runPath), bytes);

  // Released: the copy is gone with its descriptor.
  const std::string runPath = sealed->runPath;
  sealed.reset();
  EXPECT_NE(ReadFile(runPath), bytes);
}

TEST_F(SealedInstallerTest, ALinkToTheFileIsNotTheFile) {
  const std::string link = dir.file("link.sh");
  fs::create_symlink(path, link);
  EXPECT_FALSE(SealForRunning(link, identity, DigestOf(bytes), "").has_value());
}
#else
TEST_F(SealedInstallerTest, WhileHeldTheFileCanBeReadButNotWrittenRenamedOrDeleted) {
  auto sealed = Seal();
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(sealed->runPath, path);
  const std::wstring wide = fs::path(path).wstring();
  const std::wstring other = fs::path(dir.file("other")).wstring();
  WriteFile(dir.file("other"), "replaced");
  EXPECT_EQ(ReadFile(path), bytes);
  const HANDLE writer = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  EXPECT_FALSE(MoveFileExW(other.c_str(), wide.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(DeleteFileW(wide.c_str()));
  EXPECT_EQ(ReadFile(path), bytes);

  // Released: the file is the user's again.
  sealed.reset();
  EXPECT_TRUE(MoveFileExW(other.c_str(), wide.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadFile(path), "replaced");
}
#endif

TEST_F(SealedInstallerTest, OnlyTheVeryFileWithTheVeryBytesIsTaken) {
  // Another digest: not the bytes the job wrote.
  EXPECT_FALSE(SealForRunning(path, identity, DigestOf("something else"), "").has_value());
  // Another identity: not the file the job wrote.
  FileIdentity other = identity;
  other.inode += 1;
  EXPECT_FALSE(SealForRunning(path, other, DigestOf(bytes), "").has_value());
  EXPECT_FALSE(SealForRunning(dir.file("missing.sh"), identity, DigestOf(bytes), "").has_value());

  // Rewritten in place at the same size: the same file (as if its
  // modification time were set back, the identity is taken anew), not the
  // same bytes.
  std::string changed = bytes;
  changed[12] = 'X';
  {
    std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
    out.write(changed.data(), static_cast<std::streamsize>(changed.size()));
  }
  PartFile file;
  ASSERT_EQ(PartFile::Reopen(path, identity, file), FileError::kNone);
  const FileIdentity now = *file.Identity();
  file.Close();
  EXPECT_FALSE(SealForRunning(path, now, DigestOf(bytes), "").has_value());
  EXPECT_TRUE(SealForRunning(path, now, DigestOf(changed), "").has_value());
}

}  // namespace
}  // namespace tarnel::download
