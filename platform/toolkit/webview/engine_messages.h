// platform/toolkit/webview/engine_messages.h
//
// Reading the engine's messages. Everything here is defensive: a missing or
// mistyped field reads as empty, unknown fields are ignored, and text that is
// not a JSON object is a malformed message (never an exception).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/toolkit/webview/web_resource_error.h"

namespace toolkit::webview::internal {

// Field readers: the value of `key` in object `j`, or empty (null, "", 0,
// false) when it is missing, has another type, or `j` is not an object.
const nlohmann::json& Field(const nlohmann::json& j, const char* key);
std::string Str(const nlohmann::json& j, const char* key);
std::optional<std::string> OptStr(const nlohmann::json& j, const char* key);
int64_t Int(const nlohmann::json& j, const char* key, int64_t fallback = 0);
bool Bool(const nlohmann::json& j, const char* key);

struct EngineMessage {
  enum class Kind { kMalformed, kAnswer, kError, kEvent };
  Kind kind = Kind::kMalformed;
  int64_t id = 0;              // answers and errors
  std::string method;          // events
  std::string sessionId;       // "" for the browser's own messages
  std::string errorMessage;    // errors
  nlohmann::json body = nlohmann::json::object();  // an answer's result, an event's params
};

// ParseEngineMessage("{\"id\":3,\"result\":{}}").kind  // kAnswer
EngineMessage ParseEngineMessage(std::string_view text);

// The resource error of an engine error text ("net::ERR_CONNECTION_REFUSED"
// → connect, -102, domain "net"). Names outside the table have code 0 and
// type unknown; CERT_ and SSL_ names are handshake failures.
WebResourceError NetResourceError(const std::string& errorText, const std::string& url);

// The JSON text of an evaluation's result object: undefined, functions,
// symbols and values JSON cannot hold (NaN, infinities, -0, big integers)
// give "null".
std::string EvaluationResultText(const nlohmann::json& remoteObject);

}  // namespace toolkit::webview::internal
