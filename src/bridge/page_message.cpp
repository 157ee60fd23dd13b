/*
 * Turns a text the page posted into one typed PageCommand, or an error text, without throwing.
 * ParsePageCommand first rejects texts over the byte limit or nested past the depth limit, then
 * parses with exceptions off, reads "msg_type" and hands "msg_data" to ReadCommand. ReadCommand
 * picks a reader for the action. The readers take members through String, Bool and Int, which use
 * Find, so a missing member reads as null and each failure carries the JSON library's own wording.
 * Texts that are not an object, or that lack "msg_type", give neither a command nor an error.
 */
#include "bridge/page_message.h"

#include <nlohmann/json.hpp>

#include "bridge/protocol.h"
#include "platform/messages.h"
#include "platform/text.h"

namespace tarnel::bridge {
namespace {

using nlohmann::json;

// A member of msg_data, or why it cannot be read: the JSON library's words.
template <class T>
struct Member {
  std::optional<T> value;
  std::string error;
};

// The member `key` of `data` as the library's operator[] finds it: a null
// msg_data is an empty object, a missing member is null, and anything but
// an object or null cannot be indexed at all.
const json* Find(const json& data, const char* key, std::string& error) {
  // One shared null that lives as long as the program, so the pointer Find returns for a missing
  // member or a null msg_data stays valid after the call.
  static const json null;
  if (data.is_null()) return &null;
  if (!data.is_object()) {
    error = std::string("cannot use operator[] with a string argument with ") + data.type_name();
    return nullptr;
  }
  const auto it = data.find(key);
  return it == data.end() ? &null : &*it;
}

bool Has(const json& data, const char* key) { return data.is_object() && data.contains(key); }

Member<std::string> String(const json& data, const char* key) {
  Member<std::string> member;
  const json* value = Find(data, key, member.error);
  if (value == nullptr) return member;
  if (!value->is_string()) {
    member.error = std::string("type must be string, but is ") + value->type_name();
    return member;
  }
  member.value = value->get_ref<const std::string&>();
  return member;
}

Member<bool> Bool(const json& data, const char* key) {
  Member<bool> member;
  const json* value = Find(data, key, member.error);
  if (value == nullptr) return member;
  if (!value->is_boolean()) {
    member.error = std::string("type must be boolean, but is ") + value->type_name();
    return member;
  }
  member.value = value->get<bool>();
  return member;
}

// Integers as the library casts them, fractions truncated toward zero (in
// the 32-bit range only: beyond it the cast is undefined), booleans as 0 or 1.
Member<int> Int(const json& data, const char* key) {
  Member<int> member;
  const json* value = Find(data, key, member.error);
  if (value == nullptr) return member;
  if (value->is_number_float()) {
    const double number = value->get<double>();
    // The bounds admit every double whose truncation fits an int: -2147483648.9 becomes INT_MIN
    // and 2147483647.5 becomes 2147483647, while 2147483648.0 fails. NaN fails both comparisons
    // and is rejected.
    if (!(number > -2147483649.0 && number < 2147483648.0)) {
      member.error = "number out of the 32-bit range: " + value->dump();
      return member;
    }
    member.value = static_cast<int>(number);
  } else if (value->is_number_unsigned()) {
    member.value = static_cast<int>(value->get<std::uint64_t>());
  } else if (value->is_number_integer()) {
    member.value = static_cast<int>(value->get<std::int64_t>());
  } else if (value->is_boolean()) {
    // A boolean reads as a number here, so true gives 1 and false gives 0.
    member.value = value->get<bool>() ? 1 : 0;
  } else {
    member.error = std::string("type must be number, but is ") + value->type_name();
  }
  return member;
}

// Exactly 64 characters, each a hexadecimal digit of either case.
bool IsSha256Hex(const std::string& text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

ParsedPageMessage Failed(std::string error) { return {std::nullopt, std::move(error)}; }

// The error is stored inside the DnldCommand, not in ParsedPageMessage, because it only counts
// once a download may start. "url" is checked first, then "silent", so the first bad one is the
// error reported. "sha256" and "minisig" are optional, but a present one must be a string; a
// present null fails with "type must be string, but is null".
DnldCommand ReadDnld(const json& data) {
  DnldCommand command;
  const auto url = String(data, "url");
  if (!url.value) {
    command.error = url.error;
    return command;
  }
  const auto silent = Bool(data, "silent");
  if (!silent.value) {
    command.error = silent.error;
    return command;
  }
  DnldArguments arguments{*url.value, *silent.value, std::nullopt, std::nullopt};
  if (Has(data, "sha256")) {
    const auto sha256 = String(data, "sha256");
    if (!sha256.value || !IsSha256Hex(*sha256.value)) {
      // A string that is not 64 hex digits gets its own message; a value that is not a string
      // keeps the library's wording.
      command.error = sha256.value ? "sha256 must be 64 hexadecimal digits" : sha256.error;
      return command;
    }
    arguments.sha256Hex = *sha256.value;
  }
  if (Has(data, "minisig")) {
    const auto minisig = String(data, "minisig");
    if (!minisig.value) {
      command.error = minisig.error;
      return command;
    }
    arguments.minisig = *minisig.value;
  }
  command.arguments = std::move(arguments);
  return command;
}

ParsedPageMessage ReadResize(const json& data) {
  ResizeWindowCommand command;
  // Width, then height: an absent key leaves that size empty, meaning the window's default. The
  // first bad value fails the whole message, so no resize is half applied.
  for (const auto& [key, target] : {std::pair{"width", &command.width}, std::pair{"height", &command.height}}) {
    if (!Has(data, key)) continue;
    const auto number = Int(data, key);
    if (!number.value) return Failed(number.error);
    *target = *number.value;
  }
  if (Has(data, "window_text")) {
    const auto text = String(data, "window_text");
    if (!text.value) return Failed(text.error);
    command.windowText = *text.value;
  }
  return {command, {}};
}

// Both coordinates are required; whether the drag is armed comes from the caller, not the page.
ParsedPageMessage ReadMouse(const json& data, std::uint32_t message, bool armDrag) {
  const auto x = Int(data, "x");
  if (!x.value) return Failed(x.error);
  const auto y = Int(data, "y");
  if (!y.value) return Failed(y.error);
  return {MouseCommand{message, *x.value, *y.value, armDrag}, {}};
}

// The action that `type` names, with the members it reads from `data`.
ParsedPageMessage ReadCommand(std::string_view type, const json& data) {
  using namespace protocol;
  if (type == kOpenUrl) {
    const auto url = String(data, "url");
    return url.value ? ParsedPageMessage{OpenUrlCommand{*url.value}, {}} : Failed(url.error);
  }
  if (type == kInstall) return {InstallCommand{}, {}};
  if (type == kOpenDnldDir) return {OpenDnldDirCommand{}, {}};
  // ReadDnld always yields a command; any error it has is carried inside that command.
  if (type == kDnld) return {ReadDnld(data), {}};
  if (type == kPostData) {
    const auto event = String(data, "event_id");
    return event.value ? ParsedPageMessage{PostDataCommand{*event.value}, {}} : Failed(event.error);
  }
  if (type == kClose) {
    const auto force = Bool(data, "force_close");
    return force.value ? ParsedPageMessage{CloseCommand{*force.value}, {}} : Failed(force.error);
  }
  if (type == kMinimize) return {ShowWindowCommand{platform::SW_SHOWMINIMIZED}, {}};
  if (type == kMaximize) return {ShowWindowCommand{platform::SW_SHOWMAXIMIZED}, {}};
  if (type == kRestore) return {ShowWindowCommand{platform::SW_SHOWNORMAL}, {}};
  if (type == kResizeWindow) return ReadResize(data);
  if (type == kMouseDown) return ReadMouse(data, platform::WM_LBUTTONDOWN, true);
  if (type == kMouseUp) return ReadMouse(data, platform::WM_LBUTTONUP, false);
  if (type == kMouseMove) return ReadMouse(data, platform::WM_MOUSEMOVE, false);
  if (type == kDnldCancel) return {DnldCancelCommand{}, {}};
  // An unknown "msg_type" is dropped quietly, with no error line.
  return {};  // no such action: nothing, and nothing worth a line
}

}  // namespace

std::string DecodePageText(const std::optional<std::string>& text) {
  // A missing text becomes an empty string before it is narrowed and converted.
  return platform::AnsiToUtf8(platform::NarrowThreadAcp(text.value_or(std::string())));
}

// This scans the raw text without parsing it, so the depth check costs one pass and no stack. It
// tracks strings and backslash escapes so that brackets inside strings don't count. A closing
// bracket at depth 0 is ignored. Example: {"a":[1,"]["]} gives 2.
int NestingDepth(std::string_view text, int limit) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      // Stops as soon as the limit is passed; the caller only needs to know the text is too deep.
      if (deepest > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

ParsedPageMessage ParsePageCommand(const std::string& utf8) {
  // The size check runs first, so the depth scan and the parse only ever see bounded text.
  if (utf8.size() > kMaxPageMessageBytes) return Failed("page message of " + std::to_string(utf8.size()) + " bytes");
  if (NestingDepth(utf8, kMaxPageMessageDepth) > kMaxPageMessageDepth) {
    return Failed("page message nested deeper than " + std::to_string(kMaxPageMessageDepth));
  }
  // With exceptions off, malformed text or trailing content after the one value gives a discarded
  // value instead of a throw.
  const json message = json::parse(utf8, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) return Failed("not one JSON value");
  if (!message.is_object()) return {};
  const auto type = message.find("msg_type");
  if (type == message.end()) return {};
  // A "msg_type" that is present but not a string is an error, unlike a missing one.
  if (!type->is_string()) return Failed(std::string("type must be string, but is ") + type->type_name());
  static const json null;
  const auto data = message.find("msg_data");
  // A missing "msg_data" is passed as null, which Find treats like an empty object.
  return ReadCommand(type->get_ref<const std::string&>(), data == message.end() ? null : *data);
}

}  // namespace tarnel::bridge
