/*
 * Serves each package's reference page under /pages/<id>/, a generated package.json for it and an
 * HTML index of the whole catalogue at "/". HandlePage resolves the package from the route's first
 * capture and sends the bare folder to its slash form. It then answers package.json from the
 * catalogue entry and any other name from the built-in page assets. Absolute addresses are built
 * by RequestBaseUrl from the request and fallbackBase_. The endpoint keeps only a reference to the
 * catalogue, so the catalogue must outlive it.
 */
#include "page_endpoint.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "bridge/protocol.h"
#include "catalog.h"
#include "http_helpers.h"
#include "info_endpoint.h"
#include "page_assets.h"

namespace tarnel::standin {
namespace {

// Replaces the four characters that could end a double-quoted attribute or open markup; the index
// writes every attribute in double quotes.
std::string EscapeHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// One plain-text 404, shared by unknown packages and unknown page files.
void NotFound(httplib::Response& response) {
  response.status = 404;
  response.set_content("not found\n", "text/plain");
}

}  // namespace

PageEndpoint::PageEndpoint(const Catalog& catalog, std::string fallbackBase)
    : catalog_(catalog), fallbackBase_(std::move(fallbackBase)) {}

void PageEndpoint::HandlePage(const httplib::Request& request, httplib::Response& response) const {
  // matches[1] holds the digits captured by the route; an id that ParsePackageId rejects gives no
  // package and so the same 404 as an unknown one.
  const auto id = ParsePackageId(request.matches[1].str());
  const Package* package = id ? catalog_.Find(*id) : nullptr;
  if (package == nullptr) {
    NotFound(response);
    return;
  }
  const std::string rest = request.matches[2].str();
  // "/pages/7" has an empty second capture and is redirected to "/pages/7/" so that the page's
  // relative references such as "page.js" resolve inside the folder.
  if (rest.empty()) {
    response.set_redirect("/pages/" + std::to_string(package->id) + "/", 301);
    return;
  }
  // "/" means index.html; otherwise the leading slash is dropped, so "/page.css" becomes
  // "page.css", and the result must still pass IsPlainFileName below.
  const std::string name = rest == "/" ? "index.html" : rest.substr(1);
  // The page may change between service versions; never let it go stale.
  response.set_header("Cache-Control", "no-cache");
  // package.json is generated per request and checked before the asset lookup, so it needs no
  // asset entry.
  if (name == "package.json") {
    response.set_content(PackageJson(*package, RequestBaseUrl(request, fallbackBase_)), "application/json");
    return;
  }
  const PageAsset* asset = IsPlainFileName(name) ? FindPageAsset(name) : nullptr;
  if (asset == nullptr) {
    NotFound(response);
    return;
  }
  response.set_content(reinterpret_cast<const char*>(asset->bytes), asset->size, std::string(ContentTypeForName(name)));
}

void PageEndpoint::HandleIndex(const httplib::Request& request, httplib::Response& response) const {
  const std::string base = RequestBaseUrl(request, fallbackBase_);
  std::string html =
      "<!doctype html><meta charset=\"utf-8\"><title>tarnel-service</title>"
      "<h1>tarnel-service</h1><p>Stand-in download service. Packages:</p><ul>";
  for (const Package& package : catalog_.packages()) {
    const std::string id = std::to_string(package.id);
    const std::string info = std::string(protocol::kInfoPath) + "?id=" + id;
    html += "<li>" + id + ": " + EscapeHtml(package.name) + " &mdash; <a href=\"" + info + "\">info</a>, <a href=\"" +
            EscapeHtml(InfoEndpoint::PageUrl(package, base)) + "\">page</a></li>";
  }
  html += "</ul>\n";
  response.set_content(html, "text/html; charset=utf-8");
}

std::string PageEndpoint::PackageJson(const Package& package, const std::string& base) {
  const std::string installer = IsAbsoluteHttpUrl(package.installer)
                                    ? package.installer
                                    : base + "/files/" + EncodePathSegment(package.installer);
  nlohmann::json body{
      {"id", package.id}, {"name", package.name}, {"installer_url", installer}, {"homepage", package.homepage}};
  // sha256 is present only when the catalogue entry has one, including digests that
  // StandinService::LoadData filled in at start.
  if (!package.sha256.empty()) {
    body["sha256"] = package.sha256;
  }
  // Compact output that keeps non-ASCII names as UTF-8 and replaces invalid UTF-8 with U+FFFD
  // instead of throwing.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tarnel::standin
