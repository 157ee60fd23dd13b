#pragma once
// Page messages: the JSON texts the page posts to drive the application,
// turned into one typed command each before anything acts on them, so every
// action has read all it needs before it changes anything. Nothing here
// throws for a bad message: it becomes an error text. UI thread only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/script_text.h"

namespace tarnel::bridge {

struct OpenUrlCommand {
  std::string url;
};
struct InstallCommand {};
struct OpenDnldDirCommand {};
struct DnldArguments {
  std::string url;
  bool silent = false;
  std::optional<std::string> sha256Hex;  // 64 hexadecimal digits, when given
  std::optional<std::string> minisig;    // a signature file's text, when given; checked by the download
};
// "dnld" only repeats the last notification while a download runs or after
// it finished, whatever its members: they matter, and an error in them
// counts, only when a download may start.
struct DnldCommand {
  std::optional<DnldArguments> arguments;
  std::string error;  // why there are no arguments
};
struct DnldCancelCommand {};
struct PostDataCommand {
  std::string eventId;
};
struct CloseCommand {
  bool forceClose = false;
};
// "minimize", "maximize", "restore": the show command.
struct ShowWindowCommand {
  int command = 0;
};
struct ResizeWindowCommand {
  std::optional<int> width;  // nothing: the window's default
  std::optional<int> height;
  std::optional<std::string> windowText;
};
// "mousedown", "mouseup", "mousemove": the window message to post.
struct MouseCommand {
  std::uint32_t message = 0;
  int x = 0;
  int y = 0;
  bool armDrag = false;  // "mousedown" arms the drag
};

using PageCommand = std::variant<OpenUrlCommand, InstallCommand, OpenDnldDirCommand, DnldCommand, DnldCancelCommand,
                                 PostDataCommand, CloseCommand, ShowWindowCommand, ResizeWindowCommand, MouseCommand>;

struct ParsedPageMessage {
  std::optional<PageCommand> command;  // nothing: the message has no effect
  std::string error;                   // why not, when it is worth a line; empty for texts quietly ignored
};

// The message text as the page posted it (nothing for a non-string), narrowed
// and turned into UTF-8; cut at the first NUL character.
std::string DecodePageText(const std::optional<std::string>& text);

// Limits of a page message, checked before any value is built from it, so
// no text can exhaust the stack or the memory of the parse.
inline constexpr std::size_t kMaxPageMessageBytes = base::kMaxPageMessageBytes;
inline constexpr int kMaxPageMessageDepth = 32;

// The deepest nesting of arrays and objects in a JSON text (brackets inside
// strings do not count); stops counting once past `limit`.
int NestingDepth(std::string_view text, int limit);

// One page message: a strict parse of one JSON object with a string
// "msg_type" naming an action (compared byte for byte), then the members of
// "msg_data" that action reads, converted as the JSON library converts them
// (numbers to 32-bit integers truncate fractions and take booleans as 0 or 1;
// a null "msg_data" reads as an empty object; a missing required member is
// an error). Texts that are not an object, have no "msg_type" or name no
// action give neither a command nor an error.
ParsedPageMessage ParsePageCommand(const std::string& utf8);

}  // namespace tarnel::bridge
