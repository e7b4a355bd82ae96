/*
 * Tests the table-driven reader and writer of tagged structs. Field tables describe the test
 * structs, the Bytes builder makes input by hand, and Read runs the reader over it and returns the
 * record with the captured log. In the encoding a count byte comes first, then magic and version
 * if the spec has them, then a field id before each value; nested structs repeat the scheme.
 * Records live in an arena, while plain arrays point into the input, so both must outlive the
 * record. The writer tests use the reader for a round trip and short buffers for failures.
 */
#include "speechfront/data/tagged_struct.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/log/log.h"

namespace speech_fendle {
namespace {

using platform::log::CaptureSink;

// Test structs covering every field kind.
struct Inner {
  int16_t a;
  float b;
};
// Field a is required and b has a default, so an Inner with no fields fails on a; many failure
// cases below rely on that.
constexpr FieldSpec kInnerFields[] = {
    SF_FIELD(Inner, 1, a, kInt16, kRequired),
    SF_FIELD(Inner, 2, b, kFloat, Default(1.5f)),
};
constexpr StructSpec kInnerSpec = SF_STRUCT(Inner, "Inner", kInnerFields);

struct Loose {
  int32_t x;
};
// With its single field defaulted, a Loose can be built from no input at all, unlike Inner.
constexpr FieldSpec kLooseFields[] = {SF_FIELD(Loose, 1, x, kInt32, Default(-3))};
constexpr StructSpec kLooseSpec = SF_STRUCT(Loose, "Loose", kLooseFields);

// Pointer members come after the count or width members they depend on, and the table names those
// by field id: 12 for items, 14 for bytes, 16 and 17 for elems.
struct Outer {
  int32_t count;
  uint8_t width;
  int8_t small;
  uint16_t u16;
  int64_t big;
  uint32_t u32;
  int32_t e8;
  int32_t e32;
  float f;
  Loose loose;
  Inner* maybe;
  int32_t n_items;
  Inner* items;
  int32_t n_bytes;
  const uint8_t* bytes;
  int32_t n_elems;
  int8_t elem_width;
  const uint8_t* elems;
  int16_t tail;
};
// The ids are what goes into the encoding, so they need not be contiguous: tail has 254.
// Enumerations take an int32_t in memory, but kEnum8 takes one byte in the input.
constexpr FieldSpec kOuterFields[] = {
    SF_FIELD(Outer, 1, count, kInt32, kRequired),
    SF_FIELD(Outer, 2, width, kUint8, Default(1)),
    SF_FIELD(Outer, 3, small, kInt8, Default(-5)),
    SF_FIELD(Outer, 4, u16, kUint16, Default(7)),
    SF_FIELD(Outer, 5, big, kInt64, Default(0)),
    SF_FIELD(Outer, 6, u32, kUint32, Default(0)),
    SF_FIELD(Outer, 7, e8, kEnum8, Default(0)),
    SF_FIELD(Outer, 8, e32, kEnum32, Default(0)),
    SF_FIELD(Outer, 9, f, kFloat, Default(2.5f)),
    SF_INLINE(Outer, 10, loose, kLooseSpec, kNoDefault),
    SF_OPTIONAL(Outer, 11, maybe, kInnerSpec, kNoDefault),
    SF_FIELD(Outer, 12, n_items, kInt32, Default(0)),
    SF_STRUCT_ARRAY(Outer, 13, items, kInnerSpec, 12, kNoDefault),
    SF_FIELD(Outer, 14, n_bytes, kInt32, Default(0)),
    SF_ARRAY(Outer, 15, bytes, 14, 0, 1, 16, false, kNoDefault),
    SF_FIELD(Outer, 16, n_elems, kInt32, Default(0)),
    SF_FIELD(Outer, 17, elem_width, kInt8, Default(2)),
    SF_ARRAY(Outer, 18, elems, 16, 17, 1, 8, true, kNoDefault),
    SF_FIELD(Outer, 254, tail, kInt16, Default(0)),
};
constexpr uint16_t kOuterMagic = 0x5346;
constexpr uint16_t kOuterVersion = 3;
constexpr StructSpec kOuterSpec =
    SF_STRUCT_HEADER(Outer, "Outer", true, kOuterMagic, true, kOuterVersion, kOuterFields);

// A struct whose inline member has a required field, so its defaults cannot be set.
struct Holder {
  Inner inner;
};
constexpr FieldSpec kHolderFields[] = {SF_INLINE(Holder, 1, inner, kInnerSpec, kNoDefault)};
constexpr StructSpec kHolderSpec = SF_STRUCT(Holder, "Holder", kHolderFields);

// A speaker-model-like struct with a version only.
struct Versioned {
  int32_t value;
};
// The int32_t member is stored as one byte, so it can hold values that its encoding cannot.
constexpr FieldSpec kVersionedFields[] = {SF_FIELD(Versioned, 1, value, kEnum8, Default(0))};
constexpr StructSpec kVersionedSpec =
    SF_STRUCT_HEADER(Versioned, "Versioned", false, 0, true, 9, kVersionedFields);

// Little-endian byte builder for fixtures.
class Bytes {
 public:
  Bytes& u8(int v) { data_.push_back(static_cast<uint8_t>(v)); return *this; }
  Bytes& u16(int v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
  // Takes 64 bits so that both negative values and unsigned ones such as 0xFFFFFFF0 pass through
  // with their low 32 bits intact.
  Bytes& i32(int64_t v) {
    for (int i = 0; i < 4; ++i) u8(static_cast<int>((v >> (8 * i)) & 0xFF));
    return *this;
  }
  Bytes& i64(int64_t v) { return i32(v & 0xFFFFFFFF).i32(v >> 32); }
  Bytes& f32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return i32(bits);
  }
  Bytes& fill(size_t n, int v) {
    data_.insert(data_.end(), n, static_cast<uint8_t>(v));
    return *this;
  }
  // Counts from the start of the data and does nothing once the offset is reached. The non-zero
  // filler shows that the reader accepts whatever the skipped bytes hold.
  Bytes& pad_to(size_t offset, int v = 0xEE) {
    return data_.size() < offset ? fill(offset - data_.size(), v) : *this;
  }
  // An Outer header announcing `fields` fields after magic and version.
  Bytes& outer(int fields) { return u8(fields + 2).u16(kOuterMagic).u16(kOuterVersion); }
  const std::vector<uint8_t>& data() const { return data_; }
  size_t size() const { return data_.size(); }

