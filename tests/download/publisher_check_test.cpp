// The publisher rule: the signer's name is the required publisher exactly,
// and a refusal names both readably on one line.
#include "download/publisher_check.h"

#include <gtest/gtest.h>

namespace tarnel::download {
namespace {

TEST(PublisherMismatch, OnlyTheVeryNameIsThePublisher) {
  EXPECT_EQ(PublisherMismatch("Tarnel Test Publisher", "Tarnel Test Publisher"), std::nullopt);
  EXPECT_EQ(PublisherMismatch("Tarnel Prüfverlag 测试", "Tarnel Prüfverlag 测试"), std::nullopt);
  // No case folding, no trimming, no prefix.
  EXPECT_EQ(PublisherMismatch("tarnel test publisher", "Tarnel Test Publisher"),
            R"(signed by "tarnel test publisher", not by "Tarnel Test Publisher")");
  EXPECT_TRUE(PublisherMismatch("Tarnel Test Publisher ", "Tarnel Test Publisher").has_value());
  EXPECT_TRUE(PublisherMismatch("Tarnel Test Publisher Ltd", "Tarnel Test Publisher").has_value());
  EXPECT_TRUE(PublisherMismatch("Tarnel", "Tarnel Test Publisher").has_value());
  EXPECT_TRUE(PublisherMismatch("", "Tarnel Test Publisher").has_value());
  // A name that only reads the same (a right-to-left override inside) is not it.
  EXPECT_TRUE(PublisherMismatch("Tarnel\u202E Test Publisher", "Tarnel Test Publisher").has_value());
}

TEST(PublisherMismatch, TheReasonIsOneReadableLineWhateverTheNames) {
  EXPECT_EQ(PublisherMismatch("Evil\nCorp \"quoted\" back\\slash", "Vendor"),
            R"(signed by "Evil\u{000A}Corp \"quoted\" back\\slash", not by "Vendor")");
  EXPECT_EQ(QuotedForLog("Tarnel\u202E lanraT"), R"("Tarnel\u{202E} lanraT")");
  EXPECT_EQ(QuotedForLog(std::string("a\xff"
                                     "b\xc3",
                                     4)),
            R"("a\xFFb\xC3")");
  EXPECT_EQ(QuotedForLog("Prüfverlag 测试"), "\"Prüfverlag 测试\"");
  EXPECT_EQ(QuotedForLog(""), "\"\"");
}

}  // namespace
}  // namespace tarnel::download
