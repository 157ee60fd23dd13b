/*
 * Checks UTF-8 one character at a time and removes controls and bidirectional marks.
 * WithoutControlOrBidi takes the sequence length from the lead byte, validates the whole sequence,
 * decodes it, and keeps it only when IsControlOrBidi is false.
 */
#include "base/utf8_characters.h"

namespace tarnel::base {

std::size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool IsWellFormedUtf8(std::string_view bytes, std::size_t length) {
  if (length == 0 || length > bytes.size()) return false;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  for (std::size_t j = 1; j < length; ++j) {
    if ((static_cast<unsigned char>(bytes[j]) & 0xC0) != 0x80) return false;
  }
  if (length < 3) return true;
  const auto second = static_cast<unsigned char>(bytes[1]);
  // For these four leads the second byte alone decides, so E0 80 80 (overlong) and ED A0 80 (a
  // surrogate) are refused.
  if (lead == 0xE0) return second >= 0xA0;
  if (lead == 0xED) return second <= 0x9F;
  if (lead == 0xF0) return second >= 0x90;
  if (lead == 0xF4) return second <= 0x8F;
  return true;
}

std::uint32_t DecodeUtf8(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (bytes.size() == 1) return lead;
  // The mask keeps the lead's payload bits: 0x7F >> 2 = 0x1F for two bytes, 0x0F for three and
  // 0x07 for four.
  std::uint32_t code = lead & (0x7F >> bytes.size());
  for (std::size_t i = 1; i < bytes.size(); ++i) code = (code << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
  return code;
}

bool IsControlOrBidi(std::uint32_t code) {
  if (code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F)) return true;
  return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

std::string WithoutControlOrBidi(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8SequenceLength(static_cast<unsigned char>(text[i]));
    // A bad byte, including a lead of length 0, is dropped alone and scanning resumes at the next
    // byte, so a valid character right after it survives.
    if (!IsWellFormedUtf8(text.substr(i), length)) {
      ++i;
      continue;
    }
    const std::string_view character = text.substr(i, length);
    i += length;
    if (!IsControlOrBidi(DecodeUtf8(character))) kept += character;
  }
  return kept;
}

}  // namespace tarnel::base
