/*
 * Buffers appended bytes into 1 MiB blocks, writes each full block to the part file, and then
 * hands it to a background thread that feeds it to SHA-256 (and to BLAKE2b when asked) before
 * returning it to a free list for reuse. Until EnableHashing starts that thread, written blocks go
 * to spare_ and nothing is hashed. Enabling first flushes, then hashes the bytes already on disk,
 * so the digests cover the file from its start. The writer and the thread share the Hasher's
 * queue, free list and busy flag under one mutex, and Drain must run before the hash state is read
 * or reset.
 */
#include "download/hashing_writer.h"

#include <cstring>

namespace tarnel::download {

// The hashing thread and the blocks it shares with the writer.
struct HashingWriter::Hasher {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::unique_ptr<Block>> pending;  // on disk, to be hashed, in file order
  std::vector<std::unique_ptr<Block>> free;    // hashed, ready for reuse
  std::size_t blocks = 0;                      // made so far, at most kBlocks
  bool busy = false;                           // a block is being hashed
  bool stopping = false;
  Sha256 sha;
  std::optional<Blake2b> blake;
  std::thread thread;

  void Hash(const char* data, std::size_t size) {
    sha.Update(data, size);
    if (blake) blake->Update(data, size);
  }
  void Reset() {
    sha.Reset();
    if (blake) blake->Reset();
  }

  void Run() {
    std::unique_lock lock(mutex);
    while (true) {
      // Wakes for new work or for shutdown, and returns only when the queue is empty.
      changed.wait(lock, [this] { return stopping || !pending.empty(); });
      if (pending.empty()) return;
      std::unique_ptr<Block> block = std::move(pending.front());
      pending.pop_front();
      busy = true;
      // The lock is released while hashing so the writer can queue the next block meanwhile; busy
      // tells Drain that a block has left the queue but is not yet hashed.
      lock.unlock();
      Hash(block->data(), block->size());
      lock.lock();
      busy = false;
      block->clear();
      free.push_back(std::move(block));
      // notify_all is needed because a writer waiting in TakeFreeBlock and one waiting in Drain
      // share this one condition variable.
      changed.notify_all();
    }
  }

  // Writer side: waits until every handed-over block is hashed.
  void Drain() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return pending.empty() && !busy; });
  }
};

HashingWriter::HashingWriter(PartFile& file) : file_(file) {}

HashingWriter::~HashingWriter() {
  if (hasher_) {
    {
      std::lock_guard lock(hasher_->mutex);
      hasher_->stopping = true;
      // Queued blocks are dropped unhashed. A block being hashed finishes, then Run sees stopping
      // with an empty queue and returns, so join does not wait for a backlog.
      hasher_->pending.clear();
    }
    hasher_->changed.notify_all();
    hasher_->thread.join();
  }
}

FileError HashingWriter::EnableHashing(bool withBlake2b) {
  if (hasher_) return FileError::kNone;
  // Bytes still buffered are written first, so ReadAll below finds them on disk and hashes them
  // exactly once.
  if (const FileError error = Flush(); error != FileError::kNone) return error;
  auto hasher = std::make_unique<Hasher>();
  if (withBlake2b) hasher->blake.emplace();
  // What an earlier attempt or run left is part of the file too.
  if (const FileError error = file_.ReadAll([&](const char* data, std::size_t size) { hasher->Hash(data, size); });
      error != FileError::kNone) {
    return error;
  }
  // The thread holds a raw pointer; the Hasher stays owned by hasher_ until the destructor has
  // joined the thread.
  hasher->thread = std::thread([raw = hasher.get()] { raw->Run(); });
  hasher_ = std::move(hasher);
  return FileError::kNone;
}

std::unique_ptr<HashingWriter::Block> HashingWriter::TakeFreeBlock() {
  std::unique_ptr<Block> block;
  if (hasher_) {
    std::unique_lock lock(hasher_->mutex);
    // Blocks are allocated lazily up to kBlocks. Past that bound, the writer waits until the
    // thread returns one, which caps the hashing pipeline at four 1 MiB blocks.
    if (hasher_->free.empty() && hasher_->blocks >= kBlocks) {
      hasher_->changed.wait(lock, [this] { return !hasher_->free.empty(); });
    }
    if (!hasher_->free.empty()) {
      block = std::move(hasher_->free.back());
      hasher_->free.pop_back();
    } else {
      // There is no free block yet, but the bound is not reached: the block is counted here and
      // allocated below.
      ++hasher_->blocks;
    }
  } else if (!spare_.empty()) {
    block = std::move(spare_.back());
    spare_.pop_back();
  }
  if (!block) {
    block = std::make_unique<Block>();
    block->reserve(kBlockSize);
  }
  return block;
}

FileError HashingWriter::Append(const char* data, std::size_t size) {
  while (size > 0) {
    if (!current_) current_ = TakeFreeBlock();
    // Example: with 1,000 bytes buffered and 2 MiB appended, the first pass fills the remaining
    // 1,047,576 bytes and flushes the block, and the next pass takes a new block.
    const std::size_t room = kBlockSize - current_->size();
    const std::size_t n = size < room ? size : room;
    current_->insert(current_->end(), data, data + n);
    data += n;
    size -= n;
    if (current_->size() == kBlockSize) {
      // On a failed write, the rest of the data is not appended and the error is returned.
      if (const FileError error = Flush(); error != FileError::kNone) return error;
    }
  }
  return FileError::kNone;
}

FileError HashingWriter::Flush() {
  if (!current_ || current_->empty()) return FileError::kNone;
  std::unique_ptr<Block> block = std::move(current_);
  // Only bytes the write accepted reach the hasher, so the digest follows what is on disk.
  const FileError error = file_.Write(block->data(), block->size());
  if (error != FileError::kNone) {
    block->clear();
    // On failure the block's bytes are dropped rather than retried, and the emptied block is kept
    // for reuse.
    spare_.push_back(std::move(block));
    return error;
  }
  HashBlock(std::move(block));
  return FileError::kNone;
}

void HashingWriter::HashBlock(std::unique_ptr<Block> block) {
  if (!hasher_) {
    block->clear();
    spare_.push_back(std::move(block));
    return;
  }
  {
    std::lock_guard lock(hasher_->mutex);
    hasher_->pending.push_back(std::move(block));
  }
  hasher_->changed.notify_all();
}

FileError HashingWriter::Truncate() {
  if (current_) current_->clear();
  if (hasher_) {
    // Drain runs before Reset, since a block still being hashed would otherwise be added to the
    // fresh state.
    hasher_->Drain();
    hasher_->Reset();
  }
  return file_.Truncate();
}

std::optional<FileDigests> HashingWriter::Digest() {
  if (!hasher_) return std::nullopt;
  // A failed flush gives no digest, because the buffered bytes would be missing from it.
  if (Flush() != FileError::kNone) return std::nullopt;
  hasher_->Drain();
  FileDigests digests;
  digests.sha256 = hasher_->sha.Final();
  if (hasher_->blake) digests.blake2b = hasher_->blake->Final();
  return digests;
}

}  // namespace tarnel::download