 private:
  std::vector<uint8_t> data_;
};

struct ReadResult {
  void* record;
  std::vector<std::string> log;
};

// Captures the log of this one read and checks that the ok flag agrees with the returned pointer.
// Array members of the record point into the bytes argument, so the caller has to keep that vector
// alive and unchanged while it looks at them.
ReadResult Read(const StructSpec& spec, const std::vector<uint8_t>& bytes, SpeechArena& arena,
                uint64_t* position = nullptr) {
  CaptureSink capture;
  TaggedStructReader reader{bytes.data(), bytes.size(), 0};
  bool ok = false;
  void* record = ReadTaggedStruct(spec, reader, nullptr, arena, &ok);
  EXPECT_EQ(ok, record != nullptr);
  if (position != nullptr) *position = reader.position;
  return {record, capture.Texts("SpeechFendle")};
}

// Owns a block-mode arena that is freed after the test body, so records from several reads in one
// test stay valid together.
class TaggedStructTest : public ::testing::Test {
 protected:
  void TearDown() override { arena_.Destroy(); }
  SpeechArena arena_ = SpeechArena::Create();
};

TEST_F(TaggedStructTest, TablesAreConsistent) {
  for (const StructSpec* spec : {&kInnerSpec, &kLooseSpec, &kOuterSpec, &kHolderSpec}) {
    EXPECT_TRUE(ValidateStructSpec(*spec)) << spec->name;
  }
}

TEST_F(TaggedStructTest, ReadsEveryKindAndKeepsArraysInTheBuffer) {
  Bytes b;
  b.outer(18)
      .u8(1).i32(-70000)
      .u8(2).u8(200)
      .u8(3).u8(0x80)
      .u8(4).u16(0xFFFE)
      .u8(5).i64(-5000000000LL)
      .u8(6).i32(0xFFFFFFF0)
      .u8(7).u8(3)
      .u8(8).i32(100000)
      .u8(9).f32(-0.25f)
      .u8(10).u8(1).u8(1).i32(42)
      .u8(11).u8(2).u8(1).u16(-2).u8(2).f32(8.0f)
      .u8(12).i32(2)
      .u8(13).u8(1).u8(1).u16(11).u8(1).u8(1).u16(12)
      .u8(14).i32(5);
  // The id of field 15 goes to offset 79, which puts its data at 80, a multiple of 16. A change to
  // any field above moves this and the offsets checked below.
  ASSERT_EQ(b.size(), 79u);
  b.u8(15).fill(5, 0x11);  // offset 80 is already aligned to 16
  b.u8(16).i32(3).u8(17).u8(2);
  // The id sits at offset 92, so alignment to 8 skips 93 to 95 and the elements start at 96. The
  // 10 zero bytes stand for the 5 elements that round 3 up to 8.
  b.u8(18).pad_to(96).u16(0x0102).u16(0x0304).u16(0x0506).fill(10, 0);
  std::vector<uint8_t> bytes = b.data();
  // The 18 fields above; 254 is left to its default.
  uint64_t end = 0;
  ReadResult result = Read(kOuterSpec, bytes, arena_, &end);
  ASSERT_NE(result.record, nullptr) << testing::PrintToString(result.log);
  EXPECT_TRUE(result.log.empty());
  auto* outer = static_cast<Outer*>(result.record);
  EXPECT_EQ(outer->count, -70000);
  EXPECT_EQ(outer->width, 200);
  EXPECT_EQ(outer->small, -128);
  EXPECT_EQ(outer->u16, 0xFFFE);
  EXPECT_EQ(outer->big, -5000000000LL);
  EXPECT_EQ(outer->u32, 0xFFFFFFF0u);
  EXPECT_EQ(outer->e8, 3);
  EXPECT_EQ(outer->e32, 100000);
  EXPECT_EQ(outer->f, -0.25f);
  EXPECT_EQ(outer->loose.x, 42);
  ASSERT_NE(outer->maybe, nullptr);
  EXPECT_EQ(outer->maybe->a, -2);
  EXPECT_EQ(outer->maybe->b, 8.0f);
  ASSERT_NE(outer->items, nullptr);
  EXPECT_EQ(outer->items[0].a, 11);
  EXPECT_EQ(outer->items[0].b, 1.5f);  // default
  EXPECT_EQ(outer->items[1].a, 12);
  // Pointer equality proves that the arrays are neither copied nor moved into the arena.
  EXPECT_EQ(outer->bytes, bytes.data() + 80);
  EXPECT_EQ(outer->elems, bytes.data() + 96);
  EXPECT_EQ(outer->tail, 0);
  EXPECT_EQ(end, 96u + 6 + 10);  // 3 elements of 2 bytes, padded to 8 elements
}

TEST_F(TaggedStructTest, AnEmptyInputOrACountOfZeroGivesAllDefaults) {
  // One input has no bytes, the other just a count byte of 0; both must succeed without a message.
  for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>{0}}) {
    ReadResult result = Read(kLooseSpec, bytes, arena_);
    ASSERT_NE(result.record, nullptr);
    EXPECT_EQ(static_cast<Loose*>(result.record)->x, -3);
    EXPECT_TRUE(result.log.empty());
  }
  // The same empty input fails for a struct with a required field, since that field has no default
  // to fall back on.
  ReadResult result = Read(kInnerSpec, {}, arena_);
  EXPECT_EQ(result.record, nullptr);
  EXPECT_EQ(result.log, (std::vector<std::string>{"a has not been set in Inner.\n"}));
}

