// libFuzzer target: any bytes as a download's signature file (what a server
// or the page sends) go through the minisign reader and, when read, the
// checks against a key and a file name. Nothing may crash, and what is read
// keeps the reader's promises: at most kMaxSignatureText bytes were read, and
// the trusted comment is one line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "download/minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnel::download;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto signature = ParseMinisignSignature(text);
  if (!signature) return 0;
  if (size > kMaxSignatureText || signature->trustedComment.find('\n') != std::string::npos) {
    std::fprintf(stderr, "minisig_fuzzer: broken promise (%zu bytes)\n", size);
    __builtin_trap();
  }
  static const auto key = ParseMinisignPublicKey("RWT4OvXVZcOIxUhcGyv00Lso9aAlDSSC5Zs3EbdJirXCzyXb63c64Upb");
  MinisignPublicKey matching = *key;
  matching.keyId = signature->keyId;  // so the fuzzer gets past the key id to the signature checks
  (void)CheckSignatureEnvelope(*signature, matching, "setup.exe", "setup.exe");
  (void)VerifyPrehashed(*signature, matching, Blake2bDigest{});
  (void)VerifyLegacy(*signature, matching, {data, size});
  return 0;
}
