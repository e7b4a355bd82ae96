// dockui/features/testing/feature_road.h
//
// FeatureRoadTest: the whole app as the host runs it, for the end-to-end tests
// of the feature agents. Each test gets a fresh isolate on the virtual clock,
// a 1280 × 800 window and the app's own entry (rilkFeatures()) over the app's
// deployment, started until the root view shows.
// - host_: the fake native host. It answers the host methods the app calls
//   (speech, voiceless queries, interactions, conversation parameters, URL
//   opening: the empty reply; the deployment, logging and navigation calls:
//   null) and records every call; hostRequests<M>() decodes the byte argument
//   of one method's calls ("playTts" gives the spoken requests).
// - hostServices_: recording fakes of the interfaces the host provides
//   (tabbed home, photo services, authenticated HTTP, keyboard, accessibility
//   and display state; add() takes more), exported on the app's root broker
//   once the app runs; calls that leave the isolate over the broker channel
//   reach them too. Every call is recorded; a method is answered with its
//   empty response unless a test sets an answer or a failure; interfaces
//   without fakes are answered UNIMPLEMENTED.
// - sendClientOp() / invokeApplet(): a host message on the features channel
//   as the host sends it; answers the dispatcher's result code (the message
//   too, through the out parameter) after pumping until the reply came.
// - settle(): pumps frames until none is scheduled; advance(): moves the
//   virtual clock, firing the app's timers and frames on the way.
// - waitReal(): runs the loop in real time until a condition holds, bounded,
//   for a LoopbackServer or the page engine (the virtual clock does not move;
//   toolkit::testing::WaitFor); waitEngine() pumps the frames the app
//   schedules meanwhile; loopbackServer() gives the test's named servers and
//   waitForRequests() waits on one that way; waitForPictures() waits as
//   waitEngine does until no picture's placeholder pulses any more, then
//   settles.
// - navigate(): a screen navigation (back, next, a scroll...) as the host's
//   navigation sends it to the activities, waited for and settled; it fails
//   unless the shown activity took it.
// - renderRoot() / matchesGolden(): the root view at 1280 × 800 (at the pixel
//   ratio asked for: the window is resized for the picture and put back)
//   checked against testdata/<name>.png of the test's folder (actual and
//   difference images go to its out folder; TOOLKIT_UPDATE_GOLDENS=1 rewrites).
// - appAssets_: the root asset bundle reads the app's whole gathered asset
//   set (dockui/app_assets/testing/app_assets.h) for the test's whole life, as the
//   shipped module does, so every screen draws every component's pictures;
// - deviceRoot_: a fresh temporary device root for the test's whole life, so
//   the app's storage ("/data/...") never reads or writes the machine's own
//   folders; a test writes device files through it before SetUp() runs the app
//   (or keeps its own ScopedDeviceRoot member, which takes over while it lives).
// - replacedAgents_: agents a test loads differently, filled before SetUp()
//   starts the app: the agent's full id and the one generated library loaded
//   for it in place of its units in the deployment (the HTTP agent over a
//   module whose clients trust a loopback server's test CA, for instance). An
//   id that is not an agent of the deployment fails the test.
//
// Example:
//   class NotesRoadTest : public dockui::features::testing::FeatureRoadTest {};
//   TEST_F(NotesRoadTest, ShowsANote) {
//     EXPECT_EQ(invokeApplet("communal_notes", args), ResponseCode::OK);
//     settle();
//     EXPECT_TRUE(matchesGolden("note_detail"));
//     hostServices_.calls(kTabbedHome);   // what reached the host's tabbed home
//   }
#pragma once

#include <google/protobuf/any.pb.h>
#include <google/protobuf/message.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/framework/agent_manager.h"
#include "dockui/app_assets/testing/app_assets.h"
#include "orrindale/api.pb.h"
#include "orrindale/api/client_op/screen_navigation.pb.h"
#include "platform/device/testing/scoped_device_root.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/painting/image.h"
#include "platform/toolkit/testing/fake_native_host.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace dockui::features::testing {

