#pragma once
// Writes a download into its part file in large blocks and, when asked,
// computes the file's SHA-256 (and BLAKE2b-512 for a prehashed signature)
// on a thread of its own while the next block arrives, so hashing does not
// slow the transfer down. Both hashes take the same pass over each block.
//
// Threads: every member is called on the download worker; the hashing thread
// is private. Blocks go to the hasher only after they are on disk, and come
// back for reuse when hashed; at most kBlocks are in use, so memory stays
// bounded whatever the file's size.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "download/attempt_sink.h"
#include "download/blake2b.h"
#include "download/part_file.h"
#include "download/sha256.h"

namespace tarnel::download {

// What the hashing thread computed over the whole file.
struct FileDigests {
  Sha256Digest sha256{};
  std::optional<Blake2bDigest> blake2b;  // when asked for
};

class HashingWriter : public AttemptSink {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{1} << 20;
  static constexpr std::size_t kBlocks = 4;

  explicit HashingWriter(PartFile& file);
  ~HashingWriter() override;
  HashingWriter(const HashingWriter&) = delete;
  HashingWriter& operator=(const HashingWriter&) = delete;

  // From now on the whole file is hashed, what is on disk already first:
  // SHA-256 always, BLAKE2b-512 too `withBlake2b`.
  FileError EnableHashing(bool withBlake2b = false);

  FileError Append(const char* data, std::size_t size) override;
  // Puts every buffered byte on disk.
  FileError Flush() override;
  // Drops everything: the buffer, the file's content and the hashes so far.
  FileError Truncate() override;
  // Bytes of the file, buffered ones included.
  std::uint64_t Size() const override { return file_.Size() + (current_ ? current_->size() : 0); }
  // Flushes and waits for the hasher; the digests of the whole file. Nothing
  // when hashing was not enabled.
  std::optional<FileDigests> Digest();

 private:
  using Block = std::vector<char>;
  struct Hasher;

  std::unique_ptr<Block> TakeFreeBlock();
  void HashBlock(std::unique_ptr<Block> block);

  PartFile& file_;
  std::unique_ptr<Block> current_;
  std::vector<std::unique_ptr<Block>> spare_;  // used without hashing
  std::unique_ptr<Hasher> hasher_;
};

}  // namespace tarnel::download
