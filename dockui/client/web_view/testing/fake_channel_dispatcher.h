// FakeChannelDispatcher: the bridge's side of a page's channels, for tests of
// the code that carries channel messages. It lists `channels`, records the
// content of every message, and answers each with `promiseName` as the page
// promise to settle, or fails with a StateError of `failWith` while that is
// set.
//
// Example:
//   auto console = std::make_shared<FakeChannelDispatcher>();
//   console->channels = {"recorder"};
//   // ... the page posts on the channel ...
//   console->messages;    // {"Intercepted #target"}
#pragma once

#include <string>
#include <vector>

#include "dockui/client/web_view/embedded_javascript.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/future.h"

namespace ferrane::web_view::testing {

class FakeChannelDispatcher final : public JavascriptChannelDispatcher {
 public:
  std::vector<std::string> channels;
  // The content of every message, in order.
  std::vector<std::string> messages;
  std::string promiseName;
  std::string failWith;

  std::vector<std::string> allChannels() const override { return channels; }
  toolkit::Future<JavascriptChannelMessageResponse> callMethod(const std::string&,
                                                               const std::string& jsonContent) override {
    messages.push_back(jsonContent);
    if (!failWith.empty()) {
      return toolkit::Future<JavascriptChannelMessageResponse>::Failed(toolkit::StateError(failWith));
    }
    return toolkit::MakeFuture(JavascriptChannelMessageResponse{promiseName, std::nullopt});
  }
};

}  // namespace ferrane::web_view::testing
