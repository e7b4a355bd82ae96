/*
 * Plays the native side of the platform channels inside a test. Incoming messages arrive at
 * onMessage, which records them, looks up the cue set for the channel or method and sends the
 * encoded answer back through the reply callback. The cue setters all end in two maps, so cues
 * must be in place before the app's message arrives. In the other direction, invokeMethod and
 * sendMessage deliver to the app through the same messenger and turn its reply into a future.
 */
#include "platform/toolkit/testing/fake_native_host.h"

namespace toolkit::testing {

HostReply HostReply::Success(EncodableValue result) {
  HostReply reply;
  reply.result = std::move(result);
  return reply;
}

HostReply HostReply::Error(std::string code, std::optional<std::string> message, EncodableValue details) {
  HostReply reply;
  reply.kind = Kind::kError;
  reply.code = std::move(code);
  reply.message = std::move(message);
  reply.details = std::move(details);
  return reply;
}

HostReply HostReply::NotImplemented() {
  HostReply reply;
  reply.kind = Kind::kNotImplemented;
  return reply;
}

// Works on a copy, so the original reply can be reused. A second call replaces the delay instead
// of adding to it: after 1 s and then 2 s the reply waits 2 s.
HostReply HostReply::after(Duration delay) const {
  HostReply later = *this;
  later.delay = delay;
  return later;
}

// Without a messenger it takes the current isolate's. The pointer is not owned, and the destructor
// uses it again, so the messenger must outlive this host.
FakeNativeHost::FakeNativeHost(PlatformMessenger* messenger)
    : messenger_(messenger != nullptr ? messenger : &PlatformMessenger::ForCurrentIsolate()) {
  messenger_->attachHost(this);
}

FakeNativeHost::~FakeNativeHost() {
  // Detaches only while still attached, so a host that took its place in the meantime keeps
  // receiving.
  if (messenger_->host() == this) messenger_->attachHost(nullptr);
}

void FakeNativeHost::answerMethod(const std::string& channel, const std::string& method, HostReply reply) {
  answerMethod(channel, method, [reply](const MethodCall&) { return reply; });
}

// Wraps the answer in a completed future, so immediate and asynchronous cues share one path. An
// exception thrown by the answer passes through to the catch in onMessage.
void FakeNativeHost::answerMethod(const std::string& channel, const std::string& method, MethodAnswer answer) {
  answerMethodAsync(channel, method, [answer](const MethodCall& call) { return MakeFuture(answer(call)); });
}

void FakeNativeHost::answerMethodAsync(const std::string& channel, const std::string& method,
                                       AsyncMethodAnswer answer) {
  methods_[{channel, method}] = std::move(answer);
}

void FakeNativeHost::answerMessages(const std::string& channel, MessageAnswer answer) {
  messageChannels_[channel] = std::move(answer);
}

// Returns a copy, which later traffic does not change; a channel without calls yields an empty
// list.
std::vector<MethodCall> FakeNativeHost::calls(const std::string& channel) const {
  auto it = calls_.find(channel);
  return it == calls_.end() ? std::vector<MethodCall>() : it->second;
}

std::vector<std::optional<Bytes>> FakeNativeHost::messages(const std::string& channel) const {
  auto it = messages_.find(channel);
  return it == messages_.end() ? std::vector<std::optional<Bytes>>() : it->second;
}

// Encodes the reply first and then sends it at once or by timer. "Not implemented" has no
// envelope: the bytes stay empty, which is how the caller recognises it.
void FakeNativeHost::sendReply(const HostReply& reply, Reply send) {
  std::optional<Bytes> bytes;
  switch (reply.kind) {
    case HostReply::Kind::kSuccess:
      bytes = StandardMethodCodec::encodeSuccessEnvelope(reply.result);
      break;
    case HostReply::Kind::kError:
      bytes = StandardMethodCodec::encodeErrorEnvelope(reply.code, reply.message, reply.details);
      break;
    case HostReply::Kind::kNotImplemented:
      break;
  }
  if (reply.delay > Duration::zero()) {
    // Captures copies, so neither the reply object nor this host is needed when the timer fires.
    Timer::Run(reply.delay, [send, bytes] { send(bytes); });
  } else {
    send(std::move(bytes));
  }
}

void FakeNativeHost::onMessage(const std::string& channel, std::optional<Bytes> message, Reply reply) {
  // A raw channel takes precedence: its messages are never decoded as method calls, even if method
  // cues exist for the same name.
  if (auto raw = messageChannels_.find(channel); raw != messageChannels_.end()) {
    messages_[channel].push_back(message);
    reply(raw->second(message));
    return;
  }
  MethodCall call;
  try {
    // Sends a missing message down the same path as an undecodable one: recorded as raw and
    // answered with nothing.
    if (!message) throw FormatException("Empty method call");
    call = StandardMethodCodec::decodeMethodCall(*message);
  } catch (const Error&) {
    messages_[channel].push_back(message);
    reply(std::nullopt);
    return;
  }
  // Recorded before the cue is looked up, so calls without a cue show up in calls() too.
  calls_[channel].push_back(call);
  auto cue = methods_.find({channel, call.method});
  if (cue == methods_.end()) {
    reply(std::nullopt);
    return;
  }
  Future<HostReply> answer;
  try {
    answer = cue->second(call);
  } catch (...) {
    // Turns a throwing cue into a failed future, which the handler below reports as an error reply
    // with code "error".
    answer = Future<HostReply>::Failed(AsyncError::Current());
  }
  // The callback uses this host, so it must still be alive when a pending answer completes.
  answer.onComplete([this, reply](const Future<HostReply>& done) {
    if (done.hasError()) {
      sendReply(HostReply::Error("error", done.error().text()), reply);
    } else {
      sendReply(done.value(), reply);
    }
  });
}

Future<HostCallResult> FakeNativeHost::invokeMethod(const std::string& channel, const std::string& method,
                                                    EncodableValue arguments) {
  Completer<HostCallResult> result;
  messenger_->deliverFromHost(
      channel, StandardMethodCodec::encodeMethodCall(MethodCall{method, std::move(arguments)}),
      [result](std::optional<Bytes> reply) {
        HostCallResult out;
        // An empty reply means the app did not implement the method; success then stays false as
        // well.
        if (!reply) {
          out.notImplemented = true;
        } else {
          try {
            MethodEnvelope envelope = StandardMethodCodec::decodeEnvelope(*reply);
            out.success = envelope.success;
            out.result = envelope.result;
            out.code = envelope.code;
            out.message = envelope.message;
            out.details = envelope.details;
          } catch (...) {
            // A reply that cannot be decoded fails the future; the return keeps it from being
            // completed a second time.
            result.completeError(AsyncError::Current());
            return;
          }
        }
        result.complete(std::move(out));
      });
  return result.future();
}

// Passes the bytes through without a codec, so an empty reply reaches the test as an empty
// optional.
Future<std::optional<Bytes>> FakeNativeHost::sendMessage(const std::string& channel,
                                                         std::optional<Bytes> message) {
  Completer<std::optional<Bytes>> result;
  messenger_->deliverFromHost(channel, std::move(message),
                              [result](std::optional<Bytes> reply) { result.complete(std::move(reply)); });
  return result.future();
}

}  // namespace toolkit::testing
