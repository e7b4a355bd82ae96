/*
 * Carries calls between the app and a page script as JSON text. On the way out, pageCall encodes
 * the request with RequestJson and evaluates a method call on the page object, and MergeResult
 * decodes what comes back. On the way in, DispatchChannel checks the channel, parses the message
 * and starts the bridge call, for which MergePayload can fill the typed request. Both directions
 * rely on names built from the proto package, which have to match those in the page script.
 * Encoding and dispatch errors reach callers as failed futures.
 */
#include "dockui/client/web_view/embedded_javascript.h"

#include <google/protobuf/util/json_util.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/toolkit/runtime/bounded_json.h"
#include "dockui/framework/status.h"

namespace ferrane::web_view {

namespace {

using google::protobuf::util::JsonParseOptions;
using google::protobuf::util::JsonStringToMessage;

// proto3 JSON text into `target`, ignoring keys it lacks; false with `error`.
bool MergeJson(const std::string& json, google::protobuf::Message* target, std::string* error) {
  JsonParseOptions options;
  // Keys the message type lacks are skipped, so a page script may send more than this build knows.
  options.ignore_unknown_fields = true;
  auto status = JsonStringToMessage(json, target, options);
  if (status.ok()) return true;
  *error = std::string(status.message());
  return false;
}

}  // namespace

std::string PageScriptPrefix(const std::string& protoPackage) {
  std::string prefix = protoPackage;
  std::replace(prefix.begin(), prefix.end(), '.', '_');
  return prefix;
}

// For package "a.b" and interface "Notes" this gives "a_b_NotesInterface".
std::string PageObjectName(const std::string& protoPackage, const std::string& interfaceName) {
  return PageScriptPrefix(protoPackage) + "_" + interfaceName + "Interface";
}

std::string PageObjectReference(const std::string& protoPackage, const std::string& interfaceName) {
  // Dumping the name as JSON adds the quotes and escapes, which makes it a valid string literal
  // inside the script.
  return "window[" + nlohmann::json(PageObjectName(protoPackage, interfaceName)).dump() + "]";
}

std::string ChannelName(const std::string& protoPackage, const std::string& bridgeName, const std::string& method) {
  return PageScriptPrefix(protoPackage) + "_" + bridgeName + "Client_" + method;
}

bool IsResolverName(const std::string& name) {
  constexpr std::string_view kPrefix = "__ferrane_";
  // A name equal to the bare prefix is refused here, because all_of is true for an empty range:
  // "__ferrane_7" passes, "__ferrane_" does not.
  if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  return std::all_of(name.begin() + kPrefix.size(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Walks the bytes one sequence at a time without copying. The returned view points at the caller's
// storage, which must outlive it.
std::string_view PageScriptText(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The length of the sequence and the range of its second byte, which
    // excludes overlong forms, surrogates and code points past U+10FFFF.
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Leads from 0x80 to 0xC1 and above 0xF4 match no branch, so length stays 0 and the sequence
    // is refused.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      // Without the lower limit, ED A0 80 would pass as U+D800, a surrogate.
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    // Since i is below the size, the subtraction can't wrap. A sequence cut off by the end of the
    // text fails here, before the loop could read past it.
    bool valid = length != 0 && length <= bytes.size() - i;
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      valid = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
    }
    if (!valid) {
      // The offset is that of the sequence's lead byte, even if a later byte is the bad one:
      // "a\xE2\x28" reports byte 1.
      throw toolkit::FormatException("The page script is not UTF-8 at byte " + std::to_string(i));
    }
    i += length;
  }
  return bytes;
}

JsStubBase::JsStubBase(std::shared_ptr<Broker> broker, std::shared_ptr<JavascriptExecutor> executor,
                       std::string pageObject)
    : broker_(std::move(broker)), executor_(std::move(executor)), pageObject_(std::move(pageObject)) {}

void JsStubBase::registerWith(const InterfaceDescriptor& descriptor, std::shared_ptr<Interface> implementation) {
  // Registration comes first because the dispose callback needs the handle it yields.
  handle_ = broker_->registerInstance(descriptor, std::move(implementation));
  // The callback holds the broker and the address, not the stub: the broker
  // keeps the stub until it is unregistered.
  std::shared_ptr<Broker> broker = broker_;
  Handle handle = UnwrapHandle(*handle_);
  addDisposeCallback([broker, handle] { broker->unregisterInstance(handle); });
}

toolkit::Future<std::optional<std::string>> JsStubBase::pageCall(const std::string& method,
                                                                 const google::protobuf::Message* request) {
  std::string argument;
  try {
    // RequestJson can throw; catching it here gives callers a single place to look for errors, the
    // future.
    argument = request == nullptr ? "{}" : internal::RequestJson(*request);
  } catch (...) {
    return toolkit::Future<std::optional<std::string>>::Failed(toolkit::AsyncError::Current());
  }
  return executor_->evaluateJavascript(pageObject_ + "." + method + "(" + argument + ")");
}

namespace internal {

std::string RequestJson(const google::protobuf::Message& request) {
  std::vector<const google::protobuf::FieldDescriptor*> fields;
  // Lists only fields that are set. A proto3 scalar without presence counts as unset at its
  // default, so a request whose one such number is 0 is sent as "{}".
  request.GetReflection()->ListFields(request, &fields);
  // The well-known types keep their own JSON form (a wrapper is its bare
  // value, also 0 or ""), which the page expects.
  const bool wellKnown = request.GetDescriptor()->file()->package() == "google.protobuf";
  if (fields.empty() && !wellKnown) return "{}";
  std::string json;
  auto status = google::protobuf::util::MessageToJsonString(request, &json);
  if (!status.ok()) {
    throw toolkit::ArgumentError("Could not encode the request as JSON: " + std::string(status.message()));
  }
  return json;
}

void MergeResult(const std::optional<std::string>& result, google::protobuf::Message* response) {
  if (!result) throw toolkit::StateError("The page call gave no result.");
  // Bounded: writing the value out again below recurses once per level.
  nlohmann::json value = toolkit::ParseBoundedJson(*result);
  if (value.is_discarded()) throw toolkit::FormatException("The page call's result is not JSON: " + *result);
  std::string error;
  // The value is dumped again rather than passing the original text on, so the protobuf parser
  // sees only JSON that the bounded parser accepted.
  if (!MergeJson(value.dump(), response, &error)) {
    throw toolkit::FormatException("The page call's result is not a " + response->GetTypeName() + ": " + error);
  }
}

ChannelMessage ParseChannelMessage(const std::string& jsonContent) {
  // Bounded: writing the payload out again below recurses once per level.
  nlohmann::json value = toolkit::ParseBoundedJson(jsonContent);
  if (value.is_discarded()) throw toolkit::ArgumentError("The channel message is not JSON", "jsonContent");
  if (!value.is_object()) throw toolkit::ArgumentError("The channel message is not a JSON object", "jsonContent");
  ChannelMessage message;
  // A missing or null name is allowed and leaves resolvePromiseName empty; a value of another type
  // is refused.
  if (auto name = value.find("resolvePromiseName"); name != value.end() && !name->is_null()) {
    // The name goes into a script the app evaluates: only the page's own form.
    if (!name->is_string() || !IsResolverName(name->get<std::string>())) {
      throw toolkit::ArgumentError("Invalid promise resolver name", "resolvePromiseName", name->dump());
    }
    message.resolvePromiseName = name->get<std::string>();
  }
  auto payload = value.find("payload");
  // A missing or null payload becomes an empty object, which MergePayload reads as a request with
  // no fields given.
  message.payload = payload == value.end() || payload->is_null() ? "{}" : payload->dump();
  return message;
}

void MergePayload(const ChannelMessage& message, google::protobuf::Message* request) {
  std::string error;
  if (!MergeJson(message.payload, request, &error)) {
    // Reported as an ArgumentError, unlike in MergeResult, because here the page supplies the
    // argument of a call into the app.
    throw toolkit::ArgumentError("The payload is not a " + request->GetTypeName() + ": " + error, "payload");
  }
}

toolkit::Future<JavascriptChannelMessageResponse> DispatchChannel(
    const std::vector<std::string>& channels, const std::string& channelName, const std::string& jsonContent,
    const std::function<toolkit::Future<void>(const std::string& channelName, const ChannelMessage& message)>& call) {
  using Result = toolkit::Future<JavascriptChannelMessageResponse>;
  try {
    // The channel is checked before the text is parsed, so an unknown channel is reported as such
    // even when its message is malformed too.
    if (std::find(channels.begin(), channels.end(), channelName) == channels.end()) {
      throw toolkit::ArgumentError("Unknown javascript channel: " + channelName);
    }
    ChannelMessage message = ParseChannelMessage(jsonContent);
    // The message is a local passed by reference: a callback that works on after returning its
    // future must copy what it needs. If it throws instead of returning a future, the catch below
    // turns that into a failed one.
    toolkit::Future<void> done = call(channelName, message);
    std::string name = message.resolvePromiseName;
    // The name is captured by value since this can run after the function has returned. It is
    // answered only when the bridge call succeeds; a failed call passes its error on.
    return done.then([name] { return JavascriptChannelMessageResponse{name, std::nullopt}; });
  } catch (...) {
    return Result::Failed(toolkit::AsyncError::Current());
  }
}

}  // namespace internal

}  // namespace ferrane::web_view
