/*
 * Pins down the wire format of the presenter's messages and the names of its interfaces. Messages
 * are written by the generated classes and read by the protoc tool, and the other way round, so a
 * changed tag, type or default shows even when both ends of the program would still agree.
 * Hand-made bytes cover what the classes would not write themselves, such as an enum number they
 * do not know. The last test checks interface ids and the request type belonging to each method
 * name.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dockui/framework/broker.h"
#include "dockui/framework/interface.h"
#include "orrindale/ferrane/tidelantern/system/activity/presenter/activity_presenter.pb.h"
#include "orrindale/ferrane/tidelantern/system/activity/presenter/activity_presenter_interfaces.ferrane.h"
#include "platform/toolkit/runtime/errors.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace orrindale::ferrane::tidelantern::system::activity::presenter {
namespace {

// Needed by decode and encode, which work with field names. decodeRaw goes without it and shows
// bare tags and values.
const std::vector<std::string> kSchema = {
    "orrindale/ferrane/tidelantern/system/activity/presenter/activity_presenter.proto"};

// The fields are set out of order on purpose; the bytes carry them by rising tag. The colour
// 0xFF102030 is 4279246896 in decimal. It must stay unsigned: a negative int32 would be
// sign-extended on the wire and print as a far larger number.
TEST(PresenterMessagesTest, SurfaceFieldsTravelUnderTheirTags) {
  Surface surface;
  surface.set_containerbackgroundcolor(0xFF102030u);
  // Touching the submessage is enough to make it present. It is written with length zero, the
  // empty string under tag 26.
  surface.mutable_clientopcontext();
  surface.set_name("weather");
  surface.set_herotransitiondestination(true);
  surface.set_addanimationbehavior(Surface::QUICK_FADE_IN);
  const std::string bytes = surface.SerializeAsString();
  EXPECT_EQ(dockui::protocol::testing::ProtocTool().decodeRaw(bytes),
            "4: 1\n7: 2\n25: 4279246896\n26: \"\"\n27: \"weather\"\n");
  EXPECT_EQ(dockui::protocol::testing::ProtocTool().decode(
                "orrindale.ferrane.tidelantern.system.activity.presenter.Surface", bytes, kSchema),
            "heroTransitionDestination: true\naddAnimationBehavior: QUICK_FADE_IN\n"
            "containerBackgroundColor: 4279246896\nclientOpContext {\n}\nname: \"weather\"\n");

  // And back: an outside encoder's bytes read as the same surface.
  Surface decoded;
  ASSERT_TRUE(decoded.ParseFromString(dockui::protocol::testing::ProtocTool().encode(
      "orrindale.ferrane.tidelantern.system.activity.presenter.Surface",
      "name: \"timer\" containerBackgroundColor: 255 removeAnimationBehavior: NO_ANIMATION", kSchema)));
  EXPECT_EQ(decoded.name(), "timer");
  EXPECT_EQ(decoded.containerbackgroundcolor(), 255u);
  EXPECT_EQ(decoded.removeanimationbehavior(), Surface::NO_ANIMATION);
}

TEST(PresenterMessagesTest, HeaderModeNumbersFollowTheActivityHeaderModes) {
  struct Case {
    std::string bytes;  // field 3, the mode
    bool set;
    SurfaceHeader::SurfaceHeaderMode mode;
  };
  // The first byte is the key of field 3 as a varint, (3 << 3) | 0 = 0x18, and the second is the
  // mode's number. The case with 0 gives its length, since a string built from the bare literal
  // would end at the zero byte.
  const Case cases[] = {
      {std::string("\x18\x00", 2), true, SurfaceHeader::HEADER_MODE_UNSPECIFIED},
      {"\x18\x01", true, SurfaceHeader::MEDIA},
      {"\x18\x02", true, SurfaceHeader::CANVAS},
      // There is no 3: it is kept aside and the field reads unspecified.
      {"\x18\x03", false, SurfaceHeader::HEADER_MODE_UNSPECIFIED},
      {"\x18\x04", true, SurfaceHeader::HIDDEN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(dockui::protocol::testing::ProtocTool().decodeRaw(c.bytes));
    SurfaceHeader header;
    ASSERT_TRUE(header.ParseFromString(c.bytes));
    // For 3 the parse succeeds but the field counts as unset, so has_ tells an unknown number from
    // a real HEADER_MODE_UNSPECIFIED, although both read the same.
    EXPECT_EQ(header.has_surfaceheadermode(), c.set);
    EXPECT_EQ(header.surfaceheadermode(), c.mode);
    // What the reader does not know is written back unchanged.
    EXPECT_EQ(header.SerializeAsString(), c.bytes);
  }
  EXPECT_FALSE(SurfaceHeader::SurfaceHeaderMode_IsValid(3));
  EXPECT_TRUE(SurfaceHeader::SurfaceHeaderMode_IsValid(4));
}

TEST(PresenterMessagesTest, UnsetFieldsReadTheirDefaults) {
  ActivityPresenterModel model;
  // This default is true, unlike that of the other flags here, so reading the value cannot tell
  // whether it was sent; has_ can.
  EXPECT_TRUE(model.enablebackgestures());
  EXPECT_FALSE(model.has_enablebackgestures());
  EXPECT_FALSE(model.disabletopswipe());
  EXPECT_FALSE(model.has_interruptsurface());
  // Reading defaults sets nothing: the message still serializes to no bytes.
  EXPECT_EQ(model.SerializeAsString(), "");

  ActivityPresenterModel off;
  // The key 0x28 is (5 << 3) | 0, field 5 as a varint, with the value 0. An explicit false must
  // win over the default of true and count as set.
  ASSERT_TRUE(off.ParseFromString(std::string("\x28\x00", 2)));
  EXPECT_FALSE(off.enablebackgestures());
  EXPECT_TRUE(off.has_enablebackgestures());

  // 0 is "no colour": unset and zero read alike, a set zero is still written.
  Surface surface;
  EXPECT_EQ(surface.containerbackgroundcolor(), 0u);
  EXPECT_EQ(surface.addanimationbehavior(), Surface::ADD_ANIMATION_UNSPECIFIED);
  EXPECT_EQ(surface.removeanimationbehavior(), Surface::REMOVE_ANIMATION_UNSPECIFIED);
  EXPECT_FALSE(surface.has_header());
  // Reading an unset submessage gives its default instance, whose own field defaults apply, so the
  // animation is on without any options being sent.
  EXPECT_TRUE(surface.backgestureoptions().enableanimation());
  surface.set_containerbackgroundcolor(0);
  EXPECT_EQ(dockui::protocol::testing::ProtocTool().decodeRaw(surface.SerializeAsString()), "25: 0\n");

  ActivityPresenterViewState state;
  EXPECT_FALSE(state.isactivitiesviewverticallyoffset());
  EXPECT_FALSE(state.hasactivitiesonverticaloffsetchange());
}

TEST(PresenterMessagesTest, InterfacesKeepTheirIdsAndRefuseUnknownMethods) {
  // The ids are written out in full, so a renamed package or interface fails here even where the
  // code would still compile.
  EXPECT_EQ(ActivityPresenterServiceDescriptor::instance().interfaceId()->id(),
            "orrindale.ferrane.tidelantern.system.activity.presenter.ActivityPresenterService");
  EXPECT_EQ(ActivityPresenterControllerDescriptor::instance().interfaceId()->id(),
            "orrindale.ferrane.tidelantern.system.activity.presenter.ActivityPresenterController");
  EXPECT_EQ(ActivityPresenterViewCommandsDescriptor::instance().interfaceId()->id(),
            "orrindale.ferrane.tidelantern.system.activity.presenter.ActivityPresenterViewCommands");

  // Known names give their empty requests.
  const auto& controller = ActivityPresenterControllerDescriptor::instance();
  EXPECT_TRUE(controller.createRequest("OnBackGestureEvent").is<activity::BackGestureEvent>());
  EXPECT_TRUE(controller.createRequest("SetIsActivitiesViewVerticallyOffset").is<ActivityPresenterViewState>());
  EXPECT_TRUE(ActivityPresenterViewCommandsDescriptor::instance()
                  .createRequest("AnimateActivitiesLayoutUpdate")
                  .is<ActivityPresenterModel>());
  // A channel is requested by name like a method, and its request is the handle of the
  // subscriber's channel.
  EXPECT_TRUE(ActivityPresenterServiceDescriptor::instance()
                  .createRequest("IsFillingScreenChannel")
                  .is<::ferrane::SubscriberChannelHandle>());

  try {
    // Names are matched with their case. The client's method begins with a small letter, but the
    // names accepted above begin with a capital. There is no call yet at this point, so the
    // message names the method without a context.
    controller.createRequest("onGestureDismissed");
    ADD_FAILURE() << "accepted";
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.message(), "Unknown method: onGestureDismissed");
  }
}

}  // namespace
}  // namespace orrindale::ferrane::tidelantern::system::activity::presenter
