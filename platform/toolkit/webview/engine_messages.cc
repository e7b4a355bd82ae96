/*
 * Turns the engine's JSON text into typed values without trusting its shape. ParseEngineMessage
 * parses with a nesting bound and sorts the message into answer, error or event, starting from
 * malformed and changing the kind only once the needed fields are there. All its reads go through
 * Field and the typed readers built on it, which give an empty value instead of throwing.
 * NetResourceError and EvaluationResultText are separate helpers that convert an error text and an
 * evaluation's result object.
 */
#include "platform/toolkit/webview/engine_messages.h"

#include <cstring>

#include "platform/toolkit/runtime/bounded_json.h"

namespace toolkit::webview::internal {

using Json = nlohmann::json;

// Returns a reference into j, or to one shared null, so j must outlive the result. A member that
// holds JSON null cannot be told from a missing one.
const Json& Field(const Json& j, const char* key) {
  static const Json kNull;
  if (!j.is_object()) return kNull;
  auto it = j.find(key);
  return it == j.end() ? kNull : *it;
}
std::string Str(const Json& j, const char* key) {
  const Json& v = Field(j, key);
  return v.is_string() ? v.get<std::string>() : std::string();
}
// Unlike Str, this tells a missing or mistyped member from one that holds an empty string.
std::optional<std::string> OptStr(const Json& j, const char* key) {
  const Json& v = Field(j, key);
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}
// A number written as 3.0 is stored as floating point, so it gives the fallback.
int64_t Int(const Json& j, const char* key, int64_t fallback) {
  const Json& v = Field(j, key);
  return v.is_number_integer() ? v.get<int64_t>() : fallback;
}
bool Bool(const Json& j, const char* key) {
  const Json& v = Field(j, key);
  // The type test must come first, since get<bool> throws on another type; 1 and "true" read as
  // false.
  return v.is_boolean() && v.get<bool>();
}

namespace {

// ---------------------------------------------------------------- net errors

struct NetError {
  // Stored without the "net::" and "ERR_" prefixes, which NetResourceError strips before it
  // compares.
  const char* name;
  int code;
  WebResourceErrorType type;
};

// The engine's net error numbers for the names it reports.
constexpr NetError kNetErrors[] = {
    {"FAILED", -2, WebResourceErrorType::kUnknown},
    {"ABORTED", -3, WebResourceErrorType::kUnknown},
    {"FILE_NOT_FOUND", -6, WebResourceErrorType::kFileNotFound},
    {"TIMED_OUT", -7, WebResourceErrorType::kTimeout},
    {"ACCESS_DENIED", -10, WebResourceErrorType::kUnknown},
    {"BLOCKED_BY_CLIENT", -20, WebResourceErrorType::kUnknown},
    {"CONNECTION_CLOSED", -100, WebResourceErrorType::kConnect},
    {"CONNECTION_RESET", -101, WebResourceErrorType::kConnect},
    {"CONNECTION_REFUSED", -102, WebResourceErrorType::kConnect},
    {"CONNECTION_ABORTED", -103, WebResourceErrorType::kUnknown},
    {"CONNECTION_FAILED", -104, WebResourceErrorType::kUnknown},
    {"NAME_NOT_RESOLVED", -105, WebResourceErrorType::kHostLookup},
    {"INTERNET_DISCONNECTED", -106, WebResourceErrorType::kUnknown},
    {"SSL_PROTOCOL_ERROR", -107, WebResourceErrorType::kFailedSslHandshake},
    {"ADDRESS_UNREACHABLE", -109, WebResourceErrorType::kUnknown},
    {"SSL_VERSION_OR_CIPHER_MISMATCH", -113, WebResourceErrorType::kFailedSslHandshake},
    {"CONNECTION_TIMED_OUT", -118, WebResourceErrorType::kUnknown},
    {"CERT_COMMON_NAME_INVALID", -200, WebResourceErrorType::kFailedSslHandshake},
    {"CERT_DATE_INVALID", -201, WebResourceErrorType::kFailedSslHandshake},
    {"CERT_AUTHORITY_INVALID", -202, WebResourceErrorType::kFailedSslHandshake},
    {"CERT_CONTAINS_ERRORS", -203, WebResourceErrorType::kFailedSslHandshake},
    {"CERT_REVOKED", -206, WebResourceErrorType::kFailedSslHandshake},
    {"CERT_INVALID", -207, WebResourceErrorType::kFailedSslHandshake},
    {"INVALID_URL", -300, WebResourceErrorType::kBadUrl},
    {"UNKNOWN_URL_SCHEME", -302, WebResourceErrorType::kUnsupportedScheme},
    {"TOO_MANY_REDIRECTS", -310, WebResourceErrorType::kRedirectLoop},
    {"INVALID_RESPONSE", -320, WebResourceErrorType::kUnknown},
    {"EMPTY_RESPONSE", -324, WebResourceErrorType::kUnknown},
};

}  // namespace

// The top level of a message with every nested array and object left out:
// enough to tell which call an answer belongs to.
Json TopLevelOf(std::string_view text) {
  // Returning false drops the value being started. The outermost object starts at depth 0 and is
  // kept; anything nested starts at depth 1 or more, so {"id":3,"result":{"a":1}} comes out as
  // {"id":3}.
  Json::parser_callback_t flat = [](int depth, Json::parse_event_t event, Json&) {
    return !((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
             depth >= 1);
  };
  return Json::parse(text, flat, /*allow_exceptions=*/false);
}

EngineMessage ParseEngineMessage(std::string_view text) {
  EngineMessage out;
  // A page shapes evaluation results and some event parameters; copying or
  // writing out a value recurses once per level, so deeper ones are not taken.
  // An answer that nests too deeply still ends its call, as an error.
  bool tooDeep = false;
  Json message = toolkit::ParseBoundedJson(text, toolkit::kMaxJsonNesting, &tooDeep);
  if (tooDeep) {
    const Json top = TopLevelOf(text);
    const Json& id = Field(top, "id");
    // An event has no id, so one that nests too deeply stays malformed and is not reported by its
    // method.
    if (!id.is_number_integer()) return out;
    out.id = id.get<int64_t>();
    out.sessionId = Str(top, "sessionId");
    out.kind = EngineMessage::Kind::kError;
    out.errorMessage = "The engine's answer nests deeper than " + std::to_string(toolkit::kMaxJsonNesting) +
                       " levels";
    return out;
  }
  if (message.is_discarded() || !message.is_object()) return out;
  out.sessionId = Str(message, "sessionId");
  const Json& id = Field(message, "id");
  // The id decides between answer and event. A null id counts as none, while an id of another
  // type, such as "7", leaves the message malformed.
  if (!id.is_null()) {
    if (!id.is_number_integer()) return out;
    out.id = id.get<int64_t>();
    const Json& error = Field(message, "error");
    // An error member wins over a result. If it has no message text, the kind is still kError,
    // with an empty errorMessage.
    if (!error.is_null()) {
      out.kind = EngineMessage::Kind::kError;
      out.errorMessage = Str(error, "message");
      return out;
    }
    out.kind = EngineMessage::Kind::kAnswer;
    // Without an object here, body keeps its default {}, so readers can look up fields in it
    // either way.
    if (const Json& result = Field(message, "result"); result.is_object()) out.body = result;
    return out;
  }
  out.method = Str(message, "method");
  if (out.method.empty()) return out;
  out.kind = EngineMessage::Kind::kEvent;
  if (const Json& params = Field(message, "params"); params.is_object()) out.body = params;
  return out;
}

WebResourceError NetResourceError(const std::string& errorText, const std::string& url) {
  std::string name = errorText;
  // Each prefix is optional but the order matters: "net::ERR_TIMED_OUT" becomes "ERR_TIMED_OUT",
  // then "TIMED_OUT", which the table maps to -7 and kTimeout.
  for (const char* prefix : {"net::", "ERR_"}) {
    if (name.rfind(prefix, 0) == 0) name.erase(0, std::strlen(prefix));
  }
  WebResourceError error{.errorCode = 0,
                         .description = errorText,
                         .domain = "net",
                         .errorType = WebResourceErrorType::kUnknown,
                         .failingUrl = url};
  // Set before the table search so that a certificate name the table lacks keeps this type with
  // code 0; a table entry overrides both.
  if (name.rfind("CERT_", 0) == 0 || name.rfind("SSL_", 0) == 0) {
    error.errorType = WebResourceErrorType::kFailedSslHandshake;
  }
  for (const auto& e : kNetErrors) {
    if (name == e.name) {
      error.errorCode = e.code;
      error.errorType = e.type;
    }
  }
  return error;
}

std::string EvaluationResultText(const Json& remoteObject) {
  // Tested before the type, because NaN has the type "number" and would pass the next check.
  if (Field(remoteObject, "unserializableValue").is_string()) return "null";
  const std::string type = Str(remoteObject, "type");
  if (type == "undefined" || type == "function" || type == "symbol") return "null";
  const Json& value = Field(remoteObject, "value");
  // A missing value reads as null and gives "null". Strings keep their JSON quotes, and invalid
  // UTF-8 is replaced, where the default handler would throw.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}


}  // namespace toolkit::webview::internal
