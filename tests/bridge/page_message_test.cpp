// Parsing page messages and reading their members.
#include <gtest/gtest.h>

#include "bridge/page_message.h"

#include "platform/messages.h"

namespace tarnel::bridge {
namespace {

// The command of the kind asked for (a copy: the parse is a temporary).
template <class T>
T As(const ParsedPageMessage& parsed) {
  EXPECT_TRUE(parsed.command.has_value()) << parsed.error;
  if (!parsed.command || !std::holds_alternative<T>(*parsed.command)) {
    ADD_FAILURE() << "another command";
    return T{};
  }
  return std::get<T>(*parsed.command);
}

bool Ignored(const ParsedPageMessage& parsed) { return !parsed.command && parsed.error.empty(); }
bool Failed(const ParsedPageMessage& parsed) { return !parsed.command && !parsed.error.empty(); }

TEST(PageMessage, ActionsAreFoundByExactNameOnlyAndNonMessagesAreIgnored) {
  EXPECT_EQ(As<OpenUrlCommand>(ParsePageCommand(R"({"msg_type":"open_url","msg_data":{"url":"u"},"x":1})")).url, "u");
  EXPECT_EQ(As<MouseCommand>(ParsePageCommand(R"({"msg_type":"mousemove","msg_data":{"x":1,"y":2}})")).message,
            platform::WM_MOUSEMOVE);
  EXPECT_EQ(As<ShowWindowCommand>(ParsePageCommand(R"({"msg_type":"restore"})")).command, platform::SW_SHOWNORMAL);
  for (const char* type : {"Close", "CLOSE", " close", "close ", "", "dnld ", "mouse_move"}) {
    EXPECT_TRUE(Ignored(ParsePageCommand(R"({"msg_type":")" + std::string(type) + R"(","msg_data":{}})"))) << type;
  }
  for (const char* text : {"[]", "\"msg_type\"", R"({"type":"install"})", "null", "7"}) {
    EXPECT_TRUE(Ignored(ParsePageCommand(text))) << text;
  }
  for (const char* text : {R"({"msg_type":null})", "{} {}", "", R"({"msg_type":"install"} // c)"}) {
    EXPECT_TRUE(Failed(ParsePageCommand(text))) << text;
  }
}

TEST(PageMessage, MembersAreReadAsTheLibraryConvertsThemOrTheMessageFails) {
  const auto resize = [](const std::string& data) {
    return ParsePageCommand(R"({"msg_type":"resize_window","msg_data":)" + data + "}");
  };
  const ResizeWindowCommand sized = As<ResizeWindowCommand>(resize(R"({"width":300.9,"height":true})"));
  EXPECT_EQ(sized.width, 300);
  EXPECT_EQ(sized.height, 1);
  EXPECT_EQ(sized.windowText, std::nullopt);
  EXPECT_EQ(As<ResizeWindowCommand>(resize(R"({"width":-2.9,"window_text":"t"})")).width, -2);
  EXPECT_EQ(As<ResizeWindowCommand>(resize("null")).width, std::nullopt);
  // Not an object: no member is there.
  EXPECT_EQ(As<ResizeWindowCommand>(resize(R"("wide")")).height, std::nullopt);
  for (const char* bad : {R"({"width":"1"})", R"({"width":3e9})", R"({"height":null})", R"({"window_text":7})"}) {
    EXPECT_TRUE(Failed(resize(bad))) << bad;
  }
  // Required members: missing is an error, and so is a msg_data that is
  // neither an object nor null.
  EXPECT_TRUE(Failed(ParsePageCommand(R"({"msg_type":"close"})")));
  EXPECT_TRUE(Failed(ParsePageCommand(R"({"msg_type":"close","msg_data":{"force_close":1}})")));
  EXPECT_TRUE(As<CloseCommand>(ParsePageCommand(R"({"msg_type":"close","msg_data":{"force_close":true}})")).forceClose);
  EXPECT_TRUE(Failed(ParsePageCommand(R"({"msg_type":"mousedown","msg_data":{"x":1}})")));
  EXPECT_TRUE(Failed(ParsePageCommand(R"({"msg_type":"post_data","msg_data":"x"})")));
  EXPECT_TRUE(As<MouseCommand>(ParsePageCommand(R"({"msg_type":"mousedown","msg_data":{"x":1,"y":-3}})")).armDrag);
}

TEST(PageMessage, DnldKeepsItsErrorForWhenADownloadMayStart) {
  const auto dnld = [](const std::string& data) {
    return As<DnldCommand>(ParsePageCommand(R"({"msg_type":"dnld","msg_data":)" + data + "}"));
  };
  const DnldCommand good =
      dnld(R"({"url":"https://x/y.exe","silent":true,"sha256":")" + std::string(64, 'A') + R"("})");
  ASSERT_TRUE(good.arguments);
  EXPECT_EQ(good.arguments->url, "https://x/y.exe");
  EXPECT_TRUE(good.arguments->silent);
  EXPECT_EQ(good.arguments->sha256Hex, std::string(64, 'A'));
  EXPECT_FALSE(good.arguments->minisig);
  EXPECT_EQ(dnld(R"({"url":"u","silent":false,"minisig":"untrusted comment: x\n"})").arguments->minisig,
            "untrusted comment: x\n");
  for (const char* bad : {R"({"url":"u"})", R"({"silent":true})", R"({"url":1,"silent":true})", R"("text")",
                          R"({"url":"u","silent":true,"sha256":"abc"})", R"({"url":"u","silent":true,"sha256":null})",
                          R"({"url":"u","silent":true,"minisig":7})", R"({"url":"u","silent":true,"minisig":["x"]})",
                          R"({"url":"u","silent":true,"minisig":null})"}) {
    const DnldCommand command = dnld(bad);
    EXPECT_FALSE(command.arguments) << bad;
    EXPECT_FALSE(command.error.empty()) << bad;
  }
}

TEST(PageMessage, TextsBeyondTheSizeOrDepthLimitAreRefusedBeforeParsing) {
  // 32 levels in all pass; 33 do not, whatever is around them.
  const auto nested = [](int levels) {
    std::string data = "1";
    for (int i = 1; i < levels; ++i) data = "[" + data + "]";
    return R"({"msg_type":"x","msg_data":)" + data + "}";
  };
  EXPECT_FALSE(Failed(ParsePageCommand(nested(32))));
  EXPECT_TRUE(Failed(ParsePageCommand(nested(33))));
  // Far too deep to ever be built: refused without touching the parser.
  EXPECT_TRUE(Failed(ParsePageCommand(std::string(200000, '['))));
  // Brackets inside strings, escaped quotes included, are text.
  const std::string quoted = R"({"msg_type":"x","msg_data":")" + std::string(100, '[') + R"(\"[[["})";
  EXPECT_FALSE(Failed(ParsePageCommand(quoted)));
  EXPECT_EQ(NestingDepth(R"(["\\",[1]])", 99), 2);
  EXPECT_EQ(NestingDepth(R"(["\"]",[[1]]])", 99), 3);

  const std::string head = R"({"msg_type":"x","msg_data":")";
  const std::string fits = head + std::string(kMaxPageMessageBytes - head.size() - 2, 'a') + "\"}";
  ASSERT_EQ(fits.size(), kMaxPageMessageBytes);
  EXPECT_FALSE(Failed(ParsePageCommand(fits)));
  EXPECT_TRUE(Failed(ParsePageCommand(fits + " ")));
}

TEST(PageMessage, DecodingCutsAtNulAndTreatsNoTextAsEmpty) {
  EXPECT_EQ(DecodePageText(std::string("ab\0cd", 5)), "ab");
  EXPECT_EQ(DecodePageText(std::nullopt), "");
  EXPECT_EQ(DecodePageText("标题"), "标题");
}

}  // namespace
}  // namespace tarnel::bridge
