// FakeTts: the speech-output service as the agents that speak see it. It
// records every request and answers with the empty response (or what
// `respond` makes of the request); its three channels are publishers the test
// drives.
//
// Example:
//   auto tts = std::make_shared<FakeTts>();
//   // ... the agent under test speaks ...
//   tts->requests[0].text();                                  // what it said
//   toolkit::RunUntilComplete(tts->states->publish(Ref(state)));
#pragma once

#include <google/protobuf/wrappers.pb.h>

#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "dockui/framework/messaging.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/tts_service.ferrane.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::shell::testing {

class FakeTts final : public ::orrindale::ferrane::tidelantern::system::services::liborrindale::TtsService {
 public:
  using PlayRequest = ::orrindale::ferrane::tidelantern::system::services::liborrindale::PlayTtsRequest;
  using PlayResponse = ::orrindale::ferrane::tidelantern::system::services::liborrindale::PlayTtsResponse;
  using State = ::orrindale::ferrane::tidelantern::system::services::liborrindale::TtsState;
  using Mark = ::orrindale::ferrane::tidelantern::system::services::liborrindale::TtsMark;

  // Every request to speak, in arrival order.
  std::vector<PlayRequest> requests;
  // Set: requests fail with this error once recorded.
  std::exception_ptr failure;
  // Set: the response to a request (given the count of requests so far).
  std::function<PlayResponse(const PlayRequest&, size_t count)> respond;

  std::shared_ptr<ferrane::ManualPublisherImpl<State>> states = ferrane::ManualPublisherImpl<State>::Create();
  std::shared_ptr<ferrane::ManualPublisherImpl<Mark>> marks = ferrane::ManualPublisherImpl<Mark>::Create();
  // The texts the runtime itself asked to speak.
  std::shared_ptr<ferrane::ManualPublisherImpl<google::protobuf::StringValue>> transcriptions =
      ferrane::ManualPublisherImpl<google::protobuf::StringValue>::Create();

  template <class E>
  void fail(E error) {
    failure = std::make_exception_ptr(std::move(error));
  }

  toolkit::Future<ferrane::Ref<PlayResponse>> playTts(ferrane::CalleeContext&,
                                                      ferrane::Ref<PlayRequest> request) override {
    requests.push_back(*request);
    if (failure) return toolkit::Future<ferrane::Ref<PlayResponse>>::Failed(toolkit::AsyncError::From(failure));
    if (respond) return toolkit::MakeFuture(ferrane::Ref(respond(*request, requests.size())));
    return toolkit::MakeFuture(ferrane::Ref<PlayResponse>());
  }
  std::shared_ptr<ferrane::BasePublisher<State>> getTtsStateListenerChannelPublisher() override { return states; }
  std::shared_ptr<ferrane::BasePublisher<Mark>> getTtsMarkListenerChannelPublisher() override { return marks; }
  std::shared_ptr<ferrane::BasePublisher<google::protobuf::StringValue>> getPlayTtsRequestListenerChannelPublisher()
      override {
    return transcriptions;
  }
};

}  // namespace dockui::shell::testing
