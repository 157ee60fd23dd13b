/*
 * Judges each redirect hop before it is asked. Follow resolves the Location against the current
 * address, then checks the hop count and the transport rules, and only when all pass does current_
 * move on. The refusal reason and target stay readable by the caller afterwards.
 */
#include "net/redirect_walker.h"

#include "net/perform.h"

namespace tarnel::net {

bool IsRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string LocationOf(CURL* curl) { return std::string(HeaderValue(curl, "Location")); }

HopVerdict JudgeHop(const WebAddress* from, const WebAddress& to, const HopRules& rules) {
  // A null `from` (the first address) passes once this transport check does; the loopback checks
  // below apply only to hops.
  if (!to.IsTrustedTransport() && !rules.plainHttpAnywhere) return HopVerdict::kInsecure;
  if (from != nullptr && to.IsThisMachine()) {
    if (!from->IsThisMachine()) return HopVerdict::kInsecure;
    if (from->IsHttps() && !to.IsHttps()) return HopVerdict::kInsecure;
  }
  return HopVerdict::kAllowed;
}

RedirectWalker::RedirectWalker(WebAddress start, HopRules rules) : current_(std::move(start)), rules_(rules) {}

RedirectWalker::Step RedirectWalker::Follow(long status, const std::string& location) {
  // A redirect without a Location is an answer like any other.
  if (!IsRedirectStatus(status) || location.empty()) return Step::kDone;
  std::optional<WebAddress> next = current_.Resolve(location);
  if (!next) {
    refusal_ = HopVerdict::kNotWeb;
    refusedTarget_ = "(not a web address)";
    return Step::kRefused;
  }
  // Set before the count and rule checks, so a refusal by either still names the target; cleared
  // once the hop is taken.
  refusedTarget_ = next->Redacted();
  // With maxRedirects 5, the sixth redirect is refused, because redirects_ is already 5 when it
  // arrives.
  if (redirects_ >= rules_.maxRedirects) {
    refusal_ = HopVerdict::kTooMany;
    return Step::kRefused;
  }
  if (const HopVerdict verdict = JudgeHop(&current_, *next, rules_); verdict != HopVerdict::kAllowed) {
    refusal_ = verdict;
    return Step::kRefused;
  }
  ++redirects_;
  current_ = std::move(*next);
  refusedTarget_.clear();
  return Step::kFollow;
}

}  // namespace tarnel::net
