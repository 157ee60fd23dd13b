#pragma once
// A minisign signature of the benchmark's generated file, made by the real
// minisign tool with a key pair made for the run.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "download/minisign.h"

namespace tarnel::bench {

struct PatternSignature {
  download::MinisignPublicKey key;
  std::string text;  // the .minisig file
};

// Writes the `size`-byte pattern file as `name` into `folder`, signs it
// (prehashed, minisign's default) and removes it again; nothing when the
// tool is missing or fails.
std::optional<PatternSignature> SignPattern(std::uint64_t size, const std::filesystem::path& folder,
                                            const std::string& name);

}  // namespace tarnel::bench
