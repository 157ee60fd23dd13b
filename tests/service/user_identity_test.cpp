// The client identifier kept in the user's own file when config.ini cannot
// hold it.
#include "service/user_identity.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <string>

#include "service/config.h"
#include "support/private_access.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tarnel::service::ConfigValues;
using tarnel::service::ReadConfig;
using tarnel::service::ReadUserIdentity;
using tarnel::service::UserIdentityFile;
using tarnel::service::WriteUserIdentity;
using tarnel::test::ReadFile;
using tarnel::test::TempDir;
using tarnel::test::WriteFile;

const std::string kBase = "https://api.example.test/downloader.php/index/info";

// A config.ini whose identifier line would take it past the largest file that
// is read: it cannot be written by anybody, root included.
std::string TooFullForTheIdentifier(const std::string& lines) {
  std::string content = lines + ";";
  content += std::string(64 * 1024 - 10 - content.size(), 'x');
  return content;
}

class UserIdentity : public ::testing::Test {
 protected:
  ConfigValues Load() {
    return ReadConfig(
        configFile_, kBase, [this] { return "GEN-" + std::to_string(++calls_); }, home_);
  }
  std::string UserFile(unsigned id) const { return home_ + "/tarnel/" + std::to_string(id) + "/identity.ini"; }
  // Makes config.ini's folder read-only; false when the permission bits do
  // not bind this user (root).
  bool MakeFolderReadOnly() {
    fs::permissions(installDir_.path(), fs::perms(0555));
    WriteFile(installDir_.file("probe"), "x");
    return !fs::exists(installDir_.file("probe"));
  }

  TempDir installDir_;
  TempDir userDir_;
  std::string configFile_ = installDir_.file("config.ini");
  std::string home_ = userDir_.file("config");
  int calls_ = 0;
};

TEST_F(UserIdentity, FileNameHasTheDownloaderId) {
  EXPECT_EQ(UserIdentityFile("/home/u/.config", 12), "/home/u/.config/tarnel/12/identity.ini");
  EXPECT_EQ(UserIdentityFile("/home/u/.config/", 3000000000u), "/home/u/.config/tarnel/3000000000/identity.ini");
  EXPECT_EQ(UserIdentityFile("", 12), "");
}

TEST_F(UserIdentity, UnwritableFolderKeepsTheIdentifierPerUserAcrossRuns) {
  const std::string before = "[root]\ndownloader_id=12\n";
  WriteFile(configFile_, before);
  if (!MakeFolderReadOnly()) GTEST_SKIP() << "permission bits do not bind this user (root)";

  const ConfigValues first = Load();
  EXPECT_EQ(first.downloaderId, 12u);
  EXPECT_EQ(first.uuid, "GEN-1");
  EXPECT_TRUE(first.uuidGenerated);
  EXPECT_EQ(first.uuidFile, UserFile(12));
  EXPECT_EQ(ReadFile(configFile_), before);
  EXPECT_EQ(ReadFile(UserFile(12)), "[user]\nuuid=GEN-1\n");

  const ConfigValues second = Load();
  EXPECT_EQ(second.uuid, "GEN-1");
  EXPECT_FALSE(second.uuidGenerated);
  EXPECT_EQ(second.uuidFile, UserFile(12));
  EXPECT_EQ(ReadFile(configFile_), before);
}

TEST_F(UserIdentity, ConfigThatCannotTakeTheIdentifierKeepsItPerUserAcrossRuns) {
  const std::string content = TooFullForTheIdentifier("[root]\ndownloader_id=12\n");
  WriteFile(configFile_, content);

  const ConfigValues first = Load();
  EXPECT_EQ(first.downloaderId, 12u);
  EXPECT_EQ(first.uuid, "GEN-1");
  EXPECT_EQ(first.uuidFile, UserFile(12));
  // Only the user may enter the folders made and read the file.
  for (const std::string& folder : {home_, home_ + "/tarnel", home_ + "/tarnel/12"}) {
    EXPECT_EQ(tarnel::test::PrivateAccessProblem(folder, true), "") << folder;
  }
  EXPECT_EQ(tarnel::test::PrivateAccessProblem(UserFile(12), false), "");
  EXPECT_EQ(fs::directory_iterator(home_ + "/tarnel/12")->path().filename(), "identity.ini");

  for (int run = 0; run < 3; ++run) {
    const ConfigValues later = Load();
    EXPECT_EQ(later.uuid, "GEN-1");
    EXPECT_FALSE(later.uuidGenerated);
  }
  EXPECT_EQ(ReadFile(configFile_), content);
}

