/*
 * Pins down the codec from both sides: values must survive a round trip, chosen values must have
 * exact bytes, and malformed input must fail with a named reason. A further test decodes a deeply
 * nested message in a child process, where address space can be capped and peak memory measured
 * apart from the test runner. The last test covers lookup and printing of the decoded value type.
 */
#include "platform/toolkit/channels/standard_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "testing/systest/child.h"

namespace toolkit {
namespace {

TEST(StandardCodecTest, EveryKindRoundTrips) {
  // Some integers sit on the width boundary: -2147483648 is the lowest int32 and 2147483648 the
  // first value that needs int64. The 300-character string needs a two-byte size.
  const EncodableValue values[] = {
      EncodableValue(),
      EncodableValue(true),
      EncodableValue(false),
      EncodableValue(0),
      EncodableValue(-2147483647 - 1),
      EncodableValue(int64_t{2147483648LL}),
      EncodableValue(int64_t{-9223372036854775807LL - 1}),
      EncodableValue(3.25),
      EncodableValue(-0.0),
      EncodableValue(""),
      EncodableValue("grüße"),
      EncodableValue(std::string(300, 'x')),
      EncodableValue(Bytes{}),
      EncodableValue(Bytes{0, 255, 7}),
      EncodableValue(EncodableList{}),
      EncodableValue(EncodableList{1, "two", EncodableList{3.0, EncodableValue()}}),
      EncodableValue(EncodableMap{{"call", Bytes{1, 2}}, {7, EncodableMap{{"nested", true}}},
                                  {EncodableValue(), EncodableList{}}}),
  };
  for (const auto& value : values) {
    SCOPED_TRACE(value.toString());
    Bytes bytes = StandardMessageCodec::encodeValue(value);
    EXPECT_EQ(StandardMessageCodec::decodeValue(bytes), value);
  }
  // NaN does not compare equal to itself, so it cannot go through the table above and is checked
  // with isnan.
  double nan = StandardMessageCodec::decodeValue(StandardMessageCodec::encodeValue(std::nan(""))).as<double>();
  EXPECT_TRUE(std::isnan(nan));
}

TEST(StandardCodecTest, FixedByteLayout) {
  struct Case {
    EncodableValue value;
    Bytes bytes;
  };
  // 1 << 40 sets the lowest bit of the sixth payload byte, and 1.5 is 0x3FF8000000000000 stored
  // lowest byte first.
  const Case cases[] = {
      {EncodableValue(), {0x00}},
      {true, {0x01}},
      {false, {0x02}},
      {-1, {0x03, 0xFF, 0xFF, 0xFF, 0xFF}},
      {int64_t{1} << 40, {0x04, 0, 0, 0, 0, 0, 0x01, 0, 0}},
      {1.5, {0x05, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
      {"hi", {0x06, 0x02, 'h', 'i'}},
      {Bytes{9, 8}, {0x07, 0x02, 9, 8}},
      {EncodableList{true, EncodableValue()}, {0x08, 0x02, 0x01, 0x00}},
      {EncodableMap{{"k", 1}}, {0x09, 0x01, 0x06, 0x01, 'k', 0x03, 1, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.toString());
    // Both directions are compared with literal bytes, since a round trip would not notice an
    // error that writer and reader share.
    EXPECT_EQ(StandardMessageCodec::encodeValue(c.value), c.bytes);
    EXPECT_EQ(StandardMessageCodec::decodeValue(c.bytes), c.value);
  }
  // Sizes are LEB128: 127 takes one byte, 128 two.
  Bytes b127 = StandardMessageCodec::encodeValue(Bytes(127, 0));
  Bytes b128 = StandardMessageCodec::encodeValue(Bytes(128, 0));
  EXPECT_EQ(b127[1], 0x7F);
  EXPECT_EQ(b127.size(), 2u + 127u);
  EXPECT_EQ(b128[1], 0x80);
  EXPECT_EQ(b128[2], 0x01);
  EXPECT_EQ(b128.size(), 3u + 128u);
}

TEST(StandardCodecTest, MethodCallsAndEnvelopesHaveAFixedLayout) {
  MethodCall call{"m", EncodableMap{{"a", true}}};
  Bytes bytes = StandardMethodCodec::encodeMethodCall(call);
  EXPECT_EQ(bytes, (Bytes{0x06, 0x01, 'm', 0x09, 0x01, 0x06, 0x01, 'a', 0x01}));
  EXPECT_EQ(StandardMethodCodec::decodeMethodCall(bytes), call);

  EXPECT_EQ(StandardMethodCodec::encodeSuccessEnvelope(EncodableValue()), (Bytes{0x00, 0x00}));
  Bytes error = StandardMethodCodec::encodeErrorEnvelope("E", std::nullopt, 5);
  // The 00 after 'E' is the absent message, which keeps its place ahead of the details.
  EXPECT_EQ(error, (Bytes{0x01, 0x06, 0x01, 'E', 0x00, 0x03, 5, 0, 0, 0}));
  MethodEnvelope decoded = StandardMethodCodec::decodeEnvelope(error);
  EXPECT_FALSE(decoded.success);
  EXPECT_EQ(decoded.code, "E");
  EXPECT_FALSE(decoded.message.has_value());
  EXPECT_EQ(decoded.details, EncodableValue(5));
  MethodEnvelope ok = StandardMethodCodec::decodeEnvelope(StandardMethodCodec::encodeSuccessEnvelope("r"));
  EXPECT_TRUE(ok.success);
  EXPECT_EQ(ok.result, EncodableValue("r"));
}

TEST(StandardCodecTest, TruncatedOrMalformedBytesAreRefused) {
  Bytes deep;
  // The 66th list sits at depth 65, one past the limit, so it is refused before its own type byte
  // is read.
  for (int i = 0; i < 66; ++i) deep.insert(deep.end(), {0x08, 0x01});
  deep.push_back(0x00);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* expected;
  };
  // The size FF FF FF FF 0F decodes to 4294967295, which fits in five bytes but is above 2^31 - 1.
  // The short map declares one pair with one byte left, and 1 / 2 = 0 pairs fit.
  const Case values[] = {
      {"empty", {}, "truncated value at offset 0"},
      {"unknown type", {0x0A}, "unknown type byte 10 at offset 0"},
      {"short int32", {0x03, 1, 2}, "truncated int32 at offset 1"},
      {"short int64", {0x04, 1, 2, 3, 4, 5, 6, 7}, "truncated int64"},
      {"short float64", {0x05, 0}, "truncated float64"},
      {"string past the end", {0x06, 0x05, 'a'}, "truncated string"},
      {"size without end", {0x07, 0x80}, "truncated size"},
      {"size of six bytes", {0x07, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, "longer than 5 bytes"},
      {"size too large", {0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, "too large"},
      {"list longer than the bytes", {0x08, 0x7F, 0x00}, "truncated list"},
      {"map entry missing", {0x09, 0x01, 0x00}, "truncated map"},
      {"too deep", deep, "nesting deeper than 64"},
      {"trailing bytes", {0x00, 0x00}, "1 trailing bytes at offset 1"},
  };
  for (const auto& c : values) {
    SCOPED_TRACE(c.name);
    try {
      StandardMessageCodec::decodeValue(c.bytes);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const FormatException& e) {
      EXPECT_NE(e.message().find(c.expected), std::string::npos) << e.message();
      EXPECT_EQ(e.message().rfind("Malformed standard codec data: ", 0), 0u);
    }
  }
  // In turn: a method name that is an int32, a call without arguments, an unknown envelope kind, a
  // boolean as error message, and no bytes at all.
  EXPECT_THROW(StandardMethodCodec::decodeMethodCall({0x03, 1, 0, 0, 0, 0x00}), FormatException);
  EXPECT_THROW(StandardMethodCodec::decodeMethodCall({0x06, 0x01, 'm'}), FormatException);
  EXPECT_THROW(StandardMethodCodec::decodeEnvelope({0x02, 0x00}), FormatException);
  EXPECT_THROW(StandardMethodCodec::decodeEnvelope({0x01, 0x06, 0x01, 'E', 0x01, 0x00}), FormatException);
  EXPECT_THROW(StandardMethodCodec::decodeEnvelope({}), FormatException);
}

// A 4 MiB message of 64 nested lists, each declaring as many elements as the
// message has bytes, whose innermost element is bad. Each list taking its
// declared count before reading an element held 64 reservations of 4 Mi
// values at once (over 10 GiB); the bytes can hold one of them at most.
TEST(StandardCodecTest, NestedListsReserveNoMoreThanTheMessageCanHold) {
  constexpr size_t kMessageBytes = 4u << 20;
  constexpr int kLevels = StandardMessageCodec::kMaxDepth;
  constexpr size_t kHeaderBytes = 5;  // the type byte and a 4-byte size
  // 4194304 - 64 * 5 = 4193984, exactly the bytes left after the innermost header. Every level
  // therefore passes the size check, and decoding goes all the way down.
  const size_t declared = kMessageBytes - kLevels * kHeaderBytes;
  struct Case {
    const char* name;
    uint8_t container;
    size_t count;  // a map's pairs count two elements each
  };
  const Case cases[] = {{"lists", 0x08, declared}, {"maps", 0x09, declared / 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes message;
    message.reserve(kMessageBytes);
    for (int level = 0; level < kLevels; ++level) {
      message.push_back(c.container);
      size_t n = c.count;
      // Forces four size bytes: the map count 2096992 would fit in three groups, and its zero
      // fourth group keeps the header at five bytes.
      for (size_t i = 0; i < 4; ++i, n >>= 7) message.push_back(static_cast<uint8_t>((n & 0x7F) | (i < 3 ? 0x80 : 0)));
    }
    // The innermost container is at depth 63, so its first element is within the depth limit and
    // fails on the type byte 255 instead.
    message.resize(kMessageBytes, 0xFF);  // no element is ever complete
    // The child returns 0 for the expected rejection, 2 for a FormatException with another text
    // and 1 if the message was accepted.
    const systest::ChildResult r = systest::RunInChild(
        [&] {
          try {
            StandardMessageCodec::decodeValue(message);
          } catch (const FormatException& e) {
            return e.message().find("unknown type byte 255") != std::string::npos ? 0 : 2;
          }
          return 1;
        },
        {.address_space_headroom = 1ull << 30});
    EXPECT_TRUE(r.ok()) << r.Describe();
    // One list (or map) of the message's size is 4 Mi values of 40 bytes.
    EXPECT_LT(r.PeakMemoryGrowth(), 256ull << 20) << r.Describe();
  }
}

TEST(EncodableValueTest, AccessByKindAndKey) {
  EncodableValue map(EncodableMap{{"n", 3}, {1, "not a string key"}});
  EXPECT_EQ(map.find("n")->as<int64_t>(), 3);
  EXPECT_EQ(map.find("missing"), nullptr);
  // A lookup on a value that is no map yields nullptr, like a missing key, while asking a found
  // value for the wrong kind throws.
  EXPECT_EQ(EncodableValue(1).find("n"), nullptr);
  EXPECT_THROW(map.find("n")->as<std::string>(), TypeError);
  // Entries print in insertion order and strings without quotes.
  EXPECT_EQ(map.toString(), "{n: 3, 1: not a string key}");
}

}  // namespace
}  // namespace toolkit
