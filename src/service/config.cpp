/*
 * Reads config.ini beside the executable for the downloader id, the info address and the client
 * identifier, and makes an identifier when none is stored. ReadConfig ties these together. The id
 * chooses between a formatted info address and the raw api_url entry. The identifier comes from
 * config.ini, or is generated from a hex time stamp plus rand() characters and written back. When
 * config.ini cannot be written, the per-user identity file takes its place.
 */
#include "service/config.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iomanip>
#include <mutex>
#include <sstream>
#include <string_view>

#include "base/profile_file.h"
#include "bridge/protocol.h"
#include "service/build_config.h"
#include "service/user_identity.h"

namespace tarnel::service {
namespace {

// GenerateUuid pads or cuts every identifier to exactly this length.
constexpr size_t kUuidLength = 32;
constexpr std::string_view kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

}  // namespace

std::string InfoBaseUrl() { return std::string(kApiBase).append(protocol::kInfoPath); }
std::string LogUrl() { return std::string(kApiBase).append(protocol::kLogPath); }

SystemTime CurrentUtcTime() {
  using namespace std::chrono;
  // Truncating to milliseconds first makes subseconds() count milliseconds, and floor to days
  // gives the UTC midnight that both the date and the time of day are measured from.
  const auto now = time_point_cast<milliseconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date(day);
  const hh_mm_ss time(now - day);
  SystemTime t{};
  t.year = static_cast<uint16_t>(static_cast<int>(date.year()));
  t.month = static_cast<uint16_t>(static_cast<unsigned>(date.month()));
  t.dayOfWeek = static_cast<uint16_t>(weekday(day).c_encoding());
  t.day = static_cast<uint16_t>(static_cast<unsigned>(date.day()));
  t.hour = static_cast<uint16_t>(time.hours().count());
  t.minute = static_cast<uint16_t>(time.minutes().count());
  t.second = static_cast<uint16_t>(time.seconds().count());
  t.milliseconds = static_cast<uint16_t>(time.subseconds().count());
  return t;
}

std::string MakeTimeStamp(const SystemTime& t) {
  // uint16_t prints as a number, and setw covers only the next field, so the year gets no padding:
  // 2026 prints as 7EA.
  std::ostringstream out;
  out << std::uppercase << std::hex << std::setfill('0') << t.year << std::setw(2) << t.month << std::setw(2) << t.day
      << std::setw(2) << t.hour << std::setw(2) << t.minute << std::setw(2) << t.second << std::setw(3)
      << t.milliseconds;
  return out.str();
}

std::string MakeTimeStamp() { return MakeTimeStamp(CurrentUtcTime()); }

std::string RandomAlnumString(size_t count) {
  static std::once_flag seeded;
  // call_once keeps later calls from reseeding, which would restart the same sequence within one
  // second.
  std::call_once(seeded, [] { std::srand(static_cast<unsigned>(std::time(nullptr))); });
  std::string text;
  text.reserve(count);
  for (size_t i = 0; i < count; ++i) text += kAlphabet[static_cast<size_t>(std::rand()) % kAlphabet.size()];
  return text;
}

std::string GenerateUuid(const SystemTime& now) {
  std::string uuid = MakeTimeStamp(now);
  // The min keeps the subtraction from wrapping when the stamp has 32 or more characters; resize
  // then cuts it to 32. A 16-character stamp gets 16 random characters.
  uuid += RandomAlnumString(kUuidLength - std::min(uuid.size(), kUuidLength));
  uuid.resize(kUuidLength);
  return uuid;
}

std::string GenerateUuid() { return GenerateUuid(CurrentUtcTime()); }

std::string ConfigFileBeside(const std::string& executablePath) {
#ifdef _WIN32
  // Windows paths separate folders with either slash.
  size_t slash = executablePath.find_last_of("\\/");
#else
  size_t slash = executablePath.rfind('/');
#endif
  // slash + 1 keeps the separator, so C:\App\tarnel.exe gives C:\App\config.ini and a bare name
  // gives just config.ini.
  std::string folder = slash == std::string::npos ? std::string() : executablePath.substr(0, slash + 1);
  return folder + "config.ini";
}

std::string FormatInfoUrl(const std::string& infoBase, unsigned downloaderId) {
  // The id is an unsigned number in the file and in every event report, so it
  // goes out as unsigned digits here too, also above INT_MAX.
  return infoBase + "?id=" + std::to_string(downloaderId);
}

unsigned ReadDownloaderId(const std::string& configFile) {
  return base::GetPrivateProfileInt("root", "downloader_id", 0, configFile);
}

ConfigValues ReadConfig(const std::string& configFile, const std::string& infoBase,
                        const std::function<std::string()>& generateUuid, const std::string& configHome) {
  ConfigValues values;
  values.downloaderId = ReadDownloaderId(configFile);
  // A nonzero id wins, and api_url is then not read at all.
  if (values.downloaderId != 0) {
    values.infoUrl = FormatInfoUrl(infoBase, values.downloaderId);
  } else {
    values.infoUrl = base::GetPrivateProfileString("root", "api_url", "", configFile);
  }
  values.uuid = base::GetPrivateProfileString("user", "uuid", "", configFile);
  if (!values.uuid.empty()) {
    values.uuidFile = configFile;
    return values;
  }
  // An empty std::function falls back to the built-in generator.
  const std::string generated = generateUuid ? generateUuid() : GenerateUuid();
  if (base::WritePrivateProfileString("user", "uuid", generated, configFile)) {
    values.uuid = generated;
    values.uuidGenerated = true;
    values.uuidFile = configFile;
    return values;
  }
  // config.ini cannot hold it: the user's own file keeps it from run to run.
  const std::string userFile = UserIdentityFile(configHome, values.downloaderId);
  // An identifier kept from an earlier run replaces the one just generated, so the identity stays
  // the same while config.ini stays unwritable, and uuidGenerated stays false.
  if (std::optional<std::string> kept = ReadUserIdentity(userFile)) {
    values.uuid = *kept;
    values.uuidFile = userFile;
    return values;
  }
  values.uuid = generated;
  values.uuidGenerated = true;
  // uuidFile stays empty when this store fails, which marks an identifier that lives in memory
  // only.
  if (WriteUserIdentity(userFile, generated)) values.uuidFile = userFile;
  return values;
}

}  // namespace tarnel::service