TEST_F(TaggedStructTest, DefaultsFillEveryFieldThatWasNotRead) {
  Bytes b;
  b.outer(1).u8(1).i32(9);
  ReadResult result = Read(kOuterSpec, b.data(), arena_);
  ASSERT_NE(result.record, nullptr);
  auto* outer = static_cast<Outer*>(result.record);
  EXPECT_EQ(outer->width, 1);
  EXPECT_EQ(outer->small, -5);
  EXPECT_EQ(outer->u16, 7);
  EXPECT_EQ(outer->f, 2.5f);
  // The inline struct gets its default from its own table, while the pointer members without a
  // default become null.
  EXPECT_EQ(outer->loose.x, -3);
  EXPECT_EQ(outer->maybe, nullptr);
  EXPECT_EQ(outer->items, nullptr);
  EXPECT_EQ(outer->bytes, nullptr);
  EXPECT_EQ(outer->elem_width, 2);
}

TEST_F(TaggedStructTest, EdgeCasesOfOptionalStructsArraysAndRepeatedFields) {
  struct Case {
    const char* name;
    Bytes bytes;
    // Position expected after the read; it equals the input size in each case, so nothing is left
    // over.
    uint64_t end;
  };
  std::vector<Case> cases;
  {
    Bytes b;  // optional struct absent, then the next field is read
    // The byte 0xFF in place of the nested count marks the struct as absent, and the next byte is
    // a field id of Outer again.
    b.outer(3).u8(11).u8(0xFF).u8(1).i32(4).u8(2).u8(9);
    cases.push_back({"absent optional", b, b.size()});
  }
  {
    Bytes b;  // a zero-length array consumes no alignment bytes
    b.outer(3).u8(1).i32(4).u8(14).i32(0).u8(15);
    cases.push_back({"empty array", b, b.size()});
  }
  {
    Bytes b;  // repeated field: the second value wins
    b.outer(2).u8(1).i32(4).u8(1).i32(77);
    cases.push_back({"repeated", b, b.size()});
  }
  for (Case& c : cases) {
    uint64_t end = 0;
    ReadResult result = Read(kOuterSpec, c.bytes.data(), arena_, &end);
    ASSERT_NE(result.record, nullptr) << c.name << testing::PrintToString(result.log);
    EXPECT_EQ(end, c.end) << c.name;
    auto* outer = static_cast<Outer*>(result.record);
    EXPECT_EQ(outer->maybe, nullptr) << c.name;
    EXPECT_EQ(outer->bytes, nullptr) << c.name;
  }
  // The loop checks what the cases share; these two lines check the values that set the first and
  // third apart: the field after the absent struct, and the later of the two counts.
  EXPECT_EQ(static_cast<Outer*>(Read(kOuterSpec, cases[0].bytes.data(), arena_).record)->width, 9);
  EXPECT_EQ(static_cast<Outer*>(Read(kOuterSpec, cases[2].bytes.data(), arena_).record)->count, 77);
}