// The host-provided interfaces that feature agents call.
inline constexpr char kTabbedHomeService[] = "orrindale.ferrane.tidelantern.system.tabbed_home.TabbedHomeService";
inline constexpr char kPhotoSearchService[] = "orrindale.ferrane.tidelantern.features.photo_search.PhotoSearchService";
inline constexpr char kPhotoMemoriesService[] =
    "orrindale.ferrane.tidelantern.features.photo_memories.PhotoMemoriesService";
inline constexpr char kPhotoFavoriteService[] =
    "orrindale.ferrane.tidelantern.features.photo_favorite.PhotoFavoriteService";
inline constexpr char kAuthenticatedHttpService[] =
    "orrindale.ferrane.tidelantern.system.services.authenticated_http.AuthenticatedHttpService";
inline constexpr char kKeyboardService[] = "orrindale.ferrane.tidelantern.system.keyboard.KeyboardService";
inline constexpr char kAccessibilityStateService[] =
    "orrindale.ferrane.tidelantern.system.services.liborrindale.AccessibilityStateService";
inline constexpr char kDisplayConnectionService[] =
    "orrindale.ferrane.tidelantern.platform_services.liborrindale.DisplayConnectionService";

// One call that reached a host-provided interface.
struct HostServiceCall {
  std::string interfaceId;
  std::string method;
  google::protobuf::Any request;

  // The request as M (a test failure when it is another type).
  template <class M>
  M as() const {
    M message;
    EXPECT_TRUE(request.UnpackTo(&message)) << method << " carried " << request.type_url();
    return message;
  }
};

// The recording fakes of the host-provided interfaces: each one is exported on
// the app's root broker under the provider "agent:feature_road.host" once the
// app runs (interfaces added later at once), and a call that leaves the
// isolate over the broker channel reaches the same fakes.
class HostServices {
 public:
  // The response of one call: a message of the method's response type.
  using Answer = std::function<std::unique_ptr<google::protobuf::Message>(const HostServiceCall& call)>;

  HostServices();
  ~HostServices();
  HostServices(const HostServices&) = delete;
  HostServices& operator=(const HostServices&) = delete;

  // A fake of `interfaceId` (full service name, whose schema must be linked);
  // the listed ones are there from the start.
  void add(const std::string& interfaceId);
  // Answers `method` of `interfaceId` with `answer` (the interface is added).
  void answer(const std::string& interfaceId, const std::string& method, Answer answer);
  // Answers `method` with `response` every time.
  void answer(const std::string& interfaceId, const std::string& method, const google::protobuf::Message& response);
  // Fails `method` with the status `code` and `message`.
  void fail(const std::string& interfaceId, const std::string& method, int code, std::string message);

  // Every call to the interface (every call at all when empty), in arrival order.
  std::vector<HostServiceCall> calls(const std::string& interfaceId = {}) const;
  // The requests of one method, as M.
  template <class M>
  std::vector<M> requests(const std::string& interfaceId, const std::string& method) const {
    std::vector<M> out;
    for (const HostServiceCall& call : calls(interfaceId)) {
      if (call.method == method) out.push_back(call.as<M>());
    }
    return out;
  }

  // Exports every fake on the current isolate's root broker.
  void install();
  // The host's end of the broker channel: one "sendRequest" answered.
  toolkit::testing::HostReply handle(const toolkit::MethodCall& call);
  // One call: recorded, then answered (a StatusException for a failure).
  std::unique_ptr<google::protobuf::Message> respond(HostServiceCall call);

 private:
  struct Failure {
    int code;
    std::string message;
  };
  struct Fake;
  void exportFake(Fake& fake);

  std::map<std::string, std::unique_ptr<Fake>> fakes_;
  std::map<std::pair<std::string, std::string>, Failure> failures_;
  std::vector<HostServiceCall> calls_;
  bool installed_ = false;
};

class FeatureRoadTest : public toolkit::testing::WidgetTest {
 protected:
  static constexpr double kWidth = 1280;
  static constexpr double kHeight = 800;

  FeatureRoadTest();
  ~FeatureRoadTest() override;

  void SetUp() override;
  void TearDown() override;

