/*
 * Tests ReadConfig, which reads an INI-style file for a downloader id, an api_url and a user
 * identifier, builds the info URL from them, and writes a newly generated identifier back into the
 * file while leaving the file's other bytes as they were. The fixture points ReadConfig at a file
 * in a temporary folder and passes in a counting generator, so each test can see whether and how
 * often an identifier was made. Other cases cover what is not written: a folder that cannot be
 * written to, a FIFO, an oversized file, and a file too near the size bound. Further tests cover
 * the helpers: the config path beside the executable, the two service addresses, the hexadecimal
 * timestamp, the 32-character identifier built from it and random alphanumerics, and the UTC
 * clock.
 */
#include "service/config.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace {

using tarnel::service::ConfigFileBeside;
using tarnel::service::ConfigValues;
using tarnel::service::CurrentUtcTime;
using tarnel::service::FormatInfoUrl;
using tarnel::service::GenerateUuid;
using tarnel::service::InfoBaseUrl;
using tarnel::service::LogUrl;
using tarnel::service::MakeTimeStamp;
using tarnel::service::RandomAlnumString;
using tarnel::service::ReadConfig;
using tarnel::service::SystemTime;
using tarnel::test::ReadFile;
using tarnel::test::TempDir;
using tarnel::test::WriteFile;

// These are the 62 characters the random part of an identifier may contain; AllFromAlphabet checks
// text against them.
constexpr std::string_view kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const std::string kBase = "https://api.example.test/downloader.php/index/info";

bool AllFromAlphabet(std::string_view text) { return text.find_first_not_of(kAlphabet) == std::string_view::npos; }