TEST_F(UserIdentity, EachDownloaderIdKeepsItsOwn) {
  WriteFile(configFile_, TooFullForTheIdentifier("[root]\ndownloader_id=12\n"));
  EXPECT_EQ(Load().uuid, "GEN-1");
  WriteFile(configFile_, TooFullForTheIdentifier("[root]\ndownloader_id=13\n"));
  EXPECT_EQ(Load().uuid, "GEN-2");
  EXPECT_EQ(ReadFile(UserFile(12)), "[user]\nuuid=GEN-1\n");
  EXPECT_EQ(ReadFile(UserFile(13)), "[user]\nuuid=GEN-2\n");
}

TEST_F(UserIdentity, IdentifierInConfigIniWins) {
  ASSERT_TRUE(WriteUserIdentity(UserFile(12), "KEPT"));
  const std::string content = TooFullForTheIdentifier("[root]\ndownloader_id=12\n[user]\nuuid=FROMCONFIG\n");
  WriteFile(configFile_, content);
  const ConfigValues values = Load();
  EXPECT_EQ(values.uuid, "FROMCONFIG");
  EXPECT_EQ(values.uuidFile, configFile_);
  EXPECT_EQ(calls_, 0);
  EXPECT_EQ(ReadFile(UserFile(12)), "[user]\nuuid=KEPT\n");
}

TEST_F(UserIdentity, WritableConfigIsWrittenAndThePerUserFileNeitherReadNorMade) {
  WriteFile(configFile_, "[root]\ndownloader_id=12\n");
  const ConfigValues values = Load();
  EXPECT_EQ(values.uuid, "GEN-1");
  EXPECT_EQ(values.uuidFile, configFile_);
  EXPECT_EQ(ReadFile(configFile_), "[root]\ndownloader_id=12\n[user]\nuuid=GEN-1\n");
  EXPECT_FALSE(fs::exists(home_));

  // One kept per user from an earlier install changes nothing here either.
  ASSERT_TRUE(WriteUserIdentity(UserFile(7), "KEPT"));
  WriteFile(configFile_, "[root]\ndownloader_id=7\n");
  EXPECT_EQ(Load().uuid, "GEN-2");
  EXPECT_EQ(ReadFile(configFile_), "[root]\ndownloader_id=7\n[user]\nuuid=GEN-2\n");
  EXPECT_EQ(ReadFile(UserFile(7)), "[user]\nuuid=KEPT\n");
}

#ifndef _WIN32
TEST_F(UserIdentity, LinkInPlaceOfTheFileIsNeitherFollowedNorReplaced) {
  const std::string elsewhere = userDir_.file("elsewhere.ini");
  WriteFile(elsewhere, "[user]\nuuid=LINKED\n");
  fs::create_directories(home_ + "/tarnel/12");
  fs::create_symlink(elsewhere, UserFile(12));
  WriteFile(configFile_, TooFullForTheIdentifier("[root]\ndownloader_id=12\n"));

  const ConfigValues values = Load();
  EXPECT_EQ(values.uuid, "GEN-1");
  EXPECT_TRUE(values.uuidGenerated);
  EXPECT_EQ(values.uuidFile, "");
  EXPECT_TRUE(fs::is_symlink(UserFile(12)));
  EXPECT_EQ(ReadFile(elsewhere), "[user]\nuuid=LINKED\n");
}

#endif  // _WIN32

TEST_F(UserIdentity, FolderInPlaceOfTheFileGivesANewIdentifierInMemory) {
  fs::create_directories(UserFile(12));
  WriteFile(configFile_, TooFullForTheIdentifier("[root]\ndownloader_id=12\n"));
  const ConfigValues values = Load();
  EXPECT_EQ(values.uuid, "GEN-1");
  EXPECT_EQ(values.uuidFile, "");
  EXPECT_TRUE(fs::is_directory(UserFile(12)));
  EXPECT_EQ(Load().uuid, "GEN-2");
}

