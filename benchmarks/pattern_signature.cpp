/*
 * Writes the pattern file block by block, has the minisign tool make a fresh key pair and sign the
 * file, then reads the public key and the .minisig back. The file, its signature and the keys
 * folder are removed whether signing worked or not.
 */
#include "pattern_signature.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "pattern_block.h"

namespace tarnel::bench {
namespace {

std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Input comes from /dev/null and all output is dropped, so the tool cannot stop at a prompt; only
// exit status 0 counts as success.
bool Run(const std::string& command) { return std::system((command + " </dev/null >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

std::optional<PatternSignature> SignPattern(std::uint64_t size, const std::filesystem::path& folder,
                                            const std::string& name) {
  const std::filesystem::path keys = folder / "keys";
  const std::filesystem::path file = folder / name;
  std::error_code ignored;
  std::filesystem::create_directories(keys, ignored);
  {
    std::ofstream out(file, std::ios::binary);
    PatternBlock pattern;
    for (std::uint64_t offset = 0, index = 0; offset < size; offset += kPatternBlockSize, ++index) {
      // The last block is cut short: with size equal to 2.5 blocks, indexes 0 and 1 write whole
      // blocks and index 2 writes half of one.
      const auto count = static_cast<std::streamsize>(std::min<std::uint64_t>(kPatternBlockSize, size - offset));
      out.write(pattern.Block(index), count);
    }
    if (!out) return std::nullopt;
  }
  const std::string pub = (keys / "bench.pub").string();
  const std::string key = (keys / "bench.key").string();
  // -W makes the secret key without a password and -f overwrites any earlier pair, so the signing
  // step needs no input.
  const bool signedOk = Run("minisign -G -f -W -p '" + pub + "' -s '" + key + "'") &&
                        Run("minisign -S -s '" + key + "' -m '" + file.string() + "'");
  std::optional<PatternSignature> result;
  if (signedOk) {
    const auto parsed = download::ParseMinisignPublicKey(Read(pub));
    if (parsed) result = PatternSignature{*parsed, Read(file.string() + ".minisig")};
  }
  // Cleanup errors go into `ignored`, so a file that is already gone does not throw.
  std::filesystem::remove(file, ignored);
  std::filesystem::remove(file.string() + ".minisig", ignored);
  std::filesystem::remove_all(keys, ignored);
  return result;
}

}  // namespace tarnel::bench
