// A text given to the build (as TARNEL_WINDOWS_PUBLISHER is) reaches the
// program byte for byte, quotes, backslashes, semicolons and all.
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BuildText, ReachesTheProgramUnchanged) {
  EXPECT_EQ(std::string(TARNEL_TEST_BUILD_TEXT), "Vendor \"Quoted\" Ltd; C:\\path ü 测试");
}

}  // namespace
