/*
 * Turns the benchmark's arguments into Options, reading byte counts with ParseSize, which accepts
 * a number with an optional single K, M or G suffix.
 */
#include "bench_options.h"

#include <cstdlib>
#include <exception>

namespace tarnel::bench {

std::optional<std::uint64_t> ParseSize(const std::string& text) {
  std::size_t used = 0;
  std::uint64_t value = 0;
  try {
    // stoull throws on text with no leading digits or an out-of-range value; used counts the
    // characters it read.
    value = std::stoull(text, &used);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const std::string suffix = text.substr(used);
  if (suffix.empty()) return value;
  // Each suffix is a binary shift, so "16M" gives 16 << 20 = 16777216; anything after the digits
  // other than one such letter is rejected.
  if (suffix == "K" || suffix == "k") return value << 10;
  if (suffix == "M" || suffix == "m") return value << 20;
  if (suffix == "G" || suffix == "g") return value << 30;
  return std::nullopt;
}

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A flag given as the last argument has no value and falls to the rejecting branch.
    const bool hasValue = i + 1 < argc;
    if (arg == "--size" && hasValue) {
      const auto size = ParseSize(argv[++i]);
      if (!size || *size == 0) return std::nullopt;
      options.size = *size;
    } else if (arg == "--dir" && hasValue) {
      options.dir = argv[++i];
    } else if (arg == "--drop-every" && hasValue) {
      const auto every = ParseSize(argv[++i]);
      if (!every || *every == 0) return std::nullopt;
      options.dropEvery = *every;
    } else if (arg == "--rounds" && hasValue) {
      options.rounds = std::atoi(argv[++i]);
      if (options.rounds < 1) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace tarnel::bench
