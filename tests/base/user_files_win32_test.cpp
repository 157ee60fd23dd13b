// The user's folders on Windows, and the private folders and files made in
// them: access lists of this user alone, paths outside ASCII.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/user_files.h"
#include "base/wide_text.h"
#include "support/private_access.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace user_files = tarnel::base::user_files;
using tarnel::test::PrivateAccessProblem;
using tarnel::test::TempDir;

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path Native(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

TEST(UserFolders, AreTheUsersApplicationDataFolders) {
  const std::string config = user_files::ConfigHome();
  const std::string data = user_files::DataHome();
  ASSERT_FALSE(config.empty());
  ASSERT_FALSE(data.empty());
  EXPECT_NE(config, data);
  for (const std::string& folder : {config, data}) {
    EXPECT_TRUE(Native(folder).is_absolute()) << folder;
    EXPECT_TRUE(fs::is_directory(Native(folder))) << folder;
  }
  wchar_t expected[MAX_PATH];
  ASSERT_GT(GetEnvironmentVariableW(L"LOCALAPPDATA", expected, MAX_PATH), 0u);
  EXPECT_EQ(data, tarnel::base::WideToUtf8(expected));
}

TEST(MakePrivateFolder, MakesMissingFoldersForTheUserAloneAndLeavesOthers) {
  TempDir dir;
  const std::string existing = Utf8(dir.path() / u8"Données");
  fs::create_directory(Native(existing));
  const std::string inherited = PrivateAccessProblem(existing, true);
  if (!tarnel::test::RunningUnderWine()) {
    EXPECT_NE(inherited, "") << "a folder made as usual takes its access from above";
  }
  // Both separators, as callers append "/..." to a folder Windows names with "\".
  const std::string deepest = existing + "/a\\b";
  ASSERT_TRUE(user_files::MakePrivateFolder(deepest));
  EXPECT_EQ(PrivateAccessProblem(existing, true), inherited);
  EXPECT_EQ(PrivateAccessProblem(existing + "/a", true), "");
  EXPECT_EQ(PrivateAccessProblem(deepest, true), "");
  EXPECT_TRUE(user_files::MakePrivateFolder(deepest));
  // A file made in it as usual is private too: the folder passes its access
  // down (Windows does; Wine gives new files the Unix mode the umask leaves).
  std::ofstream(Native(deepest) / "plain") << "x";
  if (!tarnel::test::RunningUnderWine()) {
    EXPECT_EQ(PrivateAccessProblem(deepest + "/plain", false), "");
  }
}

TEST(MakePrivateFolder, FileOnTheWayFails) {
  TempDir dir;
  const std::string file = Utf8(dir.path() / "file");
  std::ofstream(Native(file)) << "x";
  EXPECT_FALSE(user_files::MakePrivateFolder(file));
  EXPECT_FALSE(user_files::MakePrivateFolder(file + "/below"));
  EXPECT_FALSE(user_files::MakePrivateFolder(""));
}

TEST(PrivateFiles, AreMadeOnceAndToldFromEverythingElse) {
  TempDir dir;
  const std::string own = Utf8(dir.path() / u8"identité.ini");
  EXPECT_EQ(user_files::Inspect(own), user_files::FileState::kMissing);
  EXPECT_EQ(user_files::Inspect(own + "/deeper"), user_files::FileState::kMissing);
  ASSERT_TRUE(user_files::CreatePrivateFile(own));
  EXPECT_EQ(PrivateAccessProblem(own, false), "");
  EXPECT_EQ(user_files::Inspect(own), user_files::FileState::kOwn);
  EXPECT_FALSE(user_files::CreatePrivateFile(own));
  EXPECT_EQ(user_files::Inspect(Utf8(dir.path())), user_files::FileState::kForeign);
  EXPECT_EQ(user_files::Inspect("NUL"), user_files::FileState::kForeign);
  EXPECT_FALSE(user_files::CreatePrivateFile(Utf8(dir.path() / "missing" / "file")));
}

}  // namespace
#endif  // _WIN32
