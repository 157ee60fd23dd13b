#pragma once
// Whole UTF-8 characters, and the ones that must not reach a name the user
// reads (a file name, the window's title): control characters and the
// bidirectional formatting marks that reorder how a text reads. Pure
// functions; safe on any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnel::base {

// Length of the UTF-8 sequence starting with `lead`; 0 for a byte that cannot
// start one.
std::size_t Utf8SequenceLength(unsigned char lead);

// Whether the `length` bytes at the start of `bytes` are one well-formed
// UTF-8 character: continuation bytes only, and a second byte that rules out
// overlong forms, surrogates and code points above U+10FFFF.
bool IsWellFormedUtf8(std::string_view bytes, std::size_t length);

// The code point of one well-formed sequence.
std::uint32_t DecodeUtf8(std::string_view sequence);

// C0 and C1 controls, DEL, and the bidirectional marks, embeddings,
// overrides and isolates ("exe.txt" shown for "txt.exe").
bool IsControlOrBidi(std::uint32_t code);

// `text` without control and bidirectional formatting characters and without
// bytes that are not part of a well-formed character.
std::string WithoutControlOrBidi(std::string_view text);

}  // namespace tarnel::base
