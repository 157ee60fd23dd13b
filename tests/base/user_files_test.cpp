// Where the user's configuration folder is, and the private folders and
// files made in it, on POSIX systems (Windows: user_files_win32_test.cpp).
#ifndef _WIN32
#include "base/user_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace user_files = tarnel::base::user_files;
using tarnel::test::TempDir;
using tarnel::test::WriteFile;

// Sets or clears an environment variable for the test's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

unsigned ModeOf(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

TEST(ConfigHome, AbsoluteXdgConfigHomeWins) {
  ScopedEnv xdg("XDG_CONFIG_HOME", "/srv/cfg");
  ScopedEnv home("HOME", "/home/u");
  EXPECT_EQ(user_files::ConfigHome(), "/srv/cfg");
}

TEST(ConfigHome, RelativeOrEmptyXdgConfigHomeFallsBackToHome) {
  ScopedEnv home("HOME", "/home/u");
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "relative/cfg");
    EXPECT_EQ(user_files::ConfigHome(), "/home/u/.config");
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "");
    EXPECT_EQ(user_files::ConfigHome(), "/home/u/.config");
  }
  ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(user_files::ConfigHome(), "/home/u/.config");
  ScopedEnv rootHome("HOME", "/");
  EXPECT_EQ(user_files::ConfigHome(), "/.config");
}

TEST(ConfigHome, WithoutHomeTheUserDatabaseNamesIt) {
  ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  ScopedEnv home("HOME", nullptr);
  const std::string folder = user_files::ConfigHome();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  EXPECT_TRUE(folder.ends_with("/.config")) << folder;
}

TEST(MakePrivateFolder, MakesMissingFoldersOnly0700) {
  TempDir dir;
  const std::string existing = dir.file("existing");
  fs::create_directory(existing);
  fs::permissions(existing, fs::perms(0755));
  const mode_t oldMask = umask(0277);  // would leave a new folder unusable
  const bool made = user_files::MakePrivateFolder(existing + "/a/b");
  umask(oldMask);
  ASSERT_TRUE(made);
  EXPECT_EQ(ModeOf(existing), 0755u);
  EXPECT_EQ(ModeOf(existing + "/a"), 0700u);
  EXPECT_EQ(ModeOf(existing + "/a/b"), 0700u);
  EXPECT_TRUE(user_files::MakePrivateFolder(existing + "/a/b"));
}

TEST(MakePrivateFolder, FileOnTheWayFails) {
  TempDir dir;
  WriteFile(dir.file("file"), "x");
  EXPECT_FALSE(user_files::MakePrivateFolder(dir.file("file")));
  EXPECT_FALSE(user_files::MakePrivateFolder(dir.file("file") + "/below"));
  EXPECT_FALSE(user_files::MakePrivateFolder(""));
}

TEST(Inspect, TellsOwnFilesFromEverythingElse) {
  TempDir dir;
  EXPECT_EQ(user_files::Inspect(dir.file("none")), user_files::FileState::kMissing);
  EXPECT_EQ(user_files::Inspect(dir.file("none") + "/deeper"), user_files::FileState::kMissing);
  WriteFile(dir.file("own"), "x");
  EXPECT_EQ(user_files::Inspect(dir.file("own")), user_files::FileState::kOwn);
  fs::create_symlink(dir.file("own"), dir.file("link"));
  EXPECT_EQ(user_files::Inspect(dir.file("link")), user_files::FileState::kForeign);
  EXPECT_EQ(user_files::Inspect(dir.path().string()), user_files::FileState::kForeign);
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  EXPECT_EQ(user_files::Inspect(dir.file("fifo")), user_files::FileState::kForeign);
}

TEST(CreatePrivateFile, Makes0600FilesAndNeverReplaces) {
  TempDir dir;
  const mode_t oldMask = umask(0);
  const bool made = user_files::CreatePrivateFile(dir.file("new"));
  umask(oldMask);
  ASSERT_TRUE(made);
  EXPECT_EQ(ModeOf(dir.file("new")), 0600u);
  EXPECT_FALSE(user_files::CreatePrivateFile(dir.file("new")));
  fs::create_symlink(dir.file("target"), dir.file("dangling"));
  EXPECT_FALSE(user_files::CreatePrivateFile(dir.file("dangling")));
  EXPECT_FALSE(fs::exists(dir.file("target")));
}

}  // namespace
#endif  // _WIN32
