/*
 * Pins the wire form of the user service's messages and the names its interfaces go by. Generated
 * C++ code writes a session and protoc decodes it from the schema, so a change to a field name,
 * number or type shows in the text. The descriptors are then asked for their ids and for the
 * request type behind a method name.
 */
#include <gtest/gtest.h>

#include <string>

#include "orrindale/ferrane/tidelantern/system/services/user/user_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/user/user_service.pb.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace orrindale::ferrane::tidelantern::system::services::user {
namespace {

using orrindale::liborrindale::display::OrrindaleEvent_UserSessionEvent;

TEST(UserServiceProtoTest, ASessionDecodesWithItsTypeAndProfile) {
  UserSession session;
  session.set_type(OrrindaleEvent_UserSessionEvent::FINISH);
  session.mutable_userprofile()->set_obfuscatedid("u1");
  EXPECT_EQ(dockui::protocol::testing::ProtocTool().decode("orrindale.ferrane.tidelantern.system.services.user.UserSession",
                                                 session.SerializeAsString(),
                                                 {"orrindale/ferrane/tidelantern/system/services/user/user_service.proto"}),
            "type: FINISH\nuserProfile {\n  obfuscatedId: \"u1\"\n}\n");
  // A session whose type was not set reads as UNKNOWN, which is what listeners see before any user
  // is reported.
  EXPECT_EQ(UserSession().type(), OrrindaleEvent_UserSessionEvent::UNKNOWN);
}

TEST(UserServiceProtoTest, TheInterfacesCarryTheirIdsAndMethods) {
  EXPECT_EQ(UserServiceDescriptor::instance().interfaceId()->id(),
            "orrindale.ferrane.tidelantern.system.services.user.UserService");
  EXPECT_EQ(UserUpdateListenerDescriptor::instance().interfaceId()->id(),
            "orrindale.ferrane.tidelantern.system.services.user.UserUpdateListener");
  // A request created by method name shows which message the method takes: a wrapped string here,
  // a whole session for the listener.
  EXPECT_EQ(UserServiceDescriptor::instance().createRequest("GetUserProfile").typeName(),
            "google.protobuf.StringValue");
  EXPECT_EQ(UserUpdateListenerDescriptor::instance().createRequest("OnUserSessionUpdated").typeName(),
            "orrindale.ferrane.tidelantern.system.services.user.UserSession");
}

}  // namespace
}  // namespace orrindale::ferrane::tidelantern::system::services::user
