// platform/toolkit/channels/method_channel.h
//
// MethodChannel: named method calls over the binary messenger, encoded with the
// standard method codec, in both directions.
// - invokeMethod() completes with the other side's result, fails with a
//   PlatformException for an error reply, and with a MissingPluginException when
//   the other side has no handler for the channel or does not implement the
//   method.
// - The handler installed with setMethodCallHandler() answers incoming calls: its
//   result is sent as a success reply; a PlatformException it raises as that
//   error; a MissingPluginException as "not implemented"; any other error as an
//   error reply with code "error" and the error's text as message.
//
// Example:
//   toolkit::MethodChannel channel("ferrane/mc_broker");
//   toolkit::Future<toolkit::EncodableValue> r =
//       channel.invokeMethod("sendRequest", toolkit::EncodableMap{{"call", bytes}});
#pragma once

#include <functional>
#include <string>

#include "platform/toolkit/channels/binary_messenger.h"
#include "platform/toolkit/channels/standard_codec.h"

namespace toolkit {

class MethodChannel {
 public:
  using Handler = std::function<Future<EncodableValue>(const MethodCall& call)>;

  explicit MethodChannel(std::string name, BinaryMessenger* messenger = nullptr);

  const std::string& name() const { return name_; }
  [[nodiscard]] Future<EncodableValue> invokeMethod(const std::string& method,
                                                    EncodableValue arguments = {}) const;
  // An empty handler removes it.
  void setMethodCallHandler(Handler handler) const;

 private:
  std::string name_;
  BinaryMessenger* messenger_;
};

}  // namespace toolkit
