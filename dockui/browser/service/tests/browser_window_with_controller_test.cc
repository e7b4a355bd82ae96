// The app's browser window service over the real browser controller on a fake
// web-views service: a page opens in a started browser view whose model holds
// the page and its source, and the applet's zoom reaches that model.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dockui/browser/controller/testing/browser_controller_fixture.h"
#include "dockui/browser/service/tests/browser_window_fakes.h"
#include "dockui/browser/service/browser_window_service.h"

namespace dockui::browser::testing {
namespace {

namespace svc = ::dockui::browser::service;
using SourceEnum = ::logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata;

// Adds the window service to the controller fixture's world. Only the family settings and the
// applet dispatcher are fakes made here; the broker, views, factory and experiments come from the
// base fixture, so its SetUp has to run first.
class BrowserWindowWithControllerTest : public BrowserControllerTest {
 protected:
  void SetUp() override {
    BrowserControllerTest::SetUp();
    // Both fakes are registered with the host agent before any client is made from `feature_`, so
    // the service finds them from its first call.
    provide(kHostAgent, svc::testing::family::FamilySettingsServiceDescriptor::instance(), familySettings_);
    provide(kHostAgent, liborrindale::AppletInvokeDispatcherServiceDescriptor::instance(), applets_);
    manager_ = activity::ActivityManagerClientModule::provideActivityManagerProxy(
        feature_, activity::proto::ActivityManagerServiceClient(feature_), views_);
    // The five services passed as nullopt are optional to the window service, and this test runs
    // without them.
    service_ = svc::Module::provideBrowserWindowService({
        .broker = feature_,
        .activityManager = manager_,
        .webViewFactory = factory_,
        .executionService = ExecutionClient(feature_),
        .userService = send_to_phone::UserServiceClient(feature_),
        .experimentsClient = experiments_,
        .appletDispatcher = liborrindale::AppletInvokeDispatcherServiceClient(feature_),
        .familySettings = svc::FamilySettingsClient(feature_),
        .loggingService = LoggingClient(feature_),
        .accessibilityStateService = std::nullopt,
        .authenticatedHttpService = std::nullopt,
        .clientOpDispatcher = std::nullopt,
        .keyboardService = std::nullopt,
        .urlHandler = std::nullopt,
    });
    isolate_.runUntilIdle();
  }
  // The order matters: discarding is detached, so running the isolate until idle is what lets it
  // finish, and it does so while the service still exists. The service is then released before the
  // base fixture takes down what it was built on.
  void TearDown() override {
    internal().discardAllActivities().detach();
    isolate_.runUntilIdle();
    service_.reset();
    BrowserControllerTest::TearDown();
  }

  std::shared_ptr<svc::testing::FakeFamilySettings> familySettings_ =
      std::make_shared<svc::testing::FakeFamilySettings>();
  std::shared_ptr<svc::testing::FakeAppletDispatcher> applets_ = std::make_shared<svc::testing::FakeAppletDispatcher>();
  std::shared_ptr<activity::ActivityManagerProxy> manager_;
  std::shared_ptr<svc::BrowserWindowServiceImpl> service_;
};

TEST_F(BrowserWindowWithControllerTest, APageOpensInAStartedBrowserViewThatTheAppletZooms) {
  ::ferrane::CalleeContext context;
  Ref<bw::OpenBrowserWindowRequest> request;
  request.mutate()->set_url("https://example.org/recipes");
  request.mutate()->set_source(SourceEnum::IMAGE_SEARCH);
  auto opened = service_->openBrowserWindow(context, request);
  isolate_.runUntilIdle();
  // The call only returns a future, which settles while the isolate runs. The message tells an
  // error from a call that never finished.
  ASSERT_TRUE(opened.hasValue()) << (opened.hasError() ? opened.error().text() : "pending");
  EXPECT_TRUE(opened.value()->has_viewhandle());
  auto controller = service_->currentController();
  ASSERT_NE(controller, nullptr);
  EXPECT_NE(controller->webViewProxy(), nullptr);
  const auto model = controller->viewProxy()->model();
  EXPECT_EQ(model->url(), "https://example.org/recipes");
  EXPECT_EQ(model->source(), SourceEnum::IMAGE_SEARCH);

  sdweb::BrowserWindowAppletData zoom;
  zoom.mutable_zoom()->set_absolutezoompct(1.25f);  // a factor, handed on unchanged
  Ref<liborrindale::AppletInvokeRequest> invocation;
  // The applet's data travels as serialized bytes inside the invocation, so the service has to
  // parse it before it can see the zoom.
  invocation.mutate()->mutable_args()->mutable_appletdatapayload()->set_protobufdata(zoom.SerializeAsString());
  auto answered = service_->onAppletInvokeReceived(context, invocation);
  isolate_.runUntilIdle();
  ASSERT_TRUE(answered.hasValue()) << (answered.hasError() ? answered.error().text() : "pending");
  EXPECT_FALSE(answered.value()->has_responsecode());
  // The model is fetched again from the view proxy, so the check does not depend on whether the
  // earlier `model` follows later changes.
  EXPECT_FLOAT_EQ(controller->viewProxy()->model()->zoomlevel(), 1.25f);
}

}  // namespace
}  // namespace dockui::browser::testing