  // A client operation as the host sends it; the dispatcher's result code.
  orrindale::api::ResponseCode::Status sendClientOp(const orrindale::api::ClientOp& clientOp,
                                                    std::string* errorMessage = nullptr);
  // The client operation "applet.INVOKE" for `applet` with its packed arguments.
  orrindale::api::ResponseCode::Status invokeApplet(const std::string& applet,
                                                    const google::protobuf::Message& arguments,
                                                    std::string* errorMessage = nullptr);

  // Pumps frames until settled (a test failure past `bound`); the frames pumped.
  int settle(toolkit::Duration bound = toolkit::Seconds(10));
  // Moves the virtual clock by `delay` in frame-sized steps.
  void advance(toolkit::Duration delay);
  // Runs the loop in real time until `done` holds or `limit` passed.
  bool waitReal(const std::function<bool()>& done, toolkit::Duration limit = toolkit::Seconds(60));
  // The same, pumping the frames the app schedules: the app's clock moves by
  // those frames only, never with the real time the engine takes, so however
  // slow the machine, no app timer (an overlay's minimization, a view's
  // timeout) runs ahead of the engine while the test waits for it.
  bool waitEngine(const std::function<bool()>& done, toolkit::Duration limit = toolkit::Seconds(60));
  // A loopback server of this test by name, made on first use and stopped
  // at the test's end; and the real-time wait until it recorded `count`
  // requests while the app's loop keeps running.
  toolkit::testing::LoopbackServer& loopbackServer(const std::string& name = "default");
  bool waitForRequests(const toolkit::testing::LoopbackServer& server, size_t count,
                       toolkit::Duration limit = toolkit::Seconds(60));
  // Runs as waitEngine until the pictures on their way arrived and nothing on
  // screen pulses any more (no placeholder is left), then settles (past the
  // pictures' fade-in); false when placeholders still pulse after `limit`.
  // A test whose pictures may not be asked for yet waits for the requests
  // first (waitForRequests).
  bool waitForPictures(toolkit::Duration limit = toolkit::Seconds(60));

  // Sends `control` to the activities as the host's navigation does, waits as
  // waitEngine until it was answered and settles; fails unless the shown
  // activity took the navigation.
  ::testing::AssertionResult navigate(orrindale::api::client_op::ScreenNavigationArgs::Control control,
                                      toolkit::Duration limit = toolkit::Seconds(60));

  // The root view as an image of 1280 × 800 logical pixels at `pixelRatio`.
  toolkit::Image renderRoot(double pixelRatio = 1.0);
  ::testing::AssertionResult matchesGolden(const std::string& name, double pixelRatio = 1.0, int tolerance = 2);

  // The byte arguments of the host method calls `method` on `channel`, as M.
  template <class M>
  std::vector<M> hostRequests(const std::string& channel, const std::string& method) const {
    std::vector<M> out;
    for (const toolkit::MethodCall& call : host_.calls(channel)) {
      if (call.method != method) continue;
      M message;
      EXPECT_TRUE(ParseBytes(call.arguments, &message)) << method << " did not carry a " << message.GetTypeName();
      out.push_back(std::move(message));
    }
    return out;
  }
  // The speech requests that reached the host.
  std::vector<orrindale::api::SynthesizeAndPlayTtsRequest> spoken() const;

  platform::device::testing::ScopedDeviceRoot deviceRoot_;
  // The app's whole gathered asset set, as the shipped module reads it.
  dockui::testing::ScopedAppAssets appAssets_;
  toolkit::testing::FakeNativeHost host_;
  HostServices hostServices_;
  std::vector<std::string> uncaught_;
  std::map<std::string, ferrane::LibraryExports> replacedAgents_;

 private:
  class ReplacingDeployment;
  static bool ParseBytes(const toolkit::EncodableValue& value, google::protobuf::Message* message);
  // The deployment the app runs over when replacedAgents_ is not empty.
  std::unique_ptr<ReplacingDeployment> deployment_;
  toolkit::Future<void> started_;
  std::map<std::string, std::unique_ptr<toolkit::testing::LoopbackServer>> servers_;
};

}  // namespace dockui::features::testing
