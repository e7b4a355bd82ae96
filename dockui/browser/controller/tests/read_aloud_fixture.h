// ReadAloudControlTest: a browser controller whose page can have read aloud
// set up (the host's HTTP service answers that pages are supported), with the
// read-aloud script's calls on the page and its reports on its channels.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dockui/browser/controller/testing/browser_controller_fixture.h"

namespace dockui::browser::testing {

namespace sdweb = ::orrindale::quillan::sdweb::proto;
using ReadAloudSubmodel = bw::ReadAloudSubmodel;

inline constexpr char kReadAloudObject[] =
    "window[\"orrindale_ferrane_tidelantern_system_browser_window_ReadAloudEmbeddedJsInterface\"]";
inline constexpr char kReadAloudChannel[] = "orrindale_ferrane_tidelantern_system_browser_window_ReadAloudWebViewBridgeClient_";
inline constexpr char kApiKey[] = "test-read-aloud-key-0123456789abcdefghij";
inline constexpr char kToken[] = "token-of-the-page";

class ReadAloudControlTest : public BrowserControllerTest {
 protected:
  void SetUp() override {
    BrowserControllerTest::SetUp();
    Ref<::ferrane::experiments::Flag> key;
    key.mutate()->set_stringvalue(kApiKey);
    experiments_->table["WebContent__voxmere_api_key"] = key;
    answer(200, R"({"isSupported": true})");
  }

  void answer(int status, const std::string& body) {
    authenticatedHttp_->answer.mutable_http()->set_statuscode(status);
    authenticatedHttp_->answer.mutable_http()->set_body(body);
  }
  // A started controller whose page has started loading.
  void loadPage(StartOptions options = {}) {
    ASSERT_NE(startController(std::move(options)), nullptr);
    ASSERT_TRUE(started_.hasValue()) << (started_.hasError() ? started_.error().text() : "pending");
    subscribe();
    report(wv::LOADING, kPageUrl);
  }
  toolkit::Future<void> prepare(const std::string& url = kPageUrl, const std::string& token = kToken) {
    sdweb::PrepareReadAloud prepare;
    prepare.set_url(url);
    prepare.set_readaloudtoken(token);
    auto prepared = controller_->updateFromPrepareMedia(prepare);
    isolate_.runUntilIdle();
    return prepared;
  }
  // A loaded page with read aloud set up and its text preloaded; no page call
  // recorded yet.
  void readyPage(StartOptions options = {}) {
    loadPage(std::move(options));
    report(wv::FINISHED, kPageUrl);
    expectDone(prepare());
    ASSERT_EQ(model()->readaloud().readaloudiconstate(), bw::ICON_READY);
    post("OnPreloaded", "{}");
    webViews_->driver->evaluations.clear();
  }
  // A report of the read-aloud script on its channel.
  void post(const std::string& method, const std::string& payload) {
    const auto consumer = wv::WebViewEventConsumerClient::fromHandle(
        webViews_->broker,
        Ref<wv::WebViewEventConsumerHandle>(webViews_->service->createRequests.back()->eventconsumer()));
    Ref<wv::JavascriptChannelMessageRequest> message;
    message.mutate()->set_channelname(kReadAloudChannel + method);
    message.mutate()->set_jsoncontent(R"({"resolvePromiseName":"__ferrane_)" + std::to_string(++posted_) +
                                      R"(","payload":)" + payload + "}");
    expectDone(consumer.onJavascriptChannelMessage(message));
  }
  // The read-aloud script's calls on the page since the last clear, each
  // without the script's object.
  std::vector<std::string> pageCalls() const {
    std::vector<std::string> calls;
    for (const auto& evaluation : webViews_->driver->evaluations) {
      if (evaluation.script.rfind(kReadAloudObject, 0) == 0) {
        calls.push_back(evaluation.script.substr(std::char_traits<char>::length(kReadAloudObject)));
      }
    }
    return calls;
  }
  void setModel(std::function<void(BrowserModel&)> update) {
    auto changed = controller_->viewProxy()->setModel(std::move(update));
    isolate_.runUntilIdle();
  }
  void setReadAloud(ReadAloudSubmodel::PlaybackStatus status, ReadAloudSubmodel::PlayerOverlayStatus overlay) {
    setModel([status, overlay](BrowserModel& m) {
      m.mutable_readaloud()->set_playbackstatus(status);
      m.mutable_readaloud()->set_playeroverlaystatus(overlay);
    });
  }
  toolkit::Future<void> toggle(const sdweb::ReadAloud& request = {}) {
    auto toggled = controller_->toggleReadAloud(context_, Ref<sdweb::ReadAloud>(request));
    isolate_.runUntilIdle();
    return toggled;
  }
  static Ref<::google::protobuf::Int32Value> Int(int32_t value) {
    Ref<::google::protobuf::Int32Value> request;
    request.mutate()->set_value(value);
    return request;
  }
  std::vector<int> clientEvents() const {
    std::vector<int> names;
    for (const auto& event : logging_->events) names.push_back(event.liborrindalelogevent().eventname());
    return names;
  }

  ::ferrane::CalleeContext context_;
  int posted_ = 100;
};

}  // namespace dockui::browser::testing