// The set of names in the folder lets tests check that nothing besides config.ini, such as a
// temporary or backup file, is left behind.
std::set<std::string> FolderEntries(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Hands out "GEN-1", "GEN-2", ... and counts the calls.
struct CountingGenerator {
  // Calls are counted across all Loads in one test, because the fixture calls the same generator_
  // through a lambda that captures this.
  int calls = 0;
  std::string operator()() { return "GEN-" + std::to_string(++calls); }
};

// Without a configuration folder of the user's (the identifier is kept per
// user in user_identity_test.cpp).
class Config : public ::testing::Test {
 protected:
  // Each call passes the same file, base and generator, so a second Load sees whatever the first
  // one wrote. The final empty argument is the configuration folder that these tests go without.
  ConfigValues Load() {
    return ReadConfig(
        file_, kBase, [this] { return generator_(); }, "");
  }
  ConfigValues LoadFrom(const std::string& content) {
    WriteFile(file_, content);
    return Load();
  }

  TempDir dir_;
  std::string file_ = dir_.file("config.ini");
  CountingGenerator generator_;
};

// An id of 12 gives kBase plus "?id=12" and api_url is ignored; "12abc" is read by its leading
// digits, as 12.
TEST_F(Config, NonZeroIdFormsTheInfoAddressAndIgnoresApiUrl) {
  ConfigValues values = LoadFrom("[root]\ndownloader_id=12\napi_url=https://other.test/x\n[user]\nuuid=u\n");
  EXPECT_EQ(values.downloaderId, 12u);
  EXPECT_EQ(values.infoUrl, kBase + "?id=12");

  values = LoadFrom("[root]\ndownloader_id=12abc\napi_url=https://other.test/x\n[user]\nuuid=u\n");
  EXPECT_EQ(values.downloaderId, 12u);
  EXPECT_EQ(values.infoUrl, kBase + "?id=12");

  // Ids above INT_MAX go out as the unsigned number they are.
  values = LoadFrom("[root]\ndownloader_id=3000000000\n[user]\nuuid=u\n");
  EXPECT_EQ(values.downloaderId, 3000000000u);
  EXPECT_EQ(values.infoUrl, kBase + "?id=3000000000");
  // FormatInfoUrl appends "?id=" and the number to the base as it stands, an empty base included.
  EXPECT_EQ(FormatInfoUrl(kBase, 4294967295u), kBase + "?id=4294967295");
  EXPECT_EQ(FormatInfoUrl("", 7), "?id=7");
}

TEST_F(Config, ZeroOrMissingIdUsesApiUrlUnchanged) {
  const std::string apiUrl = "https://other.test/info?id=99&x=1";
  // Zero, a missing key, non-numeric text and an empty value all read as 0, and infoUrl is then
  // api_url exactly as written, with its own query left in place.
  for (const std::string rootLines : {"downloader_id=0\n", "", "downloader_id=abc\n", "downloader_id=\n"}) {
    SCOPED_TRACE(rootLines);
    ConfigValues values = LoadFrom("[root]\n" + rootLines + "api_url=" + apiUrl + "\n[user]\nuuid=u\n");
    EXPECT_EQ(values.downloaderId, 0u);
    EXPECT_EQ(values.infoUrl, apiUrl);
  }
}

TEST_F(Config, NeitherIdNorApiUrlGivesEmptyInfoAddress) {
  ConfigValues values = LoadFrom("[root]\n[user]\nuuid=u\n");
  EXPECT_EQ(values.downloaderId, 0u);
  EXPECT_EQ(values.infoUrl, "");
}

TEST_F(Config, PresentIdentifierIsUsedUnchangedAndFileIsNotWritten) {
  // The spaces around '=' and at the end, and the quotes, are stripped, so the value is short-id.
  // The file stays byte for byte the same and the generator is never called.
  const std::string content = "[root]\r\ndownloader_id=1\r\n[user]\r\nuuid = \"short-id\" \r\n";
  ConfigValues values = LoadFrom(content);
  EXPECT_EQ(values.uuid, "short-id");
  EXPECT_FALSE(values.uuidGenerated);
  EXPECT_EQ(values.uuidFile, file_);
  EXPECT_EQ(generator_.calls, 0);
  EXPECT_EQ(ReadFile(file_), content);
}

TEST_F(Config, EmptyIdentifierIsGeneratedAndWrittenKeepingTheRestOfTheFile) {
  // Only the empty uuid line changes. The byte-order mark, the comment line, the tab, the quoted
  // api_url, the other section and the ';' inside a value all stay as they were, and the CRLF
  // ending is kept on the filled-in line.
  const std::string before =
      "\xEF\xBB\xBF; Tarnel\r\n"
      "[root]\r\n"
      "  downloader_id =  12\t\r\n"
      "api_url=\"https://other.test\"\r\n"
      "\r\n"
      "[extra]\r\n"
      "k = v ; not a comment\r\n"
      "[user]\r\n"
      "uuid=\r\n"
      "\r\n";
  ConfigValues values = LoadFrom(before);
  EXPECT_EQ(values.uuid, "GEN-1");
  EXPECT_TRUE(values.uuidGenerated);
  EXPECT_EQ(values.uuidFile, file_);
  std::string expected = before;
  expected.replace(expected.find("uuid=\r\n"), 7, "uuid=GEN-1\r\n");
  EXPECT_EQ(ReadFile(file_), expected);
}

// The second Load finds GEN-1 in the file, so the generator runs once and uuidGenerated is false
// the second time. The missing [user] section is appended after the existing text with "\n"
// endings.
TEST_F(Config, GeneratedIdentifierIsWrittenOnceAndKeptLater) {
  const std::string before = "[root]\ndownloader_id=12\n";
  ConfigValues first = LoadFrom(before);
  ConfigValues second = Load();
  EXPECT_EQ(generator_.calls, 1);
  EXPECT_TRUE(first.uuidGenerated);
  EXPECT_FALSE(second.uuidGenerated);
  EXPECT_EQ(second.uuid, first.uuid);
  EXPECT_EQ(ReadFile(file_), before + "[user]\nuuid=GEN-1\n");
}

// A missing file is created holding only the user section, and FolderEntries shows that no other
// file was left behind.
TEST_F(Config, MissingFileIsCreatedWithTheIdentifier) {
  ConfigValues values = Load();
  EXPECT_EQ(values.downloaderId, 0u);
  EXPECT_EQ(values.infoUrl, "");
  EXPECT_EQ(values.uuid, "GEN-1");
  EXPECT_EQ(ReadFile(file_), "[user]\nuuid=GEN-1\n");
  EXPECT_EQ(FolderEntries(dir_.path()), std::set<std::string>{"config.ini"});
}

// The appended section takes its CRLF line ending from the existing file.
TEST_F(Config, MissingUserSectionIsAddedWithTheFilesLineEnding) {
  ConfigValues values = LoadFrom("[root]\r\ndownloader_id=7\r\n");
  EXPECT_EQ(values.uuid, "GEN-1");
  EXPECT_EQ(ReadFile(file_), "[root]\r\ndownloader_id=7\r\n[user]\r\nuuid=GEN-1\r\n");
}

TEST_F(Config, UnwritableFolderWithoutAConfigHomeKeepsTheIdentifierInMemoryOnly) {
  const std::string before = "[root]\ndownloader_id=12\n";
  WriteFile(file_, before);
  // Mode 0555 takes away write permission; the probe write shows whether that binds the current
  // user, since root can still write and the test is skipped in that case.
  std::filesystem::permissions(dir_.path(), std::filesystem::perms(0555));
  WriteFile(dir_.file("probe"), "x");
  if (std::filesystem::exists(dir_.file("probe"))) GTEST_SKIP() << "permission bits do not bind this user (root)";

  ConfigValues first = Load();
  EXPECT_EQ(first.downloaderId, 12u);
  EXPECT_EQ(first.uuid, "GEN-1");
  // An empty uuidFile marks an identifier that lives only in memory, so each Load generates a new
  // one.
  EXPECT_EQ(first.uuidFile, "");
  EXPECT_EQ(ReadFile(file_), before);
  EXPECT_EQ(FolderEntries(dir_.path()), std::set<std::string>{"config.ini"});
  // The next start makes a new one.
  EXPECT_EQ(Load().uuid, "GEN-2");
}

#ifndef _WIN32
TEST_F(Config, FifoReadsAsAnEmptyProfileWithoutBlockingOrWriting) {
  // A FIFO nobody writes to would block an ordinary open for ever.
  ASSERT_EQ(mkfifo(file_.c_str(), 0644), 0);
  const auto started = std::chrono::steady_clock::now();
  ConfigValues fromFifo = Load();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_EQ(fromFifo.downloaderId, 0u);
  EXPECT_TRUE(fromFifo.infoUrl.empty());
  EXPECT_EQ(fromFifo.uuid, "GEN-1");
  EXPECT_TRUE(std::filesystem::is_fifo(file_));
}
#endif  // _WIN32

TEST_F(Config, OversizedFileReadsAsAnEmptyProfileWithoutWriting) {
  // Within the bound the file is read; one byte past it, it is not a profile.
  std::string content = "[root]\ndownloader_id=12\n[user]\nuuid=KEEP\n;";
  // The content is exactly 64 * 1024 bytes: the header lines, then a ';' comment line padded out
  // with 'x'. At 65536 bytes the file is read; at 65537 it gives defaults, the generator runs, and
  // the file is left untouched.
  content += std::string(64 * 1024 - content.size(), 'x');
  EXPECT_EQ(LoadFrom(content).downloaderId, 12u);
  const ConfigValues oversized = LoadFrom(content + "x");
  EXPECT_EQ(oversized.downloaderId, 0u);
  EXPECT_EQ(oversized.uuid, "GEN-1");
  EXPECT_EQ(ReadFile(file_), content + "x");
}

TEST_F(Config, FileTooNearItsBoundForTheIdentifierKeepsItInMemoryOnly) {
  // Written, the identifier would take the file past what is read as a
  // profile, and the downloader id with it.
  std::string content = "[root]\ndownloader_id=12\n;";
  // The content is 65526 bytes, and appending at least "[user]\nuuid=GEN-1\n" (18 bytes) would
  // make it 65544, past the 65536 bound. The identifier therefore stays in memory, and the
  // unchanged file still yields id 12 on the next Load.
  content += std::string(64 * 1024 - 10 - content.size(), 'x');
  const ConfigValues values = LoadFrom(content);
  EXPECT_EQ(values.downloaderId, 12u);
  EXPECT_EQ(values.uuid, "GEN-1");
  EXPECT_TRUE(values.uuidGenerated);
  EXPECT_EQ(ReadFile(file_), content);
  EXPECT_EQ(Load().downloaderId, 12u);
}

TEST_F(Config, EmptyGeneratorFallsBackToGenerateUuid) {
  // An empty std::function for the generator makes ReadConfig fall back to GenerateUuid, which
  // produces 32 characters.
  ConfigValues values = ReadConfig(file_, kBase, {}, "");
  EXPECT_EQ(values.uuid.size(), 32u);
  EXPECT_EQ(ReadFile(file_), "[user]\nuuid=" + values.uuid + "\n");
}

#ifdef _WIN32
TEST(ConfigFileBeside, TakesEitherSlashOnWindows) {
  EXPECT_EQ(ConfigFileBeside("C:\\Program Files\\Tarnel\\tarnel.exe"), "C:\\Program Files\\Tarnel\\config.ini");
  EXPECT_EQ(ConfigFileBeside("C:/Tools\\x/tarnel.exe"), "C:/Tools\\x/config.ini");
}
#endif

// Everything up to and including the last separator is kept and "config.ini" is appended; with no
// separator, or an empty path, the bare name is returned.
TEST(ConfigFileBeside, UsesTheFolderUpToTheLastSlash) {
  EXPECT_EQ(ConfigFileBeside("/opt/tarnel/bin/tarnel"), "/opt/tarnel/bin/config.ini");
  EXPECT_EQ(ConfigFileBeside("/tarnel"), "/config.ini");
  EXPECT_EQ(ConfigFileBeside("rel/dir/tarnel"), "rel/dir/config.ini");
  EXPECT_EQ(ConfigFileBeside("tarnel"), "config.ini");
#ifndef _WIN32
  EXPECT_EQ(ConfigFileBeside("C:\\apps\\tarnel.exe"), "config.ini") << "a backslash is no separator here";
#endif
  EXPECT_EQ(ConfigFileBeside(""), "config.ini");
}

// Each address ends in its own path; stripping those paths shows that both share one
// scheme-and-host prefix, and that the prefix is http or https.
TEST(ServiceAddresses, InfoAndLogShareTheApiHost) {
  const std::string info = InfoBaseUrl();
  const std::string log = LogUrl();
  const std::string infoPath = "/downloader.php/index/info";
  const std::string logPath = "/downloader.php/index/log";
  ASSERT_TRUE(info.ends_with(infoPath));
  ASSERT_TRUE(log.ends_with(logPath));
  std::string host = info.substr(0, info.size() - infoPath.size());
  EXPECT_EQ(log.substr(0, log.size() - logPath.size()), host);
  EXPECT_TRUE(host.starts_with("http://") || host.starts_with("https://")) << host;
}

TEST(TimeStamp, WritesFieldsAsZeroFilledUppercaseHex) {
  // The fields are year, month, day of week, day, hour, minute, second and milliseconds. As a
  // worked case, 2026 becomes 7EA, 12 becomes 0C, 8 becomes 08, 3 becomes 03, 42 becomes 2A, 22
  // becomes 16 and 123 becomes 07B: two digits for month through second and three for
  // milliseconds, with the day of week skipped.
  EXPECT_EQ(MakeTimeStamp(SystemTime{2026, 12, 2, 8, 3, 42, 22, 123}), "7EA0C08032A1607B");
  EXPECT_EQ(MakeTimeStamp(SystemTime{2024, 1, 0, 2, 3, 4, 5, 6}), "7E80102030405006");
  EXPECT_EQ(MakeTimeStamp(SystemTime{2024, 1, 6, 2, 3, 4, 5, 6}), "7E80102030405006") << "day of week unused";
  // Year 4095 is FFF, the largest three-digit year, so the years in ordinary use give a stamp of
  // 16 characters.
  EXPECT_EQ(MakeTimeStamp(SystemTime{4095, 12, 0, 31, 23, 59, 59, 999}), "FFF0C1F173B3B3E7");
  // The year takes as many digits as it needs.
  EXPECT_EQ(MakeTimeStamp(SystemTime{255, 1, 0, 1, 0, 0, 0, 0}), "FF0101000000000");
  EXPECT_EQ(MakeTimeStamp(SystemTime{4096, 1, 0, 1, 0, 0, 0, 0}), "10000101000000000");
}

// The random part fills the identifier up to 32 characters: a 16-character stamp gets 16 random
// characters, year 255's 15-character stamp gets 17, and year 4096's 17-character stamp gets 15.
TEST(Uuid, TimeStampThenRandomCharactersMakeExactly32) {
  struct Case {
    SystemTime time;
    std::string stamp;
  };
  for (const Case& c :
       {Case{{2026, 12, 2, 8, 3, 42, 22, 123}, "7EA0C08032A1607B"}, Case{{255, 1, 0, 1, 0, 0, 0, 0}, "FF0101000000000"},
        Case{{4096, 1, 0, 1, 0, 0, 0, 0}, "10000101000000000"}}) {
    SCOPED_TRACE(c.stamp);
    std::string uuid = GenerateUuid(c.time);
    ASSERT_EQ(uuid.size(), 32u);
    EXPECT_EQ(uuid.substr(0, c.stamp.size()), c.stamp);
    EXPECT_TRUE(AllFromAlphabet(uuid.substr(c.stamp.size()))) << uuid;
  }
  // Same time, different random part.
  SystemTime t{2026, 12, 2, 8, 3, 42, 22, 123};
  // Two calls with the same time give different results, so the random part comes from each call,
  // not from the time.
  EXPECT_NE(GenerateUuid(t), GenerateUuid(t));
}

TEST(Uuid, WithoutArgumentStartsWithTheCurrentUtcTimeStamp) {
  // The call is bracketed between two stamps of the current time, so the identifier's stamp must
  // fall between them.
  std::string before = MakeTimeStamp();
  std::string uuid = GenerateUuid();
  std::string after = MakeTimeStamp();
  ASSERT_EQ(uuid.size(), 32u);
  // Same-length stamps of fixed-width fields order like the times they stand for.
  ASSERT_EQ(before.size(), 16u);
  EXPECT_LE(before, uuid.substr(0, 16));
  EXPECT_GE(after, uuid.substr(0, 16));
  EXPECT_TRUE(AllFromAlphabet(uuid.substr(16))) << uuid;
}

TEST(RandomAlnumString, DrawsTheRequestedCountFromAll62Characters) {
  // Zero characters gives an empty string. All 62 characters turning up in 5000 draws shows that
  // the whole alphabet is used, and two 16-character draws differ.
  EXPECT_EQ(RandomAlnumString(0), "");
  std::string text = RandomAlnumString(5000);
  ASSERT_EQ(text.size(), 5000u);
  EXPECT_TRUE(AllFromAlphabet(text));
  EXPECT_EQ(std::set<char>(text.begin(), text.end()).size(), 62u);
  EXPECT_NE(RandomAlnumString(16), RandomAlnumString(16));
}

#ifndef _WIN32
// The TZ variable is how POSIX systems choose the local zone.
TEST(CurrentUtcTime, IsTheRealClockInUtcWhateverTheTimeZone) {
  // TZ is put back right after the call, before any check, so the changed zone cannot leak into
  // later tests.
  const char* savedTz = std::getenv("TZ");
  std::string saved = savedTz ? savedTz : "";
  setenv("TZ", "TST-9", 1);  // nine hours east of UTC
  tzset();
  std::time_t before = std::time(nullptr);
  SystemTime now = CurrentUtcTime();
  std::time_t after = std::time(nullptr);
  if (savedTz) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();

  // The fields are converted back with timegm, which treats them as UTC; a result in local time
  // would be nine hours off and fall outside before and after.
  std::tm fields{};
  fields.tm_year = now.year - 1900;
  fields.tm_mon = now.month - 1;
  fields.tm_mday = now.day;
  fields.tm_hour = now.hour;
  fields.tm_min = now.minute;
  fields.tm_sec = now.second;
  std::time_t read = timegm(&fields);
  EXPECT_GE(read, before);
  EXPECT_LE(read, after);
  EXPECT_LT(now.milliseconds, 1000);
  EXPECT_EQ(now.dayOfWeek, fields.tm_wday);  // timegm filled in the true day of the week
}

#endif  // _WIN32

}  // namespace
