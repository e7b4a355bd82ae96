// platform/toolkit/channels/binary_messenger.h
//
// The binary messenger: named channels of byte messages between the app and the
// native host. A message may be absent (null), and so may its reply: the reply
// is absent when nothing on the other side handles the channel.
//
// PlatformMessenger is the isolate's messenger. The native host plugs in as a
// HostEndpoint (in tests the fake native host). Each crossing is a separate task
// of the event loop: a message sent by the app reaches the host in a later task,
// and the host's reply reaches the app in a later task again; the same holds for
// messages from the host. Without a host, every message is answered absent.
//
// Example:
//   auto& messenger = toolkit::PlatformMessenger::ForCurrentIsolate();
//   messenger.setMessageHandler("ch", [](std::optional<toolkit::Bytes> m) {
//     return toolkit::MakeFuture(m);   // echo
//   });
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/toolkit/channels/encodable_value.h"
#include "platform/toolkit/runtime/future.h"

namespace toolkit {

using MessageHandler = std::function<Future<std::optional<Bytes>>(std::optional<Bytes> message)>;

class BinaryMessenger {
 public:
  virtual ~BinaryMessenger() = default;
  // Sends `message` on `channel`; completes with the other side's reply.
  [[nodiscard]] virtual Future<std::optional<Bytes>> send(const std::string& channel,
                                                          std::optional<Bytes> message) = 0;
  // Installs the app's handler of messages arriving on `channel` (an empty
  // handler removes it). A handler that fails is answered absent; its error goes
  // to the error hook of the zone the handler was installed in.
  virtual void setMessageHandler(const std::string& channel, MessageHandler handler) = 0;
};

// The native side of the platform messenger.
class HostEndpoint {
 public:
  using Reply = std::function<void(std::optional<Bytes> reply)>;
  // Fails the app's message: its sender gets `error` in place of a reply.
  using Failure = std::function<void(AsyncError error)>;
  virtual ~HostEndpoint() = default;
  // A message from the app. `reply` must be called once, on the isolate's thread,
  // now or later.
  virtual void onMessage(const std::string& channel, std::optional<Bytes> message, Reply reply) = 0;
  // As onMessage(), for a host that may fail a message instead of answering
  // it: once, either `reply` or `fail`. By default the message goes to
  // onMessage() and is always answered.
  virtual void onFallibleMessage(const std::string& channel, std::optional<Bytes> message, Reply reply, Failure) {
    onMessage(channel, std::move(message), std::move(reply));
  }
};

class PlatformMessenger final : public BinaryMessenger {
 public:
  // The messenger of the current isolate (made on first use).
  static PlatformMessenger& ForCurrentIsolate();

  Future<std::optional<Bytes>> send(const std::string& channel, std::optional<Bytes> message) override;
  void setMessageHandler(const std::string& channel, MessageHandler handler) override;
  bool hasMessageHandler(const std::string& channel) const { return handlers_.count(channel) != 0; }

  // Plugs the host in (null unplugs it). The host must outlive its attachment.
  void attachHost(HostEndpoint* host) { host_ = host; }
  HostEndpoint* host() const { return host_; }

  // A message from the host: handled by the app's handler of `channel` in a later
  // task; `reply` receives the handler's answer (absent without a handler).
  void deliverFromHost(const std::string& channel, std::optional<Bytes> message, HostEndpoint::Reply reply);

 private:
  struct Installed {
    MessageHandler handler;
    std::shared_ptr<Zone> zone;
  };
  HostEndpoint* host_ = nullptr;
  std::map<std::string, Installed> handlers_;
};

// The messenger that channels use when none is given: the current isolate's.
BinaryMessenger& DefaultBinaryMessenger();

}  // namespace toolkit