TEST_F(TaggedStructTest, AnAlignedArrayAtOffset33IsReadFromOffset48) {
  Bytes b;
  b.outer(9).u8(1).i32(1).u8(14).i32(4);
  // Repeated fields bring the array's id to offset 32.
  for (int i = 0; i < 5; ++i) b.u8(4).u16(i);
  b.u8(2).u8(3);
  b.u8(15);
  ASSERT_EQ(b.size(), 33u);
  // 15 bytes fill offsets 33 to 47, and the four data bytes take 48 to 51.
  b.fill(15, 0x5A).i32(0x44332211);
  ASSERT_EQ(b.size(), 52u);
  uint64_t end = 0;
  ReadResult result = Read(kOuterSpec, b.data(), arena_, &end);
  ASSERT_NE(result.record, nullptr) << testing::PrintToString(result.log);
  EXPECT_EQ(static_cast<Outer*>(result.record)->bytes, b.data().data() + 48);
  EXPECT_EQ(end, 52u);
}

// One fixture per failure of the reader, with its exact log lines.
TEST_F(TaggedStructTest, EveryReadFailureLogsItsText) {
  struct Case {
    const char* name;
    const StructSpec* spec;
    Bytes bytes;
    std::vector<std::string> log;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, const Bytes& b, std::vector<std::string> log,
                 const StructSpec* spec = &kOuterSpec) {
    cases.push_back({name, spec, b, std::move(log)});
  };
  add("integer past the end", Bytes().outer(1).u8(1).u16(7),
      {"read failed &read_target buffer.size 8 length 4 pos 6\n",
       "Failed to read Outer.count at 0x6\n"});
  add("float past the end", Bytes().outer(1).u8(9).u8(1),
      {"read failed obj->f buffer.size 7 length 4 pos 6\n", "Failed to read Outer.f at 0x6\n"});
  add("enumeration past the end", Bytes().outer(1).u8(8).u16(0),
      {"read failed &tmp buffer.size 8 length 4 pos 6\n", "Failed to read Outer.e32 at 0x6\n"});
  add("one-byte enumeration past the end", Bytes().outer(1).u8(7),
      {"read failed &tmp buffer.size 6 length 1 pos 6\n", "Failed to read Outer.e8 at 0x6\n"});
  // The count promises two fields but one is present, so the reader looks for the next id at
  // offset 10, the end of the input.
  add("missing field id", Bytes().outer(2).u8(1).i32(1),
      {"read failed &field_id buffer.size 10 length 1 pos 10\n", "Missing field id in a Outer 0xa\n"});
  // The reader peeks at the byte after the id to tell an absent struct from a present one, and
  // here there is no such byte.
  add("peek at an optional struct", Bytes().outer(1).u8(11),
      {"peek failed &tmp_fields buffer.size 6 length 1 pos 6\n",
       "Failed to read fields of Outer.maybe\n"});
  add("optional struct fails", Bytes().outer(1).u8(11).u8(0),
      {"a has not been set in Inner.\n", "Failed to read Outer.maybe\n"});
  add("inline struct fails", Bytes().outer(1).u8(10).u8(1).u8(1).u8(0),
      {"read failed &read_target buffer.size 9 length 4 pos 8\n",
       "Failed to read Loose.x at 0x8\n", "Failed to read Outer.loose\n"});
  // Elements are numbered from 0: the first is complete, the second announces no fields and so
  // lacks its required a.
  add("struct array element fails", Bytes().outer(2).u8(12).i32(2).u8(13).u8(1).u8(1).u16(5).u8(0),
      {"a has not been set in Inner.\n", "Failed to read element 1 of obj.items.\n"});
  // More elements than bytes left: refused before a block of that size is taken.
  add("struct array count beyond the input", Bytes().outer(2).u8(12).i32(0x7FFFFFFF).u8(13).u8(0),
      {"Failed to alloc Outer.items.\n"});
  // The array was read with one element; letting the count become 5 afterwards would make the
  // record claim elements it does not have.
  add("count changed after its struct array",
      Bytes().outer(3).u8(12).i32(1).u8(13).u8(1).u8(1).u16(5).u8(12).i32(5),
      {"n_items changed after items, which depends on it, was read.\n"});
  add("struct array before its count", Bytes().outer(1).u8(13),
      {"n_items has not been set yet, and it is a dependency for items.\n"});
  // The length follows later in the input, but fields are handled in input order, so the array
  // fails before it is reached.
  add("array before its length", Bytes().outer(2).u8(15).u8(14).i32(0),
      {"n_bytes has not been set yet, and it is a dependency for bytes.\n"});
  // The width has a default, but an array needs it read before the array.
  add("array before its width", Bytes().outer(2).u8(16).i32(1).u8(18).u8(17).u8(1),
      {"elem_width has not been set yet, and it is a dependency for elems.\n"});
  // The id ends at offset 11, alignment moves the position to 16, and that is already beyond the
  // 14 bytes present.
  add("array past the end", Bytes().outer(2).u8(14).i32(20).u8(15).fill(3, 0),
      {"skip failed obj->bytes buffer.size 14 length 20 pos 16\n",
       "Could not offset into loaded data for Outer.bytes\n"});
  // The length -1 is widened to an unsigned 64-bit value, which explains the huge number in the
  // message.
  add("array with a negative length", Bytes().outer(2).u8(14).i32(-1).u8(15),
      {"skip failed obj->bytes buffer.size 11 length 18446744073709551615 pos 16\n",
       "Could not offset into loaded data for Outer.bytes\n"});
  // The elements at 16 to 21 fit, but with padding the array needs 16 bytes up to offset 32, and
  // the input ends at 31.
  add("padding past the end",
      Bytes().outer(4).u8(16).i32(3).u8(17).u8(2).u8(18).pad_to(16).fill(6, 1).fill(9, 0),
      {"Padding on Outer.elems is over the end of the source.\n"});
  // Missing required fields are noticed after the announced fields have been read, so the valid
  // width does not help.
  add("required field missing", Bytes().outer(1).u8(2).u8(1),
      {"count has not been set in Outer.\n"});
  add("inline defaults cannot be set", Bytes().u8(0),
      {"a has not been set in Inner.\n", "Failed setting Holder.obj default\n"}, &kHolderSpec);
  add("magic cannot be read", Bytes().u8(2).u8(0x46),
      {"read failed &magic_number buffer.size 2 length 2 pos 1\n",
       "Failed to read Outer's magic number.\n"});
  add("version cannot be read", Bytes().u8(2).u16(kOuterMagic),
      {"read failed &version_number buffer.size 3 length 2 pos 3\n",
       "Failed to read Outer's version number.\n"});
  add("wrong magic", Bytes().u8(2).u16(0x1234).u16(kOuterVersion),
      {"Invalid magic number for Outer.\n"});
  add("wrong version", Bytes().u8(2).u16(kOuterMagic).u16(4),
      {"Invalid version number for Outer.\n"});
  add("count below the header items reads until a read fails",
      Bytes().u8(1).u16(kOuterMagic).u16(kOuterVersion).u8(1).i32(3),
      {"read failed &field_id buffer.size 10 length 1 pos 10\n", "Missing field id in a Outer 0xa\n"});
  // The position 11 is just past the unknown id. The dump shows 16 bytes from there, with zeros
  // after the two that exist, and then which fields had been set, here only field 1.
  add("unknown field id", Bytes().outer(2).u8(1).i32(1).u8(99).u8(0xAB).u8(0xCD),
      {"Unknown field id 99 in Outer\n",
       "Unknown field diagnostics for struct Outer:\nBuffer: pos = 11 size = 13 contents = "
       "abcd0000000000000000000000000000\nFields set: 1 = 1, 2 = 0, 3 = 0, 4 = 0, 5 = 0, "
       "6 = 0, 7 = 0, 8 = 0, 9 = 0, 10 = 0, 11 = 0, 12 = 0, 13 = 0, 14 = 0, 15 = 0, 16 = 0, "
       "17 = 0, 18 = 0, 254 = 0"});

  for (const Case& c : cases) {
    // Records of failed reads are not released one by one; what they took stays in the shared
    // arena until TearDown.
    ReadResult result = Read(*c.spec, c.bytes.data(), arena_);
    EXPECT_EQ(result.record, nullptr) << c.name;
    EXPECT_EQ(result.log, c.log) << c.name;
  }
}

