// dockui/visualelements/proto_codec.h
//
// ProtoCodec<M>: the message codec with which a message channel carries protocol
// buffer messages of type M. No message encodes as no message and back; bytes
// are parsed into a new M. C++ protocol buffers recognise every linked extension
// while parsing, so the codec's extension registry is the set linked into the
// module. Bytes that do not parse fail that one message with a FormatException.
//
// Example:
//   toolkit::BasicMessageChannel<ProtoCodec<HostMessage>> channel("host");
//   ProtoCodec<HostMessage>::encodeMessage(std::nullopt);  // nullopt
#pragma once

#include <optional>

#include "platform/toolkit/channels/message_channel.h"

namespace dockui::visualelements {

template <class M>
struct ProtoCodec {
  using Value = std::optional<M>;

  static std::optional<toolkit::Bytes> encodeMessage(const Value& message) {
    return toolkit::ProtobufMessageCodec<M>::encode(message);
  }
  static Value decodeMessage(const std::optional<toolkit::Bytes>& bytes) {
    return toolkit::ProtobufMessageCodec<M>::decode(bytes);
  }

  // The names BasicMessageChannel calls.
  static std::optional<toolkit::Bytes> encode(const Value& message) { return encodeMessage(message); }
  static Value decode(const std::optional<toolkit::Bytes>& bytes) { return decodeMessage(bytes); }
};

}  // namespace dockui::visualelements
