/*
 * Checks that a view handle with the web view extension becomes a native platform view and that
 * other handles are refused. The fixture joins the service to a root that refuses handles and to a
 * fake native host that records channel calls. A test builds and shows the widget, runs the
 * isolate until idle and then reads the recorded create call.
 */
#include "dockui/shell/host/corvane_web_view_portal_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dockui/client/testing/fake_portals.h"
#include "dockui/client/view_type.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/platform_views/platform_views.h"
#include "platform/toolkit/channels/standard_codec.h"
#include "platform/toolkit/testing/fake_native_host.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace dockui::shell {
namespace {

using ::ferrane::client::testing::FakePortals;
using ferrane::Ref;
using ferrane::client::portals::ViewHandle;
using toolkit::testing::HostReply;

constexpr const char* kChannel = toolkit::PlatformViewController::kChannel;

// A portal service that supports nothing, to stand as the root.
// A root that shows no handle.
std::shared_ptr<FakePortals> NoPortals() {
  auto portals = std::make_shared<FakePortals>();
  portals->refuse = true;
  return portals;
}

class CorvaneWebViewPortalServiceTest : public toolkit::testing::WidgetTest {
 protected:
  // Both members have initializers, which run before this body, so the service and its root exist
  // by now.
  CorvaneWebViewPortalServiceTest() { service_->setRoot(root_); }

  // The creation parameters of the host's "create" call, decoded.
  toolkit::EncodableValue showAndCreate(const Ref<ViewHandle>& handle) {
    // The reply is set before the widget is shown, because showing it is what triggers the call.
    host_.answerMethod(kChannel, "create", HostReply::Success());
    show(service_->buildPortalWidget(handle));
    isolate_.runUntilIdle();
    EXPECT_EQ(host_.calls(kChannel).size(), 1u);
    // A fatal assertion cannot be used in a function that returns a value, so an early return
    // guards the access to the first call.
    if (host_.calls(kChannel).empty()) return {};
    const toolkit::MethodCall create = host_.calls(kChannel)[0];
    EXPECT_EQ(create.method, "create");
    EXPECT_EQ(create.arguments.find("viewType")->as<std::string>(), "web_view");
    EXPECT_EQ(create.arguments.find("direction")->as<int64_t>(), 1);  // right to left
    // The parameters are encoded on their own and travel as bytes inside the call's arguments, so
    // they need a second decoding.
    return toolkit::StandardMessageCodec::decodeValue(create.arguments.find("params")->as<toolkit::Bytes>());
  }

  toolkit::testing::FakeNativeHost host_;
  std::shared_ptr<FakePortals> root_ = NoPortals();
  std::shared_ptr<CorvaneWebViewPortalService> service_ = std::make_shared<CorvaneWebViewPortalService>();
};

TEST_F(CorvaneWebViewPortalServiceTest, AHandleWithoutTheWebViewExtensionIsNotSupported) {
  const std::vector<Ref<ViewHandle>> others = {
      Ref<ViewHandle>(), Ref<ViewHandle>::Null(),
      ferrane::client::newSkeinViewHandle("RootView (/root/lib/src/root_view)",
                                          Ref<ferrane::client::impl::ViewHostInterfaceHandle>())};
  for (const Ref<ViewHandle>& handle : others) {
    EXPECT_FALSE(service_->supports(handle));
    // Caught by hand to check the message as well as the type of the error.
    try {
      service_->buildPortalWidget(handle);
      ADD_FAILURE() << "built a handle it does not support";
    } catch (const toolkit::ArgumentError& error) {
      EXPECT_EQ(error.message(), "ViewHandle is not supported");
    }
  }
  EXPECT_TRUE(host_.calls(kChannel).empty());
}

TEST_F(CorvaneWebViewPortalServiceTest, AnUnsetWebViewIdCreatesTheWebViewZero) {
  Ref<ViewHandle> handle;
  // Asking for the mutable extension marks it as present without setting an id. The handle is
  // therefore supported, and the id reads as its default, 0.
  handle.mutate()->MutableExtension(corvane_web_view_portal_service::corvaneWebViewHandle);
  ASSERT_TRUE(service_->supports(handle));
  EXPECT_EQ(showAndCreate(handle), toolkit::EncodableValue(toolkit::EncodableMap{{"web_view_id", 0}}));
}

TEST_F(CorvaneWebViewPortalServiceTest, TheWebViewOfTheHandleIsShownUnderAPortalHostOfTheRoot) {
  const Ref<ViewHandle> handle = CorvaneWebViewViewHandle(42);
  ASSERT_TRUE(service_->supports(handle));
  // Over the wire and back, the extension is still known.
  Ref<ViewHandle> parsed;
  // An extension unknown to the parser would end up among the unknown fields, and the parsed
  // handle would not be supported.
  ASSERT_TRUE(parsed.mutate()->ParseFromString(handle->SerializeAsString()));
  EXPECT_TRUE(service_->supports(parsed));

  toolkit::ComponentRef built = service_->buildPortalWidget(handle);
  auto host = std::dynamic_pointer_cast<const ferrane::client::PortalHostInternal>(built);
  ASSERT_NE(host, nullptr);
  // The portal host refers to the root and not to the service that built it.
  EXPECT_EQ(host->portalService(), root_);
  EXPECT_EQ(showAndCreate(handle), toolkit::EncodableValue(toolkit::EncodableMap{{"web_view_id", 42}}));
  // The surface fills the window and is the platform view's.
  auto& surface = findOne(toolkit::testing::ByType<toolkit::PlatformViewSurface>());
  EXPECT_EQ(globalRect(surface).size(), (toolkit::Size{400, 300}));
}

}  // namespace
}  // namespace dockui::shell