TEST_F(TaggedStructTest, AllocationFailuresAreLogged) {
  CaptureSink capture;
  Bytes b;
  b.outer(1).u8(1).i32(1);
  SpeechArena empty = SpeechArena::CreateFixed(nullptr, 0);
  EXPECT_EQ(Read(kOuterSpec, b.data(), empty).log,
            (std::vector<std::string>{
                "out of memory! size=" + std::to_string(sizeof(Outer)) +
                    " align_size=16 avail=0 need=" + std::to_string(sizeof(Outer)) + "\n",
                "Failed to alloc Outer.\n"}));

  alignas(16) static uint8_t room[sizeof(Outer) + 16];
  // The region is exactly one Outer long and room is aligned to 16, so the record fits without
  // padding and leaves nothing for the items.
  SpeechArena small = SpeechArena::CreateFixed(room, sizeof(Outer));
  Bytes arrays;
  // Three elements whose bytes are present, so that the arena is asked.
  arrays.outer(2).u8(12).i32(3).u8(13).u8(0).u8(0).u8(0);
  std::vector<std::string> log = Read(kOuterSpec, arrays.data(), small).log;
  // The first line is the arena's own message, whose numbers depend on struct sizes, so only the
  // second is compared.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "Failed to alloc Outer.items.\n");
}

