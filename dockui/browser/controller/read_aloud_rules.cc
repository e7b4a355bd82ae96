#include "dockui/browser/controller/read_aloud_rules.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "dockui/browser/read_aloud/read_aloud_service.h"
#include "platform/toolkit/runtime/errors.h"

namespace dockui::browser {

namespace http = ::orrindale::ferrane::services::http;
using ::ferrane::Ref;

double NextPlaybackRate(double rate) {
  if (rate >= 2.0) return 0.75;
  if (rate >= 1.75) return 2.0;
  if (rate >= 1.5) return 1.75;
  if (rate >= 1.25) return 1.5;
  if (rate >= 1.0) return 1.25;
  if (rate >= 0.75) return 1.0;
  return 0.75;
}

toolkit::Duration SeekPositionOf(int32_t milliseconds) {
  // Integer rounding: halves away from zero on both sides of zero.
  const int64_t ms = milliseconds;
  const int64_t seconds = ms >= 0 ? (ms + 500) / 1000 : -((-ms + 500) / 1000);
  return std::chrono::seconds(seconds);
}

bool ReadingHasEnded(int32_t positionMs, int32_t durationMs) { return positionMs / 1000 == durationMs / 1000; }

std::string ReadAloudCheckUrl() { return ReadAloudServiceUrl() + "/v1:checkUrl"; }

Ref<authenticated_http::AuthenticatedHttpRequest> ReadAloudCheckRequest(const std::string& url,
                                                                       const std::string& token,
                                                                       const std::string& apiKey) {
  // Members in this order: the service reads the object as written.
  nlohmann::ordered_json body;
  body["url"] = url;
  body["allowSpeculation"] = false;
  body["authorizationInfo"]["token"] = token;

  authenticated_http::AuthenticatedHttpRequest request;
  request.set_authmode(authenticated_http::NO_AUTH_HEADER);
  http::HttpRequest& post = *request.mutable_http();
  post.set_method(http::POST);
  post.set_url(ReadAloudCheckUrl());
  http::HttpHeader& key = *post.add_headers();
  key.set_name(kReadAloudApiKeyHeader);
  key.set_value(apiKey);
  post.set_bodycontenttype("application/json");
  // Texts that are not UTF-8 are replaced rather than refused: the check then
  // names a URL the page never had, which the service does not support.
  post.set_body(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return Ref(std::move(request));
}

std::optional<bool> ReadIsSupported(const std::string& body) {
  nlohmann::json answer;
  try {
    answer = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    throw toolkit::FormatException(e.what());
  }
  if (!answer.is_object()) throw toolkit::TypeError("The check answer is not a JSON object");
  auto supported = answer.find("isSupported");
  if (supported == answer.end()) return std::nullopt;
  if (!supported->is_boolean()) throw toolkit::TypeError("\"isSupported\" is not a boolean");
  return supported->get<bool>();
}

}  // namespace dockui::browser
