/*
 * Turns the argument list into ServiceOptions, one option at a time. ParseCommandLine takes each
 * value from "--name=value" or from the next argument and passes sizes, counts and ports to the
 * local parsers. It throws UsageError for an unknown option, a missing value or a malformed
 * number. When an option repeats, the later value overrides the earlier one. UsageText is the help
 * text that main prints for --help.
 */
#include "command_line.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

namespace tarnel::standin {
namespace {

// Decimal digits with an optional K, M or G (binary multiples) at the end.
std::uint64_t ParseSize(const std::string& option, const std::string& text) {
  // For "8M" the multiplier is 2^20 and the digits are "8", which gives 8388608 bytes.
  std::uint64_t multiplier = 1;
  std::string digits = text;
  if (!digits.empty()) {
    switch (digits.back()) {
      case 'K':
      case 'k': multiplier = 1ULL << 10; break;
      case 'M':
      case 'm': multiplier = 1ULL << 20; break;
      case 'G':
      case 'g': multiplier = 1ULL << 30; break;
      default: break;
    }
    // Only a recognised suffix is removed; with "8X" the digits stay as they are, from_chars stops
    // at the X and the value fails.
    if (multiplier != 1) {
      digits.pop_back();
    }
  }
  std::uint64_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value);
  // A bare suffix such as "K" leaves no digits and fails. The division test stops the
  // multiplication from wrapping: 17179869184G would overflow 64 bits, so it is refused.
  // from_chars rejects signs and reports digit strings too long for 64 bits.
  if (digits.empty() || error != std::errc() || stop != end ||
      value > std::numeric_limits<std::uint64_t>::max() / multiplier) {
    throw UsageError(option + " needs a number of bytes, not \"" + text + "\"");
  }
  return value * multiplier;
}

// A positive decimal count.
std::uint64_t ParseCount(const std::string& option, const std::string& text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Zero is refused, so "1M:0" fails instead of cutting no answers.
  if (text.empty() || error != std::errc() || stop != end || value == 0) {
    throw UsageError(option + " needs a positive count after \":\", not \"" + text + "\"");
  }
  return value;
}

int ParsePort(const std::string& text) {
  int value = -1;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Port 0 is accepted because the listener then picks a free port.
  if (text.empty() || error != std::errc() || stop != end || value < 0 || value > 65535) {
    throw UsageError("--port needs a port number from 0 to 65535, not \"" + text + "\"");
  }
  return value;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine result;
  ServiceOptions& options = result.options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    std::optional<std::string> inlineValue;
    // Only options starting with "--" are split at the first '='. The value may be empty, so
    // "--bind=" yields "", which --bind then refuses.
    if (const auto equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
      inlineValue = name.substr(equals + 1);
      name.resize(equals);
    }
    // Help only sets a flag and parsing goes on, so a later bad option still throws.
    if (name == "--help" || name == "-h") {
      result.show_help = true;
      continue;
    }
    // Takes the inline value when there is one; otherwise it consumes the next argument by
    // advancing i, so that argument is not read again as an option. It is called only by options
    // that need a value, so a trailing "--port" fails with "needs a value".
    const auto value = [&]() -> std::string {
      if (inlineValue) {
        return *inlineValue;
      }
      if (i + 1 >= arguments.size()) {
        throw UsageError(name + " needs a value");
      }
      return arguments[++i];
    };
    if (name == "--port") {
      options.port = ParsePort(value());
    } else if (name == "--bind") {
      options.bindAddress = value();
      if (options.bindAddress.empty()) {
        throw UsageError("--bind needs an address");
      }
    } else if (name == "--catalog") {
      options.catalogFile = value();
    } else if (name == "--files") {
      options.filesDir = value();
    } else if (name == "--log-file") {
      options.logFile = value();
    } else if (name == "--request-log") {
      options.requestLog = value();
    } else if (name == "--demo-size") {
      options.demoSize = ParseSize(name, value());
    } else if (name == "--rate") {
      options.rate = ParseSize(name, value());
    } else if (name == "--drop-after") {
      // BYTES[:COUNT]; COUNT defaults to one answer.
      const std::string text = value();
      const auto colon = text.find(':');
      // With no colon, substr up to npos takes the whole text. "1M:3" cuts the first 3 longer
      // answers after 1048576 bytes each, and "1M" alone cuts one.
      options.dropAfter = ParseSize(name, text.substr(0, colon));
      options.dropCount = 1;
      if (colon != std::string::npos) {
        options.dropCount = ParseCount(name, text.substr(colon + 1));
      }
    } else {
      // Quotes the argument as it was written, including any "=value" part.
      throw UsageError("unknown option \"" + arguments[i] + "\" (see --help)");
    }
  }
  return result;
}

std::string UsageText() {
  return R"(Usage: tarnel-service [options]

Stand-in download service for Tarnel: answers the info and log requests,
serves the reference page and installer files.

Options:
  --port N             port to listen on (default 8765; 0 picks a free one)
  --bind ADDR          address to listen on (default 127.0.0.1)
  --catalog FILE       JSON catalogue of packages (default: built-in demo, id 1)
  --files DIR          also serve the files in DIR under /files/<name>; a
                       <name>.minisig there is the signature served beside
                       <name> (the demo installer's too)
  --log-file FILE      append every reported event to FILE as a JSON line
  --request-log FILE   append "METHOD target" to FILE for every request
  --demo-size BYTES    size of the demo installer (default 8M; K, M, G allowed)
  --rate BYTES         pace installer downloads to BYTES per second
                       (default unlimited; K, M, G allowed)
  --drop-after BYTES[:COUNT]
                       close the connection after BYTES bytes of body in the
                       first COUNT answers from /files/ that are longer
                       (default COUNT 1), so that clients must resume
  -h, --help           show this text

Events are also printed to standard output, one JSON line each.
Stops on SIGINT or SIGTERM.
)";
}

}  // namespace tarnel::standin
