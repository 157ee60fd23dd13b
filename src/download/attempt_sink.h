#pragma once
// Where an attempt's body goes: the download's part file (through the
// hashing writer), or memory for a small companion file such as its
// signature. Worker thread only.
#include <cstddef>
#include <cstdint>

#include "download/part_file.h"

namespace tarnel::download {

class AttemptSink {
 public:
  virtual ~AttemptSink() = default;
  // Bytes held so far, buffered ones included.
  virtual std::uint64_t Size() const = 0;
  virtual FileError Append(const char* data, std::size_t size) = 0;
  // Puts every buffered byte where it belongs.
  virtual FileError Flush() = 0;
  // Drops everything held.
  virtual FileError Truncate() = 0;
};

}  // namespace tarnel::download
