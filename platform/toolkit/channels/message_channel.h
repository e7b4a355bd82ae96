// platform/toolkit/channels/message_channel.h
//
// BasicMessageChannel: a named channel of messages encoded by a codec. Codecs
// here: BinaryCodec (the bytes as they are), StandardMessageCodec, and
// ProtobufMessageCodec<M> (the raw serialized bytes of one protobuf message; an
// absent message decodes as none, and bytes that do not parse fail with a
// FormatException).
//
// Example:
//   toolkit::BasicMessageChannel<toolkit::ProtobufMessageCodec<VorelMessage>> channel("FEATURES");
//   channel.setMessageHandler([](const std::optional<VorelMessage>& m) { ... });
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/toolkit/channels/binary_messenger.h"
#include "platform/toolkit/channels/standard_codec.h"

namespace toolkit {

struct BinaryCodec {
  using Value = std::optional<Bytes>;
  static std::optional<Bytes> encode(const Value& value) { return value; }
  static Value decode(const std::optional<Bytes>& bytes) { return bytes; }
};

// Header-only, so that the toolkit itself does not link a protobuf runtime.
template <class M>
struct ProtobufMessageCodec {
  using Value = std::optional<M>;
  static std::optional<Bytes> encode(const Value& value) {
    if (!value) return std::nullopt;
    std::string out = value->SerializeAsString();
    return Bytes(out.begin(), out.end());
  }
  static Value decode(const std::optional<Bytes>& bytes) {
    if (!bytes) return std::nullopt;
    M message;
    if (!message.ParseFromArray(bytes->data(), static_cast<int>(bytes->size()))) {
      throw FormatException("Bytes do not parse as " + message.GetTypeName());
    }
    return message;
  }
};

template <class Codec>
class BasicMessageChannel {
 public:
  using Value = typename Codec::Value;
  using Handler = std::function<Future<Value>(const Value& message)>;

  explicit BasicMessageChannel(std::string name, BinaryMessenger* messenger = nullptr)
      : name_(std::move(name)), messenger_(messenger != nullptr ? messenger : &DefaultBinaryMessenger()) {}

  const std::string& name() const { return name_; }

  // Sends a message; completes with the decoded reply.
  [[nodiscard]] Future<Value> send(const Value& message) const {
    return messenger_->send(name_, Codec::encode(message)).then([](const std::optional<Bytes>& reply) {
      return Codec::decode(reply);
    });
  }

  // Installs the handler of incoming messages (an empty one removes it). A
  // message that does not decode, or a handler that fails, is answered absent.
  void setMessageHandler(Handler handler) const {
    if (!handler) {
      messenger_->setMessageHandler(name_, nullptr);
      return;
    }
    messenger_->setMessageHandler(name_, [handler](std::optional<Bytes> bytes) {
      return handler(Codec::decode(bytes)).then([](const Value& reply) { return Codec::encode(reply); });
    });
  }

 private:
  std::string name_;
  BinaryMessenger* messenger_;
};

}  // namespace toolkit