// The values sit at or near the limits of their types, such as 255 for the one-byte enumeration
// and INT64_MIN, so a wrong width or sign would show up after reading back.
TEST_F(TaggedStructTest, WriterOutputReadsBackToTheSameRecord) {
  static const uint8_t kBytes[5] = {9, 8, 7, 6, 5};
  static const uint8_t kElems[6] = {1, 2, 3, 4, 5, 6};
  Inner items[2] = {{-7, 0.5f}, {8, 2.0f}};
  Inner maybe = {3, -1.0f};
  Outer outer{};
  outer.count = 123456;
  outer.width = 255;
  outer.small = -1;
  outer.u16 = 65535;
  outer.big = INT64_MIN;
  outer.u32 = 4000000000u;
  outer.e8 = 255;
  outer.e32 = -2;
  outer.f = 3.75f;
  outer.loose.x = 17;
  outer.maybe = &maybe;
  outer.n_items = 2;
  outer.items = items;
  outer.n_bytes = 5;
  outer.bytes = kBytes;
  outer.n_elems = 3;
  outer.elem_width = 2;
  outer.elems = kElems;
  outer.tail = -300;

  std::vector<uint8_t> encoded;
  ASSERT_TRUE(EncodeTaggedStruct(kOuterSpec, &outer, &encoded));
  EXPECT_EQ(encoded[0], 21);  // magic, version and 19 fields
  ReadResult result = Read(kOuterSpec, encoded, arena_);
  ASSERT_NE(result.record, nullptr) << testing::PrintToString(result.log);
  auto* back = static_cast<Outer*>(result.record);
  EXPECT_EQ(back->count, outer.count);
  EXPECT_EQ(back->width, outer.width);
  EXPECT_EQ(back->small, outer.small);
  EXPECT_EQ(back->u16, outer.u16);
  EXPECT_EQ(back->big, outer.big);
  EXPECT_EQ(back->u32, outer.u32);
  EXPECT_EQ(back->e8, outer.e8);
  EXPECT_EQ(back->e32, outer.e32);
  EXPECT_EQ(back->f, outer.f);
  EXPECT_EQ(back->loose.x, 17);
  EXPECT_EQ(back->maybe->a, 3);
  EXPECT_EQ(back->items[1].a, 8);
  EXPECT_EQ(back->items[1].b, 2.0f);
  EXPECT_EQ(std::vector<uint8_t>(back->bytes, back->bytes + 5),
            std::vector<uint8_t>(kBytes, kBytes + 5));
  EXPECT_EQ(std::vector<uint8_t>(back->elems, back->elems + 6),
            std::vector<uint8_t>(kElems, kElems + 6));
  // Alignment is measured from the start of the encoded data, not from the memory address, so the
  // encoding is the same wherever the buffer lies.
  EXPECT_EQ((back->bytes - encoded.data()) % 16, 0);
  EXPECT_EQ((back->elems - encoded.data()) % 8, 0);
  EXPECT_EQ(back->tail, -300);
  // The padding after the 3 two-byte elements is 5 zero elements.
  EXPECT_EQ(std::vector<uint8_t>(back->elems + 6, back->elems + 16), std::vector<uint8_t>(10, 0));
}

