/*
 * Answers an info request by parsing the id, looking it up in the catalogue and returning the
 * package's name with its page address. The page address is the package's own page when it has
 * one, and otherwise the reference page under the base taken from the request's Host header.
 */
#include "info_endpoint.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "catalog.h"
#include "http_helpers.h"

namespace tarnel::standin {

InfoEndpoint::InfoEndpoint(const Catalog& catalog, std::string fallbackBase)
    : catalog_(catalog), fallbackBase_(std::move(fallbackBase)) {}

void InfoEndpoint::Handle(const httplib::Request& request, httplib::Response& response) const {
  const auto id = ParsePackageId(request.get_param_value("id"));
  // A missing id parameter reads as an empty string, which does not parse, so it ends in the same
  // 404 as an unknown id.
  const Package* package = id ? catalog_.Find(*id) : nullptr;
  if (package == nullptr) {
    SetJsonAnswer(response, 404, {{"code", 404}});
    return;
  }
  const std::string base = RequestBaseUrl(request, fallbackBase_);
  SetJsonAnswer(response, 200, {{"code", 200}, {"data", {{"name", package->name}, {"url1", PageUrl(*package, base)}}}});
}

std::string InfoEndpoint::PageUrl(const Package& package, const std::string& base) {
  if (!package.page.empty()) {
    return package.page;
  }
  return base + "/pages/" + std::to_string(package.id) + "/index.html";
}

}  // namespace tarnel::standin
