// dockui/browser/controller/testing/browser_road.h
//
// BrowserRoadTest: the whole app (FeatureRoadTest) with what the browser's
// end-to-end tests need around it, on the real page engine:
// - pages_: a TLS loopback server with a long article at articleUrl() (the
//   engine trusts the test certificate's key only; it resolves "localhost");
// - readAloudServer_: the read-aloud web service on another TLS loopback
//   server ("dockui.browser.read_aloud_host" names it): the page script's
//   paths (FakeReadAloudService, clips made by sox) and "/v1:checkUrl", which
//   answers {"isSupported": true} for the key;
// - the host's authenticated HTTP service hands each request on to the
//   loopback servers (ForwardToLoopback) and answers their answer;
// - the experiment flags: the app's own web views (not the host's), the
//   header hidden on scrolling, and kApiKey as the read-aloud key;
// - window_: a broker standing in for the browser window's agent, with its
//   views service and activity manager proxy;
// - appFlowEvents(): the app-flow events that reached the host's logging
//   channel, read back from the bytes the host got.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/client/views.h"
#include "dockui/features/testing/feature_road.h"
#include "dockui/framework/broker.h"
#include "dockui/browser/read_aloud/testing/fake_read_aloud_service.h"
#include "orrindale/ferrane/tidelantern/platform/corvane/logging/lib/app_flow_event.pb.h"
#include "platform/toolkit/testing/loopback_server.h"

namespace dockui::browser::testing {

class BrowserRoadTest : public features::testing::FeatureRoadTest {
 protected:
  static constexpr char kApiKey[] = "dummy-road-read-aloud-key-0123456789ab";
  static constexpr char kToken[] = "dummy-road-token-of-the-article-51c2";
  // The lengths of the article's paragraphs' clips, in seconds as sox reads them.
  static const std::vector<std::string>& ClipSeconds();

  void SetUp() override;
  void TearDown() override;

  // The article: a heading and one paragraph per clip, each followed by a
  // tall block, so the page scrolls well past the header's 88 px.
  std::string articleUrl() const;
  // The read-aloud service as the page script is told it, "https://localhost:<port>".
  std::string readAloudOrigin() const;

  // The app-flow events the host received, in order.
  std::vector<::orrindale::ferrane::tidelantern::platform::corvane::logging::lib::RilkAppFlowEvent> appFlowEvents()
      const;
  // The requests the read-aloud service got on `path`.
  std::vector<toolkit::testing::RecordedRequest> readAloudRequests(const std::string& path) const;
  // A new activity of the window's agent (a test failure when none is made).
  std::shared_ptr<activities::activity::ActivityProxy> createActivity();

  toolkit::testing::LoopbackServer pages_{
      toolkit::testing::LoopbackServer::Options{.certificate = &toolkit::testing::TestCertificate::Shared()}};
  toolkit::testing::LoopbackServer readAloudServer_{
      toolkit::testing::LoopbackServer::Options{.certificate = &toolkit::testing::TestCertificate::Shared()}};
  std::unique_ptr<FakeReadAloudService> readAloud_;
  std::shared_ptr<::ferrane::BrokerImpl> window_;
  std::shared_ptr<::ferrane::client::ViewsService> views_;
  std::shared_ptr<activities::activity::ActivityManagerProxy> activities_;
};

}  // namespace dockui::browser::testing