#ifndef _WIN32
TEST_F(UserIdentity, AnotherUsersFileIsNeitherReadNorWritten) {
  ASSERT_TRUE(WriteUserIdentity(UserFile(12), "THEIRS"));
  const uid_t other = geteuid() == 65534 ? 65533 : 65534;
  if (chown(UserFile(12).c_str(), other, static_cast<gid_t>(-1)) != 0) {
    GTEST_SKIP() << "giving a file away needs root";
  }
  WriteFile(configFile_, TooFullForTheIdentifier("[root]\ndownloader_id=12\n"));
  const ConfigValues values = Load();
  EXPECT_EQ(values.uuid, "GEN-1");
  EXPECT_EQ(values.uuidFile, "");
  EXPECT_EQ(ReadFile(UserFile(12)), "[user]\nuuid=THEIRS\n");
}

#endif  // _WIN32

TEST_F(UserIdentity, UnreadableFileGivesANewIdentifierInMemoryAndStaysAsItWas) {
  // Larger than any profile that is read: unreadable whoever runs it.
  const std::string oversized = "[user]\nuuid=BIG\n;" + std::string(64 * 1024, 'x');
  ASSERT_TRUE(WriteUserIdentity(UserFile(12), "PLACEHOLDER"));
  WriteFile(UserFile(12), oversized);
  WriteFile(configFile_, TooFullForTheIdentifier("[root]\ndownloader_id=12\n"));
  const ConfigValues values = Load();
  EXPECT_EQ(values.uuid, "GEN-1");
  EXPECT_EQ(values.uuidFile, "");
  EXPECT_EQ(ReadFile(UserFile(12)), oversized);

  // Without read permission (bits that bind all but root) it is the same.
  WriteFile(UserFile(12), "[user]\nuuid=HIDDEN\n");
  fs::permissions(UserFile(12), fs::perms::none);
  if (!ReadFile(UserFile(12)).empty()) GTEST_SKIP() << "permission bits do not bind this user (root)";
  const ConfigValues hidden = Load();
  EXPECT_EQ(hidden.uuid, "GEN-2");
  EXPECT_EQ(hidden.uuidFile, "");
}

TEST_F(UserIdentity, FileWithoutAnIdentifierOfOursGetsANewOne) {
  ASSERT_TRUE(WriteUserIdentity(UserFile(12), "PLACEHOLDER"));
  WriteFile(UserFile(12), "[user]\nuuid=has spaces/and=signs\n");
  WriteFile(configFile_, TooFullForTheIdentifier("[root]\ndownloader_id=12\n"));
  const ConfigValues first = Load();
  EXPECT_EQ(first.uuid, "GEN-1");
  EXPECT_EQ(first.uuidFile, UserFile(12));
  EXPECT_EQ(ReadFile(UserFile(12)), "[user]\nuuid=GEN-1\n");
  EXPECT_EQ(Load().uuid, "GEN-1");
}

TEST_F(UserIdentity, StoredIdentifiersAreLettersDigitsDashesAndUnderscores) {
  const std::string file = UserFile(1);
  EXPECT_TRUE(WriteUserIdentity(file, "7EA0C08032A1607Bxyz_-9"));
  EXPECT_EQ(ReadUserIdentity(file), "7EA0C08032A1607Bxyz_-9");
  EXPECT_TRUE(WriteUserIdentity(file, std::string(64, 'a')));
  EXPECT_EQ(ReadUserIdentity(file), std::string(64, 'a'));
  EXPECT_FALSE(WriteUserIdentity(file, std::string(65, 'a')));
  EXPECT_FALSE(WriteUserIdentity(file, ""));
  EXPECT_FALSE(WriteUserIdentity(file, "a b"));
  EXPECT_FALSE(WriteUserIdentity("", "abc"));
  WriteFile(file, "[user]\nuuid=" + std::string(65, 'a') + "\n");
  EXPECT_EQ(ReadUserIdentity(file), std::nullopt);
  EXPECT_EQ(ReadUserIdentity(UserFile(2)), std::nullopt);
}

TEST_F(UserIdentity, ConfigHomeThatCannotBeMadeKeepsTheIdentifierInMemory) {
  WriteFile(userDir_.file("config"), "a file where the folder would be");
  WriteFile(configFile_, TooFullForTheIdentifier("[root]\ndownloader_id=12\n"));
  const ConfigValues values = Load();
  EXPECT_EQ(values.uuid, "GEN-1");
  EXPECT_EQ(values.uuidFile, "");
  EXPECT_EQ(Load().uuid, "GEN-2");
}

}  // namespace
