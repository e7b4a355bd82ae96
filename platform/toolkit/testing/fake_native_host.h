// platform/toolkit/testing/fake_native_host.h
//
// FakeNativeHost: the native host's end of the platform channels, for tests. It
// plugs into the isolate's PlatformMessenger for its lifetime, answers method
// calls on cue (a result, null, an error, "not implemented", now or after a
// delay on the isolate's clock, or from a future the test completes), answers
// raw messages, records everything it received, and calls into the app.
//
// A method call for which no answer was set up is answered "not implemented".
//
// Example:
//   toolkit::testing::FakeNativeHost host;
//   host.answerMethod("ch", "ping", HostReply::Success("pong").after(Seconds(1)));
//   auto result = toolkit::MethodChannel("ch").invokeMethod("ping");
//   isolate.advance(Seconds(1));   // result.value() == "pong"
//   host.calls("ch")[0].method;    // "ping"
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/channels/binary_messenger.h"
#include "platform/toolkit/channels/method_channel.h"

namespace toolkit::testing {

struct HostReply {
  enum class Kind { kSuccess, kError, kNotImplemented };

  static HostReply Success(EncodableValue result = {});
  static HostReply Error(std::string code, std::optional<std::string> message = std::nullopt,
                         EncodableValue details = {});
  static HostReply NotImplemented();
  // The same reply, sent `delay` later.
  HostReply after(Duration delay) const;

  Kind kind = Kind::kSuccess;
  EncodableValue result;
  std::string code;
  std::optional<std::string> message;
  EncodableValue details;
  Duration delay{0};
};

// The app's answer to a call from the host.
struct HostCallResult {
  bool success = false;
  bool notImplemented = false;
  EncodableValue result;
  std::string code;
  std::optional<std::string> message;
  EncodableValue details;
};

class FakeNativeHost final : public HostEndpoint {
 public:
  using MethodAnswer = std::function<HostReply(const MethodCall& call)>;
  using AsyncMethodAnswer = std::function<Future<HostReply>(const MethodCall& call)>;
  using MessageAnswer = std::function<std::optional<Bytes>(const std::optional<Bytes>& message)>;

  explicit FakeNativeHost(PlatformMessenger* messenger = nullptr);
  ~FakeNativeHost() override;
  FakeNativeHost(const FakeNativeHost&) = delete;
  FakeNativeHost& operator=(const FakeNativeHost&) = delete;

  // Cues for method calls on `channel` (standard method codec); a later cue for
  // the same method replaces the earlier one.
  void answerMethod(const std::string& channel, const std::string& method, HostReply reply);
  void answerMethod(const std::string& channel, const std::string& method, MethodAnswer answer);
  void answerMethodAsync(const std::string& channel, const std::string& method, AsyncMethodAnswer answer);
  // Makes `channel` a raw message channel answered by `answer`.
  void answerMessages(const std::string& channel, MessageAnswer answer);

  // Every method call received on `channel`, in arrival order.
  std::vector<MethodCall> calls(const std::string& channel) const;
  // Every raw message received on `channel` (message channels, and method
  // channel messages that did not decode).
  std::vector<std::optional<Bytes>> messages(const std::string& channel) const;

  // Host to app: a method call, answered by the app's method handler.
  [[nodiscard]] Future<HostCallResult> invokeMethod(const std::string& channel, const std::string& method,
                                                    EncodableValue arguments = {});
  // Host to app: a raw message; completes with the app's reply.
  [[nodiscard]] Future<std::optional<Bytes>> sendMessage(const std::string& channel,
                                                         std::optional<Bytes> message);

  void onMessage(const std::string& channel, std::optional<Bytes> message, Reply reply) override;

 private:
  void sendReply(const HostReply& reply, Reply send);

  PlatformMessenger* messenger_;
  std::map<std::pair<std::string, std::string>, AsyncMethodAnswer> methods_;
  std::map<std::string, MessageAnswer> messageChannels_;
  std::map<std::string, std::vector<MethodCall>> calls_;
  std::map<std::string, std::vector<std::optional<Bytes>>> messages_;
};

}  // namespace toolkit::testing
