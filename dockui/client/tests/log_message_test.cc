#include <gtest/gtest.h>

#include "orrindale/ferrane/client/libraries/visualelements/proto/log_message.pb.h"

namespace {

TEST(LogMessageTest, AnEmptyMessageKeepsUnknownFieldsItReceives) {
  orrindale::ferrane::client::libraries::visualelements::proto::LogMessage message;
  EXPECT_EQ(message.SerializeAsString(), "");
  EXPECT_EQ(message.GetDescriptor()->full_name(), "orrindale.ferrane.client.libraries.visualelements.proto.LogMessage");
  // Field 1, varint 5: not part of the schema, kept and written out again.
  const std::string received("\x08\x05", 2);
  ASSERT_TRUE(message.ParseFromString(received));
  EXPECT_EQ(message.SerializeAsString(), received);
}

}  // namespace
