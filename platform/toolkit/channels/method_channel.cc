/*
 * Layers method calls over a binary messenger. invokeMethod() encodes the call, sends it and
 * unpacks the reply envelope in a continuation; setMethodCallHandler() wraps the handler in
 * Answer(), which turns each outcome into reply bytes. Both directions share one convention: an
 * absent reply stands for a missing implementation, and everything else travels in an envelope.
 */
#include "platform/toolkit/channels/method_channel.h"

namespace toolkit {

MethodChannel::MethodChannel(std::string name, BinaryMessenger* messenger)
    : name_(std::move(name)), messenger_(messenger != nullptr ? messenger : &DefaultBinaryMessenger()) {}

Future<EncodableValue> MethodChannel::invokeMethod(const std::string& method,
                                                   EncodableValue arguments) const {
  Bytes call = StandardMethodCodec::encodeMethodCall(MethodCall{method, std::move(arguments)});
  // The continuation captures copies of the names instead of `this`, so it does not depend on the
  // channel object still existing when the reply arrives.
  std::string channel = name_;
  return messenger_->send(name_, std::move(call))
      .then([method, channel](const std::optional<Bytes>& reply) -> EncodableValue {
        if (!reply) {
          throw MissingPluginException("No implementation found for method " + method + " on channel " +
                                       channel);
        }
        MethodEnvelope envelope = StandardMethodCodec::decodeEnvelope(*reply);
        if (!envelope.success) throw PlatformException(envelope.code, envelope.message, envelope.details);
        return envelope.result;
      });
}

namespace {

// Parameters are taken by value so that the coroutine owns them across the co_await, after the
// calling lambda has returned.
Future<std::optional<Bytes>> Answer(MethodChannel::Handler handler, std::optional<Bytes> bytes) {
  try {
    // Thrown inside the try so that an absent message is answered with an error envelope, as
    // undecodable bytes are.
    if (!bytes) throw FormatException("Empty method call");
    MethodCall call = StandardMethodCodec::decodeMethodCall(*bytes);
    EncodableValue result = co_await handler(call);
    co_return StandardMethodCodec::encodeSuccessEnvelope(result);
  } catch (const PlatformException& e) {
    // Caught ahead of the catch-all to keep the handler's own code and details, which would
    // otherwise be reduced to "error" and a text.
    co_return StandardMethodCodec::encodeErrorEnvelope(e.code(), e.errorMessage(), e.details());
  } catch (const MissingPluginException&) {
    co_return std::nullopt;
  } catch (...) {
    co_return StandardMethodCodec::encodeErrorEnvelope("error", AsyncError::Current().text());
  }
}

}  // namespace

void MethodChannel::setMethodCallHandler(Handler handler) const {
  if (!handler) {
    messenger_->setMessageHandler(name_, nullptr);
    return;
  }
  messenger_->setMessageHandler(name_, [handler](std::optional<Bytes> bytes) {
    return Answer(handler, std::move(bytes));
  });
}

}  // namespace toolkit
