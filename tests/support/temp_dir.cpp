/*
 * Gives each test its own temporary folder, removed with everything in it when the TempDir is
 * destroyed, plus helpers to read, write and split whole files.
 */
#include "support/temp_dir.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace tarnel::test {

TempDir::TempDir() {
  // A new folder with a random name; create_directory fails on one that exists.
  static std::mt19937_64 random{std::random_device{}()};
  // The generator is shared between all TempDirs, so drawing from it is locked. The suffix is
  // reduced modulo 10^9, giving at most nine digits. After 100 names that already exist,
  // construction throws.
  static std::mutex mutex;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint64_t suffix;
    {
      std::lock_guard lock(mutex);
      suffix = random();
    }
    auto candidate = std::filesystem::temp_directory_path() / ("tarnel-test-" + std::to_string(suffix % 1000000000));
    std::error_code ec;
    if (std::filesystem::create_directory(candidate, ec)) {
      // Replacing the permissions with owner_all leaves the folder to its owner alone, mode 0700
      // on POSIX.
      std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, ec);
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make folders that a test made read-only removable again.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Adds owner rights to each folder found so that remove_all can enter and empty it. Errors
    // only end the walk early, so the destructor never throws.
    if (it->is_directory(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   ec);
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// Splits on '\n' only, so '\r' stays in the line. A final newline adds no empty line, while
// "a\n\nb" gives "a", "" and "b". Empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace tarnel::test
