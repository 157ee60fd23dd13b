#pragma once
// The keys, files and signatures the real minisign tool made for the tests
// (tests/download/make_signatures.sh), and edits of them.
#include <sodium.h>

#include <string>
#include <vector>

#include "download/minisign.h"
#include "support/temp_dir.h"

namespace tarnel::download::signaturetest {

inline std::string Fixture(const std::string& name) {
  return test::ReadFile(std::string(TARNEL_SIGNATURES) + "/" + name);
}

inline MinisignPublicKey Key(const std::string& name = "key.pub") { return *ParseMinisignPublicKey(Fixture(name)); }

// The lines of a signature file, and the file made of lines again.
using test::SplitLines;
inline std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

inline std::vector<unsigned char> FromBase64(const std::string& text) {
  std::vector<unsigned char> bytes(text.size());
  std::size_t length = 0;
  sodium_base642bin(bytes.data(), bytes.size(), text.c_str(), text.size(), nullptr, &length, nullptr,
                    sodium_base64_VARIANT_ORIGINAL);
  bytes.resize(length);
  return bytes;
}
inline std::string ToBase64(const std::vector<unsigned char>& bytes) {
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating zero
  return text;
}

}  // namespace tarnel::download::signaturetest
