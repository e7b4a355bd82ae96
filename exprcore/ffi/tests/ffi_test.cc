// The core foreign functions through PirrelProcess, checked against coreutils'
// base64, basenc and wc.
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_replace.h"
#include "testing/systest/tool.h"
#include "exprcore/ffi/core_functions.h"
#include "exprcore/testing/transform_rows.h"
#include "vistreo/pirrel/ffi_core/ffi_core.pb.h"

namespace vistreo::pirrel::testing {
namespace {

using std::string_literals::operator""s;
namespace ffi = vistreo::pirrel::ffi_core;

// Runs the named function on the run's input message; the output message is the
// function's output.
PirrelCallResult CallFunction(const std::string& name, const std::string& input) {
  return RunTransformText(OneInOneOut("ffi_value { function_name { " + ConstString(name) +
                                      " } input { variable_value { variable_id: 1 } } }"),
                          input);
}

// Protobuf writes string and bytes fields alike, as a length and then the data, so this one helper
// feeds both the text and the bytes functions.
std::string BytesInput(const std::string& bytes) { return BytesField(1, bytes); }

// The present `value` of a StringValue or BytesValue output.
std::string ValueOf(const PirrelCallResult& r) {
  // These checks record a failure and go on. When a call fails, r.bytes holds the status message
  // instead of an output, so it is printed along with the code.
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(r.code, 0) << r.bytes;
  // BytesValue reads a StringValue output too, since both look the same on the wire. A bytes field
  // is not checked for UTF-8, so the ill-formed text of the cast test comes back whole.
  ffi::BytesValue out;
  EXPECT_TRUE(out.ParseFromString(r.bytes));
  EXPECT_TRUE(out.has_value()) << "the output value is always present";
  return out.value();
}

std::string Tool(const std::vector<std::string>& argv, const std::string& input,
                 const std::vector<std::string>& environment = {}) {
  const systest::ToolResult r = systest::RunTool(argv, input, environment);
  // A non-zero exit is recorded but does not stop the test; what the tool wrote is still returned
  // and compared.
  EXPECT_EQ(r.exitCode, 0) << argv[0] << ": " << r.err;
  return r.out;
}

std::vector<std::string> Samples() {
  // Lengths 0 to 4 cover each remainder modulo 3, and so each padding form. The bytes fb ff fe
  // give "+//+" in the standard alphabet and "-__-" in the URL one. The last literal needs the s
  // suffix, or it would end at its first NUL and be empty.
  std::vector<std::string> samples = {"", "\xff", "a", "ab", "abc", "abcd", "hello world\n",
                                      "\xfb\xff\xfe", "\x00\x00\x00\x00"s};
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  samples.push_back(all);
  // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing sample
  // comes back on the next run.
  std::mt19937 random(7);
  for (int length : {5, 17, 31, 64, 100}) {
    std::string s;
    for (int i = 0; i < length; ++i) s.push_back(static_cast<char>(random() & 0xFF));
    samples.push_back(s);
  }
  return samples;
}

TEST(FfiTest, Base64AgreesWithCoreutils) {
  for (const std::string& data : Samples()) {
    SCOPED_TRACE(absl::CEscape(data));
    // -w0 turns off line wrapping; otherwise the 344 characters for the 256-byte sample would be
    // broken by newlines and never match.
    const std::string standard = Tool({"base64", "-w0"}, data);
    const std::string url = Tool({"basenc", "--base64url", "-w0"}, data);
    EXPECT_EQ(ValueOf(CallFunction("base64_encode", BytesInput(data))), standard);
    EXPECT_EQ(ValueOf(CallFunction("web_safe_base64_encode_with_padding", BytesInput(data))), url);
    // '=' occurs in the encoded text only as padding, so removing it gives the unpadded form.
    EXPECT_EQ(ValueOf(CallFunction("web_safe_base64_encode", BytesInput(data))),
              absl::StrReplaceAll(url, {{"=", ""}}));
    // The decoders get the tool's text, not that of our encoders, so an error made alike in both
    // directions cannot cancel out.
    EXPECT_EQ(ValueOf(CallFunction("base64_decode", BytesInput(standard))), data);
    EXPECT_EQ(ValueOf(CallFunction("web_safe_base64_decode", BytesInput(url))), data);
  }
}

TEST(FfiTest, Base64DecodingRules) {
  const std::string data = "any carnal pleas";  // 16 bytes: a final group of one byte
  const std::string text = "YW55IGNhcm5hbCBwbGVhcw==";
  struct Case {
    const char* function;
    // Final padding may be left out, or be complete in '=' or '.', and newlines are skipped. One
    // '=' where two belong, or three, spoils the text. "YW55I" leaves one character over, which
    // carries six bits and cannot make a byte. Each decoder also refuses the two special
    // characters of the other alphabet.
    std::string text;
    // Malformed text is not an error: ValueOf still requires code 0 and a present value, so "" is
    // the outcome both for refused text and for empty text.
    std::string decoded;
  } cases[] = {
      {"base64_decode", text, data},
      {"base64_decode", "YW55IGNhcm5hbCBwbGVhcw", data},
      {"base64_decode", "YW55IGNhcm5hbCBwbGVhcw..", data},
      {"base64_decode", "YW55\nIGNh\ncm5h\nbCBw\nbGVh\ncw==\n", data},
      {"base64_decode", "YW55IGNhcm5hbCBwbGVhcw=", ""},
      {"base64_decode", "YW55IGNhcm5hbCBwbGVhcw===", ""},
      {"base64_decode", "YW55I", ""},
      {"base64_decode", "YW5*", ""},
      {"base64_decode", "-_8=", ""},
      {"base64_decode", "+/8=", "\xfb\xff"},
      {"web_safe_base64_decode", "-_8=", "\xfb\xff"},
      {"web_safe_base64_decode", "-_8", "\xfb\xff"},
      {"web_safe_base64_decode", "+/8=", ""},
      {"base64_decode", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(absl::StrCat(c.function, " of \"", absl::CEscape(c.text), "\""));
    EXPECT_EQ(ValueOf(CallFunction(c.function, BytesInput(c.text))), c.decoded);
  }
}

TEST(FfiTest, EmptyInputGivesPresentEmptyValues) {
  for (const char* function : {"base64_encode", "base64_decode", "web_safe_base64_encode",
                               "web_safe_base64_encode_with_padding", "web_safe_base64_decode",
                               "cast_bytes_to_string", "cast_string_to_bytes"}) {
    // Zero bytes are a valid message with no field set, so an unset value must act as an empty
    // one.
    const PirrelCallResult r = CallFunction(function, "");
    EXPECT_EQ(r.code, 0) << function;
    // 0x0a is the tag of field 1 with a length, and 0x00 is that length: the field is written even
    // though it is empty. The count below is likewise written as tag 0x08 and the number 0.
    EXPECT_EQ(r.bytes, "\x0a\x00"s) << function;
  }
  const PirrelCallResult count = CallFunction("utf8_character_count", "");
  EXPECT_EQ(count.bytes, "\x08\x00"s);
}

TEST(FfiTest, CastsPassBytesUnchecked) {
  // 0xc3 must be followed by a continuation byte, which 0x28 is not, and 0xff never occurs in
  // UTF-8, so a function that validated its text could not return these bytes unchanged.
  const std::string not_utf8 = "\xc3\x28\xff\x00x"s;
  EXPECT_EQ(ValueOf(CallFunction("cast_bytes_to_string", BytesInput(not_utf8))), not_utf8);
  EXPECT_EQ(ValueOf(CallFunction("cast_string_to_bytes", BytesInput(not_utf8))), not_utf8);
}

int32_t CountThroughEngine(const std::string& text) {
  const PirrelCallResult r = CallFunction("utf8_character_count", BytesInput(text));
  EXPECT_EQ(r.code, 0) << r.bytes;
  ffi::Int32Value out;
  EXPECT_TRUE(out.ParseFromString(r.bytes));
  EXPECT_TRUE(out.has_value());
  return out.value();
}

TEST(FfiTest, CharacterCountAgreesWithWcOnValidUtf8) {
  for (const std::string text : {"", "abc", "h\xc3\xa9llo", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
                                 "a\xf0\x9f\x98\x80z", "\xc3\xa9\xe2\x82\xac\xf0\x90\x8d\x88 x"}) {
    // wc -m counts by locale, so the environment has to name a UTF-8 one: "h\xc3\xa9llo" is six
    // bytes but five characters. std::stoi ignores the newline after the number.
    const std::string wc = Tool({"wc", "-m"}, text, {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(CountThroughEngine(text), std::stoi(wc)) << absl::CEscape(text);
  }
  EXPECT_EQ(CountThroughEngine("a\xc3\xa9z"), 3) << "a middle character of two bytes";
}

TEST(FfiTest, CharacterCountNeverReadsPastTheEnd) {
  // Each string sits in a heap block of exactly its size, so that a read past the
  // end is caught by the address sanitizer; lead bytes announce more bytes than
  // there are.
  struct Case {
    std::string bytes;
    // A cut-off character counts once, so "a\xe2\x82" gives 1 + 1 = 2. Stray continuation bytes
    // count one each, while three 0xff bytes together count as one.
    int32_t count;
  } cases[] = {
      {"\xf0", 1}, {"a\xe2\x82", 2}, {"\xc3", 1}, {"ab\xf4\x8f\xbf", 3},
      {"\x80\x80", 2}, {"\xff\xff\xff", 1}, {"\xe2", 1},
  };
  for (const Case& c : cases) {
    auto block = std::make_unique<char[]>(c.bytes.size());
    std::copy(c.bytes.begin(), c.bytes.end(), block.get());
    // The block has no terminating NUL, so the length must be passed with the pointer.
    EXPECT_EQ(ffi::utf8::CountCharacters(absl::string_view(block.get(), c.bytes.size())), c.count)
        << absl::CEscape(c.bytes);
    EXPECT_EQ(CountThroughEngine(c.bytes), c.count) << absl::CEscape(c.bytes);
  }
}

TEST(FfiTest, UndecodableInputsAreInvalidArguments) {
  const char* functions[][2] = {
      {"base64_encode", "Pirrel ffi_core::base64::Encode could not deserialize input."},
      {"base64_decode", "Pirrel ffi_core::base64::Decode could not deserialize input."},
      {"web_safe_base64_encode", "Pirrel ffi_core::base64::WebSafeEncode could not deserialize input."},
      {"web_safe_base64_encode_with_padding",
       "Pirrel ffi_core::base64::WebSafeEncodeWithPadding could not deserialize input."},
      {"web_safe_base64_decode", "Pirrel ffi_core::base64::WebSafeDecode could not deserialize input."},
      {"cast_bytes_to_string", "Pirrel ffi_core::base64::CastBytesToString could not deserialize input."},
      {"cast_string_to_bytes", "Pirrel ffi_core::base64::CastStringToBytes could not deserialize input."},
  };
  for (const auto& [name, message] : functions) {
    // 0xff has its continuation bit set, so it opens a field tag that needs another byte; with
    // none there, parsing fails.
    const PirrelCallResult r = CallFunction(name, "\xff");
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.code, 3) << name;
    EXPECT_EQ(r.bytes, message);
  }
  // The raw input follows, C-escaped in hexadecimal; a hex digit right after an
  // escape is escaped too.
  const PirrelCallResult r = CallFunction("utf8_character_count", "\x0a\x10\t\n\r\"'\\\x05" "a\x7f"s);
  // The input's first two bytes announce a field of 16 bytes, but only nine follow. The literal is
  // split before "a" because C++ would otherwise read that letter as part of the \x05 escape.
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.bytes, "Pirrel ffi_core::utf8::CharacterCount could not deserialize input: "
                     "\\n\\x10\\t\\n\\r\\\"\\'\\\\\\x05\\x61\\x7f");
}

TEST(FfiTest, ConsoleLogWithoutADelegateDoesNothing) {
  // The same leading byte makes the other functions fail, yet here it must give code 0 and an
  // empty output.
  const PirrelCallResult r = CallFunction("console_log", "\xff\x00 not a message"s);
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.bytes, "");
}

}  // namespace
}  // namespace vistreo::pirrel::testing
