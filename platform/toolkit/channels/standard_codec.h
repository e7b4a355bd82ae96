// platform/toolkit/channels/standard_codec.h
//
// The standard message codec and the standard method codec: how values, method
// calls and method replies become bytes on the platform channels.
//
// Byte layout (all multi-byte numbers little-endian). A value is one type byte
// followed by its payload:
//
//   type  kind        payload
//   0x00  null        -
//   0x01  true        -
//   0x02  false       -
//   0x03  int32       4 bytes, two's complement (ints that fit in 32 bits)
//   0x04  int64       8 bytes, two's complement (all other ints)
//   0x05  float64     8 bytes, IEEE 754
//   0x06  string      size, then size bytes of UTF-8
//   0x07  byte array  size, then size bytes
//   0x08  list        size, then size values
//   0x09  map         size, then size pairs of key value and value value
//
// A size is an unsigned LEB128 number (7 bits a byte, lowest group first, high
// bit set on every byte but the last), at most 5 bytes and below 2^31.
//
// A method call is the method name as a string value followed by the arguments
// value. A reply envelope is 0x00 followed by the result value (success), or
// 0x01 followed by the error code (string value), the error message (string or
// null) and the error details (any value). A method that the other side does
// not implement is answered with no reply at all (an absent message).
//
// Decoding checks every length against the bytes left before reading, makes
// room ahead for no more elements in all than the message has bytes (each
// element takes at least one), limits nesting to kMaxDepth, refuses trailing
// bytes, and fails with a FormatException that names the problem and its
// offset.
#pragma once

#include <optional>
#include <string>

#include "platform/toolkit/channels/encodable_value.h"
#include "platform/toolkit/runtime/errors.h"

namespace toolkit {

class StandardMessageCodec {
 public:
  using Value = EncodableValue;
  static constexpr int kMaxDepth = 64;

  static Bytes encodeValue(const EncodableValue& value);
  static EncodableValue decodeValue(const Bytes& bytes);

  // The message-channel form: an absent message decodes as null, null encodes as
  // an absent message.
  static std::optional<Bytes> encode(const EncodableValue& value);
  static EncodableValue decode(const std::optional<Bytes>& bytes);
};

struct MethodCall {
  std::string method;
  EncodableValue arguments;
  bool operator==(const MethodCall&) const = default;
};

// The reply of a method call as it travels: success with a result, or an error.
struct MethodEnvelope {
  bool success = true;
  EncodableValue result;                 // success
  std::string code;                      // error
  std::optional<std::string> message;    // error
  EncodableValue details;                // error
};

class StandardMethodCodec {
 public:
  static Bytes encodeMethodCall(const MethodCall& call);
  static MethodCall decodeMethodCall(const Bytes& bytes);
  static Bytes encodeSuccessEnvelope(const EncodableValue& result);
  static Bytes encodeErrorEnvelope(const std::string& code, const std::optional<std::string>& message,
                                   const EncodableValue& details = {});
  static MethodEnvelope decodeEnvelope(const Bytes& bytes);
};

// PlatformException: an error reply of the other side of a method channel.
class PlatformException : public Error {
 public:
  PlatformException(std::string code, std::optional<std::string> message = std::nullopt,
                    EncodableValue details = {});
  const std::string& code() const { return code_; }
  const std::optional<std::string>& errorMessage() const { return errorMessage_; }
  const EncodableValue& details() const { return details_; }
  std::string typeName() const override { return "PlatformException"; }
  std::string toString() const override;

 private:
  std::string code_;
  std::optional<std::string> errorMessage_;
  EncodableValue details_;
};

// MissingPluginException: nothing on the other side handles the method (or the
// channel). A method handler may throw it to answer "not implemented".
class MissingPluginException : public Error {
 public:
  explicit MissingPluginException(std::string message = {}) : Error(ErrorKind::kOther, std::move(message)) {}
  std::string typeName() const override { return "MissingPluginException"; }
};

}  // namespace toolkit
