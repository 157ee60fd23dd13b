#pragma once
// Following redirects one hop at a time, with the transport rules applied to
// every address before it is asked. libcurl's own following is never used:
// it would ask a hop before anybody could judge it.
//
// The download and the event reports walk with it; the info request does not
// follow redirects at all. One walker per transfer; any one thread.
#include <string>
#include <string_view>

#include "net/web_address.h"

namespace tarnel::net {

// 301, 302, 303, 307 and 308: the answers that name another address.
bool IsRedirectStatus(long status);

// The Location header of the transfer's last answer; empty when it had none.
std::string LocationOf(CURL* curl);

struct HopRules {
  // Plain http to any host may be asked: the file's digest is checked at the
  // end, whatever the path. Never a hop to this machine from elsewhere.
  bool plainHttpAnywhere = false;
  long maxRedirects = 5;
};

enum class HopVerdict {
  kAllowed,
  kNotWeb,    // not an http or https address with a host
  kInsecure,  // plain http to another machine, or a hop that would reach this machine's services
  kTooMany,   // more redirects than the rules allow
};

// Whether `to` may be asked, coming from `from` (nothing for the first
// address). Plain http only to this machine unless the rules allow it; a hop
// from another host to this machine, or from https to plain http on it, is
// refused: a remote server must not make Tarnel probe local services.
HopVerdict JudgeHop(const WebAddress* from, const WebAddress& to, const HopRules& rules);

class RedirectWalker {
 public:
  RedirectWalker(WebAddress start, HopRules rules);

  // The address to ask now.
  const WebAddress& Current() const { return current_; }
  // The verdict on the first address; later hops are judged by Follow.
  HopVerdict StartVerdict() const { return JudgeHop(nullptr, current_, rules_); }
  int Redirects() const { return redirects_; }

  enum class Step { kDone, kFollow, kRefused };
  // The current address answered with `status` and `location`. A redirect
  // moves on to its target (kFollow) when the rules allow it; kRefused with
  // Refusal() telling why otherwise; anything else is the final answer.
  Step Follow(long status, const std::string& location);
  HopVerdict Refusal() const { return refusal_; }
  // The target that was refused, for a log line (redacted).
  const std::string& RefusedTarget() const { return refusedTarget_; }

 private:
  WebAddress current_;
  HopRules rules_;
  int redirects_ = 0;
  HopVerdict refusal_ = HopVerdict::kAllowed;
  std::string refusedTarget_;
};

}  // namespace tarnel::net
