#include "dockui/protocol/packing.h"

#include <cstdint>
#include <limits>
#include <string>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>

#include "platform/toolkit/runtime/errors.h"

namespace dockui::protocol {
namespace {

// A pool that knows no extension: parsing with it as the extension registry
// keeps every extension in the bytes as an unknown field, whichever
// extensions are linked into the binary, so the bytes go out again as they
// came.
const google::protobuf::DescriptorPool& NoExtensions() {
  static const auto* pool = new google::protobuf::DescriptorPool();
  return *pool;
}

// Parses all of `bytes` into the cleared `target` with no extension known.
bool ParseWithoutExtensions(const std::string& bytes, google::protobuf::Message& target) {
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
  google::protobuf::io::CodedInputStream input(reinterpret_cast<const uint8_t*>(bytes.data()),
                                               static_cast<int>(bytes.size()));
  input.SetExtensionRegistry(&NoExtensions(), google::protobuf::MessageFactory::generated_factory());
  return target.MergePartialFromCodedStream(&input) && input.ConsumedEntireMessage() && target.IsInitialized();
}

}  // namespace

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
  if (!ParseWithoutExtensions(packed.protobufdata(), target)) {
    target.Clear();
    throw toolkit::FormatException("Protocol message had invalid wire format: " + expected);
  }
  return target;
}

}  // namespace dockui::protocol
