#include "exprcore/ffi/core_functions.h"

#include <climits>

#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "exprcore/ffi/foreign_function_registry.h"
#include "vistreo/pirrel/ffi_core/ffi_core.pb.h"

namespace vistreo::pirrel::ffi_core {
namespace {

// Lite messages parse from an int-sized range; inputs come from int32-sized
// buffers, so a longer view cannot occur, but it is refused rather than cut.
template <typename Message>
bool ParseInput(ByteView input, Message* message) {
  if (input.size > static_cast<size_t>(INT_MAX)) return false;
  // The parser reads the bytes in place; it copies the payload into the message.
  return message->ParseFromArray(input.data, static_cast<int>(input.size));
}

absl::Status Fail(absl::string_view function, absl::string_view what) {
  return absl::InvalidArgumentError(absl::StrCat("Pirrel ", function, " could not ", what, "."));
}

template <typename Message>
absl::Status WriteOutput(absl::string_view function, const Message& message, std::string* output) {
  if (!message.SerializeToString(output)) return Fail(function, "serialize output");
  return absl::OkStatus();
}

// The common shape: parse In, compute the output value from the input value, write
// Out.
template <typename In, typename Out, typename Compute>
absl::Status Transcode(absl::string_view function, ByteView input, std::string* output,
                       Compute compute) {
  In in;
  if (!ParseInput(input, &in)) return Fail(function, "deserialize input");
  Out out;
  compute(in.value(), out.mutable_value());
  return WriteOutput(function, out, output);
}

// Standard base64 padding over the web-safe alphabet.
std::string PadToQuad(std::string text) {
  while (text.size() % 4 != 0) text.push_back('=');
  return text;
}

}  // namespace

namespace base64 {

absl::Status Encode(ByteView input, std::string* output) {
  return Transcode<BytesValue, StringValue>(
      "ffi_core::base64::Encode", input, output,
      [](const std::string& in, std::string* out) { absl::Base64Escape(in, out); });
}

absl::Status Decode(ByteView input, std::string* output) {
  return Transcode<StringValue, BytesValue>(
      "ffi_core::base64::Decode", input, output, [](const std::string& in, std::string* out) {
        if (!absl::Base64Unescape(in, out)) out->clear();
      });
}

absl::Status WebSafeEncode(ByteView input, std::string* output) {
  return Transcode<BytesValue, StringValue>(
      "ffi_core::base64::WebSafeEncode", input, output,
      [](const std::string& in, std::string* out) { absl::WebSafeBase64Escape(in, out); });
}

absl::Status WebSafeEncodeWithPadding(ByteView input, std::string* output) {
  return Transcode<BytesValue, StringValue>(
      "ffi_core::base64::WebSafeEncodeWithPadding", input, output,
      [](const std::string& in, std::string* out) {
        *out = PadToQuad(absl::WebSafeBase64Escape(in));
      });
}

absl::Status WebSafeDecode(ByteView input, std::string* output) {
  return Transcode<StringValue, BytesValue>(
      "ffi_core::base64::WebSafeDecode", input, output,
      [](const std::string& in, std::string* out) {
        if (!absl::WebSafeBase64Unescape(in, out)) out->clear();
      });
}

absl::Status CastBytesToString(ByteView input, std::string* output) {
  return Transcode<BytesValue, StringValue>(
      "ffi_core::base64::CastBytesToString", input, output,
      [](const std::string& in, std::string* out) { *out = in; });
}

absl::Status CastStringToBytes(ByteView input, std::string* output) {
  return Transcode<StringValue, BytesValue>(
      "ffi_core::base64::CastStringToBytes", input, output,
      [](const std::string& in, std::string* out) { *out = in; });
}

}  // namespace base64

namespace utf8 {

int32_t CountCharacters(absl::string_view text) {
  // Only lead bytes are read, and only at offsets inside the string: the length
  // a lead byte announces moves the offset but is never trusted for a read.
  int32_t count = 0;
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    i += lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    ++count;
  }
  return count;
}

absl::Status CharacterCount(ByteView input, std::string* output) {
  constexpr absl::string_view kFunction = "ffi_core::utf8::CharacterCount";
  StringValue in;
  if (!ParseInput(input, &in)) {
    return absl::InvalidArgumentError(
        absl::StrCat("Pirrel ", kFunction,
                     " could not deserialize input: ", absl::CHexEscape(input.view())));
  }
  Int32Value out;
  out.set_value(CountCharacters(in.value()));
  return WriteOutput(kFunction, out, output);
}

}  // namespace utf8

namespace console {

absl::Status ConsoleLog(LoggingDelegate* delegate, ByteView input, std::string* output) {
  output->clear();
  if (delegate == nullptr) return absl::OkStatus();
  Variadic arguments;
  if (!ParseInput(input, &arguments)) {
    return Fail("ffi_core::console::ConsoleLog", "deserialize input");
  }
  delegate->Log(arguments);
  return absl::OkStatus();
}

}  // namespace console

}  // namespace vistreo::pirrel::ffi_core