TEST_F(TaggedStructTest, EveryWriteFailureLogsItsText) {
  Versioned versioned{7};
  struct Case {
    const char* name;
    size_t room;
    std::vector<std::string> log;
  };
  // The full encoding takes 5 bytes: count 1, version 2, field id 1, value 1. Each room stops one
  // step later; with 2, for example, the count fits and one byte is left for the two-byte version.
  const std::vector<Case> cases = {
      {"count byte", 0,
       {"out of memory! size=1 alignment=1 avail=0 need=1\n", "Failed to write Versioned num_fields.\n"}},
      {"version", 2,
       {"out of memory! size=2 alignment=1 avail=1 need=2\n",
        "Failed to write Versioned's version number.\n"}},
      {"field id", 3,
       {"out of memory! size=1 alignment=1 avail=0 need=1\n", "Failed to write value's field id\n"}},
      {"value", 4,
       {"out of memory! size=1 alignment=1 avail=0 need=1\n", "Failed to write Versioned.value\n"}},
  };
  for (const Case& c : cases) {
    // The extra byte gives the vector storage even when room is 0; the writer is told only about
    // room.
    std::vector<uint8_t> out(c.room + 1, 0xCC);
    TaggedStructWriter writer{out.data(), c.room, 0};
    CaptureSink capture;
    EXPECT_FALSE(WriteTaggedStruct(kVersionedSpec, &versioned, writer)) << c.name;
    EXPECT_EQ(capture.Texts("SpeechFendle"), c.log) << c.name;
  }
  std::vector<uint8_t> out(5);
  TaggedStructWriter writer{out.data(), out.size(), 0};
  ASSERT_TRUE(WriteTaggedStruct(kVersionedSpec, &versioned, writer));
  // Two items, the version 9 as 09 00, field id 1 and the value 7.
  EXPECT_EQ(out, (std::vector<uint8_t>{2, 9, 0, 1, 7}));
}

