/*
 * Checks the set of wire fields against bytes written out by hand, so serializer and parser are
 * each held to the protobuf wire format and not merely to each other. Further tests cover lookup
 * and renumbering by field number, growth beyond the inline storage, moves, and the readers that
 * expect a single value. The fixture's arena backs nearly all sets and outlives them within a
 * test. Many cases store a running number as the value, which shows afterwards which field ended
 * up where.
 */
#include "exprcore/wire/wire_field_set.h"

#include <bit>
#include <string>
#include <vector>

#include <google/protobuf/arena.h>
#include <gtest/gtest.h>

namespace vistreo::pirrel {
namespace {

using std::string_literals::operator""s;

// Lists the field numbers in stored order, so a comparison checks order as well as content.
std::vector<int32_t> Numbers(const WireFieldSet& set) {
  std::vector<int32_t> numbers;
  for (const WireField& f : set) numbers.push_back(f.number);
  return numbers;
}

class WireFieldSetTest : public ::testing::Test {
 protected:
  WireFieldSet Set() { return WireFieldSet(&arena_); }
  // Also checks, in every test that uses it, that SerializedSize agrees with the bytes really
  // written. The copy into a string frees the result from the arena.
  std::string Serialize(const WireFieldSet& set) {
    const ByteView bytes = set.SerializeToArena();
    EXPECT_EQ(bytes.size, set.SerializedSize());
    return std::string(bytes.view());
  }
  google::protobuf::Arena arena_;
};

TEST_F(WireFieldSetTest, SerializesEachKindInWireFormat) {
  struct Case {
    const char* name;
    void (*fill)(WireFieldSet&);
    // The expected bytes need the s suffix: without it a literal ends at its first zero byte, and
    // "\x0a\x00" would lose its length byte. A tag is the field number times 8 plus the wire type,
    // so number 16 gives 128, which needs two varint bytes, 80 01.
    std::string bytes;
  } cases[] = {
      {"varint 1", [](WireFieldSet& s) { s.AddVarint(1, 1); }, "\x08\x01"s},
      {"string abc", [](WireFieldSet& s) { s.AddLengthDelimited(2, ByteView("abc")); },
       "\x12\x03" "abc"s},
      {"negative int32 takes ten bytes",
       [](WireFieldSet& s) { s.AddVarint(1, static_cast<uint64_t>(int64_t{-1})); },
       "\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01"s},
      {"fixed32 little-endian", [](WireFieldSet& s) { s.AddFixed32(3, 0x01020304); },
       "\x1d\x04\x03\x02\x01"s},
      {"fixed64 little-endian", [](WireFieldSet& s) { s.AddFixed64(1, 0x0102030405060708); },
       "\x09\x08\x07\x06\x05\x04\x03\x02\x01"s},
      {"two-byte tag", [](WireFieldSet& s) { s.AddVarint(16, 150); }, "\x80\x01\x96\x01"s},
      {"empty string", [](WireFieldSet& s) { s.AddLengthDelimited(1, ByteView{}); },
       "\x0a\x00"s},
      {"order is insertion order",
       [](WireFieldSet& s) {
         // Number 2 goes in before number 1 and must come out first, as the set does not sort.
         s.AddVarint(2, 0);
         s.AddVarint(1, 0);
       },
       "\x10\x00\x08\x00"s},
  };
  for (const Case& c : cases) {
    WireFieldSet set = Set();
    c.fill(set);
    EXPECT_EQ(Serialize(set), c.bytes) << c.name;
  }
}

TEST_F(WireFieldSetTest, ParsesWhatItSerializesWithoutCopyingPayloads) {
  // "abc" is a separate literal because its letters are hex digits and would extend the escape
  // before it. The varint field takes 3 bytes and the next tag and length 2, so the payload starts
  // at offset 5.
  const std::string bytes = "\x08\x96\x01\x12\x03" "abc" "\x1d\x04\x03\x02\x01"
                            "\x09\x08\x07\x06\x05\x04\x03\x02\x01"s;
  WireFieldSet set = Set();
  ASSERT_TRUE(set.ParseFromBytes(ByteView(bytes)));
  ASSERT_EQ(set.size(), 4u);
  EXPECT_EQ(set.at(0).kind, WireKind::kVarint);
  EXPECT_EQ(set.at(0).bits, 150u);
  EXPECT_EQ(set.at(1).kind, WireKind::kLengthDelimited);
  EXPECT_EQ(set.at(1).bytes.view(), "abc");
  // The payload is a view into the parsed buffer itself.
  EXPECT_EQ(set.at(1).bytes.data, bytes.data() + 5);
  EXPECT_EQ(set.at(2).kind, WireKind::kFixed32);
  EXPECT_EQ(set.at(2).bits, 0x01020304u);
  EXPECT_EQ(set.at(3).kind, WireKind::kFixed64);
  EXPECT_EQ(Serialize(set), bytes);
}

TEST_F(WireFieldSetTest, RejectsMalformedBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    // Says whether parsing should succeed. Empty input is a valid set without fields. The length
    // ff ff ff ff 0f is -1 as an int32 and is refused. In the over-long tag the sixth byte adds
    // only bit 35, which is dropped, leaving tag 8: field 1 as a varint, with value 5.
    bool ok;
  } cases[] = {
      {"zero bytes", "", true},
      {"group start", "\x0b\x0c"s, false},
      {"group end", "\x0c"s, false},
      {"wire type 6", "\x0e"s, false},
      {"wire type 7", "\x0f"s, false},
      {"zero tag before the end", "\x08\x01\x00"s, false},
      {"field number 0", "\x02\x00"s, false},
      {"ends inside a varint", "\x08\x80"s, false},
      {"ends inside a tag", "\x80"s, false},
      {"varint of eleven bytes", "\x08\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x01"s, false},
      {"ends inside a fixed32", "\x0d\x01\x02\x03"s, false},
      {"ends inside a fixed64", "\x09\x01\x02\x03\x04\x05\x06\x07"s, false},
      {"length past the end", "\x0a\x04" "abc"s, false},
      {"length negative as int32", "\x0a\xff\xff\xff\xff\x0f"s, false},
      {"length exactly the rest", "\x0a\x03" "abc"s, true},
      {"over-long length keeps its low 32 bits", "\x0a\x83\x80\x80\x80\x80\x00" "abc"s, true},
      {"over-long tag keeps its low 32 bits", "\x88\x80\x80\x80\x80\x01\x05"s, true},
  };
  for (const Case& c : cases) {
    WireFieldSet set = Set();
    EXPECT_EQ(set.ParseFromBytes(ByteView(c.bytes)), c.ok) << c.name;
  }
}

TEST_F(WireFieldSetTest, FindsRemovesAndRenumbersByFieldNumber) {
  WireFieldSet set = Set();
  // Each value is the field's position, as size() is read before the field is added. The set holds
  // 5, 7, 5, 3 with the values 0, 1, 2, 3.
  for (int32_t n : {5, 7, 5, 3}) set.AddVarint(n, static_cast<uint64_t>(set.size()));

  EXPECT_EQ(set.FindLast(5)->bits, 2u);
  EXPECT_EQ(set.FindLast(9), nullptr);
  EXPECT_EQ(set.FindNth(5, 1)->bits, 2u) << "FindNth(5, 1) on (5, 7, 5) is the third field";
  // The index counts matches from zero, so 2 asks for a third field numbered 5, and there are only
  // two.
  EXPECT_EQ(set.FindNth(5, 2), nullptr);

  WireFieldSet collected = Set();
  set.CollectNumber(5, &collected);
  EXPECT_EQ(Numbers(collected), (std::vector<int32_t>{5, 5}));

  WireFieldSet renumbered = Set();
  // Only the numbers change; the last field still holds its value 3.
  WireFieldSet::AppendRenumbered(set, 9, &renumbered);
  EXPECT_EQ(Numbers(renumbered), (std::vector<int32_t>{9, 9, 9, 9}));
  EXPECT_EQ(renumbered.at(3).bits, 3u);

  WireFieldSet mixed = Set();
  // The two fields numbered 3 are not neighbours, so removal has to close two separate gaps and
  // keep the order of the rest.
  for (int32_t n : {1, 3, 2, 3}) mixed.AddVarint(n, 0);
  mixed.RemoveNumber(3);
  EXPECT_EQ(Numbers(mixed), (std::vector<int32_t>{1, 2}));
}

TEST_F(WireFieldSetTest, AppendRenumberedOntoItselfDoublesTheList) {
  WireFieldSet set = Set();
  for (int i = 0; i < 4; ++i) set.AddVarint(1, i);  // full inline storage
  // Source and target are the same set, and the inline storage is already full, so the append has
  // to grow the very list it is reading. It must also stop after the original four fields. The
  // last copy has number 2 and the value 3 of the fourth field.
  WireFieldSet::AppendRenumbered(set, 2, &set);
  ASSERT_EQ(set.size(), 8u);
  EXPECT_EQ(set.at(7).number, 2);
  EXPECT_EQ(set.at(7).bits, 3u);
}

TEST_F(WireFieldSetTest, GrowsPastInlineStorageKeepingOrder) {
  // Runs once with an arena and once without, as storage is managed differently in the two cases.
  // The cast gives both list elements the same type, which the loop needs to deduce one.
  for (google::protobuf::Arena* arena : {&arena_, static_cast<google::protobuf::Arena*>(nullptr)}) {
    WireFieldSet set(arena);
    for (int i = 0; i < 100; ++i) set.AddVarint(i + 1, i);
    WireFieldSet moved = std::move(set);
    ASSERT_EQ(moved.size(), 100u);
    // A moved-from set must be empty, not merely valid, so the test reads it on purpose.
    EXPECT_EQ(set.size(), 0u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(moved.at(i).bits, static_cast<uint64_t>(i));
  }
}

TEST_F(WireFieldSetTest, SingleValueReadersNeedExactlyOneFieldOfTheirKind) {
  WireFieldSet empty = Set();
  EXPECT_FALSE(empty.ReadSingleBool());
  EXPECT_EQ(empty.ReadSingleBytes().size, 0u);

  WireFieldSet two = Set();
  two.AddVarint(1, 5);
  two.AddVarint(1, 6);
  // Two fields give the default 0 and not the last value, unlike protobuf's rule for repeated
  // singular fields.
  EXPECT_EQ(two.ReadSingleInt64(), 0);

  WireFieldSet fixed64 = Set();
  fixed64.AddFixed64(1, std::bit_cast<uint64_t>(2.5));
  // The wire kind must fit the type asked for: a fixed64 reads as a double, but as an int64 or a
  // float it gives zero.
  EXPECT_EQ(fixed64.ReadSingleInt64(), 0);
  EXPECT_EQ(fixed64.ReadSingleDouble(), 2.5);
  EXPECT_EQ(fixed64.ReadSingleFloat(), 0.0f);

  WireFieldSet negative = Set();
  negative.AddVarint(1, static_cast<uint64_t>(int64_t{-5}));
  EXPECT_EQ(negative.ReadSingleInt32(), -5);
  // The 32-bit readers keep the low half of the 64-bit varint. For -5 that is 2^32 - 5 =
  // 4294967291 when unsigned, and -5 again when signed.
  EXPECT_EQ(negative.ReadSingleUint32(), 4294967291u);
  EXPECT_EQ(negative.ReadSingleInt64(), -5);
  EXPECT_TRUE(negative.ReadSingleBool());

  WireFieldSet fixed32 = Set();
  fixed32.AddFixed32(1, std::bit_cast<uint32_t>(1.5f));
  EXPECT_EQ(fixed32.ReadSingleFloat(), 1.5f);
  // A uint32 is expected as a varint, so the fixed32 bits are not taken for one.
  EXPECT_EQ(fixed32.ReadSingleUint32(), 0u);
}

TEST_F(WireFieldSetTest, SlotIsFilledInPlace) {
  WireFieldSet set = Set();
  set.AddVarint(1, 1);
  // The reference leads to the stored field itself, which stays empty until it is assigned. The
  // value can thus be filled in after the field has taken its place in the order.
  ByteView& slot = set.AddLengthDelimitedSlot(2);
  EXPECT_TRUE(set.at(1).bytes.empty());
  slot = ByteView("xy");
  EXPECT_EQ(Serialize(set), "\x08\x01\x12\x02xy"s);
}

TEST_F(WireFieldSetTest, OutOfRangeFieldNumbersDoNotOverflowTheTag) {
  WireFieldSet set = Set();
  // The tag is computed in 32 unsigned bits and takes five varint bytes, f8 ff ff ff 0f; the final
  // 00 is the value.
  set.AddVarint(-1, 0);
  // (uint32)-1 << 3 | 0 == 0xFFFFFFF8
  EXPECT_EQ(Serialize(set), "\xf8\xff\xff\xff\x0f\x00"s);
}

}  // namespace
}  // namespace vistreo::pirrel
