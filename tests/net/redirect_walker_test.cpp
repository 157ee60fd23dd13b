// The rules each hop is held to, and the walk from one answer to the next.
#include <gtest/gtest.h>

#include <string>

#include "net/redirect_walker.h"

namespace tarnel::net {
namespace {

WebAddress At(const std::string& text) { return *WebAddress::Parse(text); }

TEST(JudgeHop, PlainHttpOnlyToThisMachineUnlessTheDigestProtectsTheFile) {
  const HopRules strict{};
  const HopRules digest{.plainHttpAnywhere = true};
  EXPECT_EQ(JudgeHop(nullptr, At("https://dl.example.com/"), strict), HopVerdict::kAllowed);
  EXPECT_EQ(JudgeHop(nullptr, At("http://127.0.0.1:1/"), strict), HopVerdict::kAllowed);
  EXPECT_EQ(JudgeHop(nullptr, At("http://dl.example.com/"), strict), HopVerdict::kInsecure);
  EXPECT_EQ(JudgeHop(nullptr, At("http://dl.example.com/"), digest), HopVerdict::kAllowed);
}

TEST(JudgeHop, NoHopReachesThisMachineFromElsewhereOrDowngradesOnIt) {
  const HopRules digest{.plainHttpAnywhere = true};
  const WebAddress remote = At("https://dl.example.com/");
  const WebAddress local = At("https://127.0.0.1:8443/");
  for (const HopRules& rules : {HopRules{}, digest}) {
    EXPECT_EQ(JudgeHop(&remote, At("http://127.0.0.1:8080/admin"), rules), HopVerdict::kInsecure);
    EXPECT_EQ(JudgeHop(&remote, At("https://localhost/"), rules), HopVerdict::kInsecure);
    EXPECT_EQ(JudgeHop(&local, At("http://127.0.0.1:8080/"), rules), HopVerdict::kInsecure);
    EXPECT_EQ(JudgeHop(&local, At("https://127.0.0.1:9443/"), rules), HopVerdict::kAllowed);
    const WebAddress plainLocal = At("http://127.0.0.1/");
    EXPECT_EQ(JudgeHop(&plainLocal, At("http://localhost:2/"), rules), HopVerdict::kAllowed);
    EXPECT_EQ(JudgeHop(&local, At("https://cdn.example.net/"), rules), HopVerdict::kAllowed);
  }
}

TEST(RedirectWalker, FollowsEveryRedirectStatusUpToTheLimit) {
  RedirectWalker walker(At("https://a.example.com/start"), {.maxRedirects = 3});
  EXPECT_EQ(walker.StartVerdict(), HopVerdict::kAllowed);
  EXPECT_EQ(walker.Follow(301, "/one"), RedirectWalker::Step::kFollow);
  EXPECT_EQ(walker.Follow(308, "https://b.example.com/two"), RedirectWalker::Step::kFollow);
  EXPECT_EQ(walker.Follow(303, "three"), RedirectWalker::Step::kFollow);
  EXPECT_EQ(walker.Current().Text(), "https://b.example.com/three");
  EXPECT_EQ(walker.Follow(302, "/four"), RedirectWalker::Step::kRefused);
  EXPECT_EQ(walker.Refusal(), HopVerdict::kTooMany);
  EXPECT_EQ(walker.Current().Text(), "https://b.example.com/three");
}

TEST(RedirectWalker, AnswersThatAreNotRedirectsEndTheWalk) {
  RedirectWalker walker(At("https://a.example.com/"), {});
  for (long status : {200L, 206L, 304L, 404L, 300L})
    EXPECT_EQ(walker.Follow(status, "/x"), RedirectWalker::Step::kDone);
  EXPECT_EQ(walker.Follow(302, ""), RedirectWalker::Step::kDone);
  EXPECT_EQ(walker.Redirects(), 0);
}

TEST(RedirectWalker, ARefusedHopSaysWhyAndWhereWithoutCredentials) {
  RedirectWalker toFile(At("https://a.example.com/"), {});
  EXPECT_EQ(toFile.Follow(302, "file:///etc/passwd"), RedirectWalker::Step::kRefused);
  EXPECT_EQ(toFile.Refusal(), HopVerdict::kNotWeb);

  RedirectWalker toPlain(At("https://a.example.com/"), {});
  EXPECT_EQ(toPlain.Follow(307, "http://me:pw@b.example.com/x"), RedirectWalker::Step::kRefused);
  EXPECT_EQ(toPlain.Refusal(), HopVerdict::kInsecure);
  EXPECT_EQ(toPlain.RefusedTarget(), "http://b.example.com/x");
}

}  // namespace
}  // namespace tarnel::net