TEST_F(TaggedStructTest, AValueTooWideForItsEncodingIsNotWritten) {
  // 256 is the smallest value that no longer fits in one byte.
  Versioned versioned{256};
  std::vector<uint8_t> out(8, 0xCC);
  TaggedStructWriter writer{out.data(), out.size(), 0};
  CaptureSink capture;
  EXPECT_FALSE(WriteTaggedStruct(kVersionedSpec, &versioned, writer));
  EXPECT_EQ(capture.Texts("SpeechFendle"),
            (std::vector<std::string>{"Storage type for Versioned.value is not large enough."}));
  // A failure does not roll the position back, so it shows how far the writer came.
  EXPECT_EQ(writer.position, 4u);  // count, version, field id; the value is not written
  EXPECT_EQ(out[4], 0xCC);
}

TEST_F(TaggedStructTest, PaddingThatDoesNotFitFailsTheWriter) {
  static const uint8_t kElems[2] = {1, 2};
  Outer outer{};
  outer.count = 1;
  outer.n_elems = 1;
  outer.elem_width = 2;
  // One element of 2 bytes is rounded up to 8 elements, which makes 7 × 2 = 14 bytes of padding.
  outer.elems = kElems;
  std::vector<uint8_t> full;
  ASSERT_TRUE(EncodeTaggedStruct(kOuterSpec, &outer, &full));
  // Cut the buffer inside the 14 padding bytes that follow the element.
  size_t cut = full.size() - 5;  // field 254 (3 bytes) and 2 padding bytes are missing
  std::vector<uint8_t> out(cut);
  // With 5 bytes cut off the end, 12 of the 14 padding bytes remain, so the padding fails before
  // field 254 is tried.
  TaggedStructWriter writer{out.data(), out.size(), 0};
  CaptureSink capture;
  EXPECT_FALSE(WriteTaggedStruct(kOuterSpec, &outer, writer));
  std::vector<std::string> log = capture.Texts("SpeechFendle");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "out of memory! size=14 alignment=1 avail=12 need=14\n");
  EXPECT_EQ(log[1], "Failed to write padding for Outer.elems\n");
}

TEST(TaggedStructPrimitives, WriteBytesAlignsWithZerosAndSkipsEmptyWrites) {
  std::vector<uint8_t> out(32, 0xCC);
  // Starting at position 3 makes the alignment visible, and the 0xCC fill tells written zeros from
  // untouched bytes.
  TaggedStructWriter writer{out.data(), out.size(), 3};
  const uint8_t payload[2] = {7, 8};
  ASSERT_TRUE(WriteBytes(writer, payload, 0, 16));
  EXPECT_EQ(writer.position, 3u);
  // Alignment to 8 adds five zeros at 3 to 7, and the payload takes 8 and 9.
  ASSERT_TRUE(WriteBytes(writer, payload, 2, 8));
  EXPECT_EQ(writer.position, 10u);
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 3, out.begin() + 10),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 7, 8}));
  // From 10 the position moves to 12, and the 4 reserved bytes end at 16, which leaves 16 of the
  // 32.
  uint8_t* reserved = ReserveBytes(writer, 4, 4, true);
  EXPECT_EQ(reserved, out.data() + 12);
  EXPECT_EQ(reserved[3], 0);
  CaptureSink capture;
  EXPECT_EQ(ReserveBytes(writer, 20, 1, false), nullptr);
  // The failed request leaves the position where it was.
  EXPECT_EQ(writer.position, 16u);
  EXPECT_EQ(capture.Texts("SpeechFendle"),
            (std::vector<std::string>{"out of memory! size=20 alignment=1 avail=16 need=20\n"}));
}

TEST(TaggedStructPrimitivesDeathTest, AnAlignmentThatIsNotAPowerOfTwoEndsTheProcess) {
  std::vector<uint8_t> out(8);
  TaggedStructWriter writer{out.data(), out.size(), 0};
  const uint8_t byte = 1;
  // Both requests would fit in the 8 bytes, so the alignment alone ends the process: 0 here and 6
  // below.
  EXPECT_DEATH(WriteBytes(writer, &byte, 1, 0), "Padding/Alignment value should be a power of 2.");
  EXPECT_DEATH(ReserveBytes(writer, 1, 6, false), "Padding/Alignment value should be a power of 2.");
}

}  // namespace
}  // namespace speech_fendle
