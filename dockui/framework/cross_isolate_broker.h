// dockui/framework/cross_isolate_broker.h
//
// SkeinCrossIsolateBroker: the transport of calls that leave the isolate, over
// the method channel "ferrane/mc_broker" (standard method codec) to the native
// embedder, and the receiver of the calls the host sends in.
// - Outgoing "sendRequest" {"call": Call bytes, "request": Request bytes} is
//   answered with the Response bytes, turned into the response message or a
//   StatusException. A failure of the channel itself (no handler, a host error,
//   a result that is not bytes) reaches the caller as that failure.
// - Incoming "sendRequest" is delivered at once to the root isolate broker (no
//   extra turn, the empty side channel) and answered by a separate
//   "receiveResponse" {"call": the very bytes received, "response": Response
//   bytes}; every failure of delivery becomes the Response's status. Another
//   method name or bytes that do not parse fail the host's invocation, and no
//   "receiveResponse" is sent.
#pragma once

#include "dockui/framework/broker.h"
#include "platform/toolkit/channels/method_channel.h"

namespace ferrane {

class SkeinCrossIsolateBroker final : public InternalBroker {
 public:
  static constexpr const char* kChannelName = "ferrane/mc_broker";

  // Creates the channel and installs the handler of host calls at once.
  explicit SkeinCrossIsolateBroker(toolkit::BinaryMessenger* messenger = nullptr);
  ~SkeinCrossIsolateBroker() override;

  // The caller context is not transmitted.
  toolkit::Future<AnyRef> sendRequest(Ref<Call> call, AnyRef request, ResponseFactory responseFactory,
                                      std::optional<CallerContext> callerContext) override;

 private:
  toolkit::MethodChannel channel_;
};

}  // namespace ferrane
