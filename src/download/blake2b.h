#pragma once
// BLAKE2b-512, the hash minisign signs in its default (prehashed) form,
// computed by libsodium.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tarnel::download {

using Blake2bDigest = std::array<std::uint8_t, 64>;

class Blake2b {
 public:
  Blake2b();
  ~Blake2b();
  Blake2b(const Blake2b&) = delete;
  Blake2b& operator=(const Blake2b&) = delete;

  void Update(const void* data, std::size_t size);
  // The digest of everything since construction or the last Reset.
  Blake2bDigest Final();
  void Reset();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tarnel::download
