#pragma once
// The download benchmark's command line.
#include <cstdint>
#include <optional>
#include <string>

namespace tarnel::bench {

inline constexpr std::uint64_t kDefaultSize = std::uint64_t{1} << 30;
inline constexpr std::uint64_t kDefaultDropEvery = std::uint64_t{128} << 20;

struct Options {
  std::uint64_t size = kDefaultSize;
  std::string dir;  // empty: a fresh temporary folder, removed at the end
  int rounds = 2;
  std::uint64_t dropEvery = kDefaultDropEvery;
};

// A size in bytes, optionally ending in K, M or G (KiB, MiB, GiB).
std::optional<std::uint64_t> ParseSize(const std::string& text);
// --size, --dir, --rounds, --drop-every; nothing for anything else.
std::optional<Options> ParseOptions(int argc, char** argv);

}  // namespace tarnel::bench
