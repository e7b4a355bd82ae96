/*
 * Carries calls between this isolate and the host over one method channel, in both directions. An
 * outgoing call is serialized, sent, and its answer unpacked by SendOut; an incoming one is parsed
 * by Receive, run against the root isolate broker by Deliver, and answered with a second channel
 * call. Both paths work on their own copy of the channel, not on the broker object, so a call
 * under way does not depend on the broker's lifetime.
 */
#include "dockui/framework/cross_isolate_broker.h"

namespace ferrane {
namespace {

toolkit::Bytes ToBytes(const std::string& s) { return toolkit::Bytes(s.begin(), s.end()); }

// The reference points into the arguments, which must outlive it. A missing key and a value of
// another type fail alike.
const toolkit::Bytes& BytesArgument(const toolkit::EncodableValue& arguments, const char* key) {
  const toolkit::EncodableValue* value = arguments.find(key);
  if (value == nullptr || !value->is<toolkit::Bytes>()) {
    throw toolkit::FormatException(std::string("Argument \"") + key + "\" is not a byte array");
  }
  return value->as<toolkit::Bytes>();
}

// The what text serves only the error message, to tell which of the byte arrays was malformed.
template <class M>
M Parse(const toolkit::Bytes& bytes, const char* what) {
  M message;
  if (!message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    throw toolkit::FormatException(std::string("Bytes of \"") + what + "\" do not parse as " + message.GetTypeName());
  }
  return message;
}

toolkit::Future<AnyRef> SendOut(toolkit::MethodChannel channel, Ref<Call> call, AnyRef request,
                                ResponseFactory factory) {
  toolkit::EncodableMap arguments;
  arguments.emplace_back(toolkit::EncodableValue("call"), toolkit::EncodableValue(ToBytes(call->SerializeAsString())));
  arguments.emplace_back(toolkit::EncodableValue("request"),
                         toolkit::EncodableValue(ToBytes(PackRequest(*request).SerializeAsString())));
  toolkit::Future<toolkit::EncodableValue> sent = channel.invokeMethod("sendRequest", std::move(arguments));
  toolkit::EncodableValue result = co_await sent;
  if (!result.is<toolkit::Bytes>()) {
    throw toolkit::TypeError("The host answered sendRequest with " + std::string(result.kindName()) +
                             ", not a byte array");
  }
  co_return UnpackResponse(factory, Parse<Response>(result.as<toolkit::Bytes>(), "response"));
}

// Turns exceptions into a Response with a status instead of failing, so that Receive has something
// to send back to the host even when delivery goes wrong.
toolkit::Future<Response> Deliver(Call call, Request request) {
  try {
    std::shared_ptr<IsolateInternalBroker> root = IsolateInternalBroker::Instance();
    // The call determines which message type is created. It is filled while still mutable and
    // frozen before the broker gets it.
    AnyRef target = root->createRequest(call);
    UnpackRequest(request, *target.mutate());
    target.freeze();
    // The default side channel is set for the delivery, so the call does not inherit whatever side
    // channel is current here.
    toolkit::Future<AnyRef> delivered = Propagate(Ref<RequestSidechannel>::DefaultInstance(), [&] {
      return root->deliverRequest(Ref<Call>(call), target);
    });
    AnyRef response = co_await delivered;
    co_return PackResponse(*response);
  } catch (...) {
    Response failed;
    *failed.mutable_status() = StatusFromException(toolkit::AsyncError::Current());
    co_return failed;
  }
}

toolkit::Future<toolkit::EncodableValue> Receive(toolkit::MethodChannel channel, toolkit::MethodCall incoming) {
  if (incoming.method != "sendRequest") throw toolkit::ArgumentError("Unexpected method: " + incoming.method);
  // The raw bytes are kept beside the parsed call because the answer returns them unchanged;
  // serializing the call again need not give identical bytes.
  toolkit::Bytes callBytes = BytesArgument(incoming.arguments, "call");
  Call call = Parse<Call>(callBytes, "call");
  Request request = Parse<Request>(BytesArgument(incoming.arguments, "request"), "request");
  Response response = co_await Deliver(std::move(call), std::move(request));
  // Built outside the co_await expression: braced temporaries inside it trip g++ 12.
  toolkit::EncodableMap answer;
  answer.emplace_back(toolkit::EncodableValue("call"), toolkit::EncodableValue(std::move(callBytes)));
  answer.emplace_back(toolkit::EncodableValue("response"),
                      toolkit::EncodableValue(ToBytes(response.SerializeAsString())));
  toolkit::Future<toolkit::EncodableValue> sent = channel.invokeMethod("receiveResponse", std::move(answer));
  // The host's invocation completes, with an empty value, only after its receiveResponse call has
  // been answered. If that call fails, so does the invocation.
  co_await sent;
  co_return toolkit::EncodableValue();
}

}  // namespace

SkeinCrossIsolateBroker::SkeinCrossIsolateBroker(toolkit::BinaryMessenger* messenger)
    : channel_(kChannelName, messenger) {
  // The handler captures this copy instead of the broker, so Receive never touches a destroyed
  // object.
  toolkit::MethodChannel channel = channel_;
  channel_.setMethodCallHandler([channel](const toolkit::MethodCall& call) { return Receive(channel, call); });
}

// Stops new host calls from reaching the handler. Calls already in Receive go on with their own
// channel copy.
SkeinCrossIsolateBroker::~SkeinCrossIsolateBroker() { channel_.setMethodCallHandler(nullptr); }

toolkit::Future<AnyRef> SkeinCrossIsolateBroker::sendRequest(Ref<Call> call, AnyRef request,
                                                             ResponseFactory responseFactory,
                                                             std::optional<CallerContext>) {
  return SendOut(channel_, std::move(call), std::move(request), std::move(responseFactory));
}

}  // namespace ferrane
