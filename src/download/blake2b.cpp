/*
 * Wraps libsodium's generichash state behind a private struct, so the header needs no libsodium
 * include. Each hasher starts at the full 64-byte output, is fed through Update and read through
 * Final. Final resets the state, so the same object can hash again.
 */
#include "download/blake2b.h"

#include <sodium.h>

#include <cstdlib>

namespace tarnel::download {

struct Blake2b::State {
  crypto_generichash_state hash;
};

Blake2b::Blake2b() : state_(std::make_unique<State>()) {
  // Picks the fastest implementation once; later calls return at once.
  if (sodium_init() < 0) std::abort();
  Reset();
}

Blake2b::~Blake2b() = default;

void Blake2b::Reset() { crypto_generichash_init(&state_->hash, nullptr, 0, crypto_generichash_BYTES_MAX); }

void Blake2b::Update(const void* data, std::size_t size) {
  crypto_generichash_update(&state_->hash, static_cast<const unsigned char*>(data), size);
}

Blake2bDigest Blake2b::Final() {
  Blake2bDigest digest{};
  crypto_generichash_final(&state_->hash, digest.data(), digest.size());
  // Resetting here means the next Update starts a fresh digest instead of touching a finalized
  // state.
  Reset();
  return digest;
}

}  // namespace tarnel::download
