/*
 * Decides what the page may do by comparing base::OriginOf against the trusted origin the view
 * recorded. base::IsWebUrl decides which addresses may leave for the desktop's browser or load in
 * frames.
 */
#include "platform/win32/webview2/webview2_policy.h"

#include "base/url_rules.h"

namespace tarnel::platform::win32::webview2 {

bool AcceptsMessageFrom(const std::string& source, const std::string& trustedOrigin) {
  return !trustedOrigin.empty() && base::OriginOf(source) == trustedOrigin;
}

NavigationDecision DecideNavigation(const std::string& uri, const std::string& trustedOrigin, bool userInitiated) {
  NavigationDecision decision;
  // The default decision cancels nothing and opens nothing.
  if (!trustedOrigin.empty() && base::OriginOf(uri) == trustedOrigin) return decision;
  decision.cancel = true;
  // A navigation started by script is only cancelled, never handed out.
  if (userInitiated && base::IsWebUrl(uri)) decision.openOutside = uri;
  return decision;
}

bool AllowsFrameNavigation(const std::string& uri) { return base::IsWebUrl(uri) || uri == "about:srcdoc"; }

std::optional<std::string> NewWindowTarget(const std::string& uri) {
  if (!base::IsWebUrl(uri)) return std::nullopt;
  return uri;
}

}  // namespace tarnel::platform::win32::webview2
