#include "dockui/protocol/packing.h"

#include <string>

#include "platform/toolkit/errors.h"

namespace dockui::protocol {

orrindale::api::Protobuf packProtobuf(const google::protobuf::Message& message) {
  orrindale::api::Protobuf packed;
  packed.set_protobuftype(message.GetDescriptor()->full_name());
  message.SerializeToString(packed.mutable_protobufdata());
  return packed;
}

google::protobuf::Message& unpackProtobuf(const orrindale::api::Protobuf& packed,
                                          google::protobuf::Message& target) {
  const std::string& expected = target.GetDescriptor()->full_name();
  if (packed.protobuftype() != expected) {
    throw toolkit::ArgumentError("incoming Protobuf type " + packed.protobuftype() + " does not match expected " +
                                 expected);
  }
  target.Clear();
  if (!target.ParseFromString(packed.protobufdata())) {
    target.Clear();
    throw toolkit::FormatException("Protocol message had invalid wire format: " + expected);
  }
  return target;
}

}  // namespace dockui::protocol
