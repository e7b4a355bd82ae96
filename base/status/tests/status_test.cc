/*
 * Checks the status helpers from the code tables up to the text shown to people. A code of a named
 * ErrorSpace travels in a status as an encoded payload; GetSpaceAndCode decodes it and looks the
 * name up in the registry, and the editing functions must carry it along with the raw code, the
 * other payloads and the trace. The spaces used here are registered during static initialisation,
 * and since the registry is shared by the process, their order of registration matters to the
 * lookup tests. The stack capture switch is shared as well and is turned on for a single status.
 */
#include "base/status/status.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "absl/strings/cord.h"
#include "testing/systest/protoc.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A space of codes: 1 maps to DATA_LOSS, 2 to OK (a code that is not an
// error in the canonical space), anything else to UNKNOWN.
class TestSpace final : public base::ErrorSpace {
 public:
  // Keeps the pointer and not a copy, so the name must outlive the space. The string literals
  // passed here do.
  explicit TestSpace(const char* name) : name_(name) {}
  absl::string_view SpaceName() const override { return name_; }
  std::string String(int code) const override {
    return code == 1 ? "truncated" : code == 2 ? "benign" : "other";
  }
  absl::StatusCode CanonicalCode(int code) const override {
    return code == 1 ? absl::StatusCode::kDataLoss
           : code == 2 ? absl::StatusCode::kOk
                       : absl::StatusCode::kUnknown;
  }

 private:
  const char* name_;
};

// Built on first use, so it is ready even when registration runs before other statics are
// initialised.
const base::ErrorSpace* WavSpace() {
  static const TestSpace space("wav");
  return &space;
}
// This space and the next have equal names but different addresses, so a pointer comparison shows
// which of them the registry returns.
const base::ErrorSpace* FirstDuplicate() {
  static const TestSpace space("duplicate");
  return &space;
}
const base::ErrorSpace* SecondDuplicate() {
  static const TestSpace space("duplicate");
  return &space;
}
// Claims the name of the built-in space, to show that registering it does not replace that one.
const base::ErrorSpace* FakeGeneric() {
  static const TestSpace space("generic");
  return &space;
}

// Registered during static initialisation, before any lookup.
const bool kRegistered = base::RegisterErrorSpace(&WavSpace) &&
                         base::RegisterErrorSpace(&FirstDuplicate) &&
                         base::RegisterErrorSpace(&SecondDuplicate) &&
                         base::RegisterErrorSpace(&FakeGeneric);

// Builds the string byte by byte, so zero bytes do not end it and values above 127 can be written
// as plain numbers.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

// Replaces an error-space payload the status already has. The status must be an error, because
// SetPayload does nothing on an OK one.
absl::Status WithPayload(absl::Status status, const std::string& payload) {
  status.SetPayload(base::ErrorSpacePayloadUrl(), absl::Cord(payload));
  return status;
}

// ---------------------------------------------------------------------------
// Codes
// ---------------------------------------------------------------------------

TEST(StatusCodes, NameTableHasTwentyOneEntriesAndUnknownOutside) {
  // The table runs from 0 to 20. Code 17 lies inside it but has no name of its own, while 21 and
  // -5 fall outside; they all read as "UNKNOWN".
  const struct {
    int code;
    const char* name;
  } cases[] = {
      {0, "OK"},          {1, "CANCELLED"},       {3, "INVALID_ARGUMENT"},
      {13, "INTERNAL"},   {16, "UNAUTHENTICATED"}, {17, "UNKNOWN"},
      {20, "UNKNOWN"},    {21, "UNKNOWN"},        {-5, "UNKNOWN"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::StatusCodeName(c.code), c.name) << c.code;
  EXPECT_EQ(base::kStatusCodeNameCount, 21);
}

TEST(StatusCodes, GenericSpaceCodeTextAndCanonicalMapping) {
  const base::ErrorSpace* generic = base::GenericErrorSpace();
  EXPECT_EQ(generic->SpaceName(), "generic");
  // Valid codes give their name in lower case, others their decimal number: 17 becomes "17", but
  // 20 is valid and becomes "unknown". Whatever has no canonical counterpart maps to kUnknown.
  const struct {
    int code;
    const char* text;
    absl::StatusCode canonical;
  } cases[] = {
      {0, "OK", absl::StatusCode::kOk},
      {3, "invalid_argument", absl::StatusCode::kInvalidArgument},
      {16, "unauthenticated", absl::StatusCode::kUnauthenticated},
      {17, "17", absl::StatusCode::kUnknown},
      {20, "unknown", absl::StatusCode::kUnknown},
      {-5, "-5", absl::StatusCode::kUnknown},
      {1000, "1000", absl::StatusCode::kUnknown},
      {-1, "-1", absl::StatusCode::kUnknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(generic->String(c.code), c.text) << c.code;
    EXPECT_EQ(generic->CanonicalCode(c.code), c.canonical) << c.code;
    // The free function must agree with the mapping of the generic space.
    EXPECT_EQ(base::CanonicalCode(c.code), static_cast<int>(c.canonical)) << c.code;
  }
}

TEST(StatusCodes, ValidGenericCodesAreZeroToSixteenAndTwenty) {
  // The range reaches past both ends and over the gap from 17 to 19, where a plain upper bound of
  // 20 would go wrong.
  for (int code = -3; code <= 25; ++code) {
    bool expected = (code >= 0 && code <= 16) || code == 20;
    EXPECT_EQ(base::IsValidGenericCode(code), expected) << code;
  }
}

TEST(StatusCodes, RawCodesOutsideTheCanonicalRangeReadAsUnknown) {
  absl::Status status(static_cast<absl::StatusCode>(17), "odd");
  // raw_code() keeps the 17, while code() and ExportedCode fold it into UNKNOWN, which is 2.
  EXPECT_EQ(status.raw_code(), 17);
  EXPECT_EQ(status.code(), absl::StatusCode::kUnknown);
  EXPECT_EQ(base::ExportedCode(status), 2);
}

TEST(StatusCodes, MovedFromStatusReadsAsInternal) {
  absl::Status status = absl::NotFoundError("gone");
  // std::move is only a cast; it is this construction that empties the source.
  absl::Status taken = std::move(status);
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);  // NOLINT: reading after move is the point
  EXPECT_EQ(status.message(), "Status accessed after move.");
}

// ---------------------------------------------------------------------------
// Error-space payload
// ---------------------------------------------------------------------------

TEST(ErrorSpacePayload, EncodesCodeFirstThenNameWithThirtyTwoBitVarints) {
  // One tag byte and the varint 5 for the code, then a tag, the length 3 and the name.
  EXPECT_EQ(base::EncodeErrorSpacePayload(5, "wav"), Bytes({0x08, 0x05, 0x12, 0x03, 'w', 'a', 'v'}));
  // A negative code is written as its 32-bit pattern: four bytes of seven bits each and a fifth
  // with the remaining four, hence 0x0f. An empty name is still written, with length 0, because
  // decoding needs both fields.
  EXPECT_EQ(base::EncodeErrorSpacePayload(-1, ""),
            Bytes({0x08, 0xff, 0xff, 0xff, 0xff, 0x0f, 0x12, 0x00}));
  // 300 is 2 * 128 + 44. The low seven bits go first with the continuation bit set, 44 + 128 =
  // 0xac, followed by 0x02.
  EXPECT_EQ(base::EncodeErrorSpacePayload(300, "x"), Bytes({0x08, 0xac, 0x02, 0x12, 0x01, 'x'}));
  // Longer than the stack buffer.
  std::string long_name(200, 'n');
  std::string encoded = base::EncodeErrorSpacePayload(1, long_name);
  // Two bytes for the code field, three for the name's tag and length, as 200 needs a two-byte
  // varint, and then the 200 characters.
  ASSERT_EQ(encoded.size(), 2u + 3u + 200u);
  int code = 0;
  std::string name;
  ASSERT_TRUE(base::DecodeErrorSpacePayload(absl::Cord(encoded), &code, &name));
  EXPECT_EQ(code, 1);
  EXPECT_EQ(name, long_name);
}

TEST(ErrorSpacePayload, MalformedPayloadsDecodeAsAbsent) {
  // The rows with a broken code put a complete name first, so the code's varint is all that can
  // fail. A fifth byte supplies bits 28 to 31, so a value above 15 there would not fit in 32 bits.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"unknown tag", Bytes({0x08, 0x01, 0x12, 0x01, 'a', 0x18, 0x01})},
      {"truncated varint", Bytes({0x12, 0x01, 'a', 0x08, 0x81})},
      {"six-byte varint", Bytes({0x12, 0x01, 'a', 0x08, 0x81, 0x81, 0x81, 0x81, 0x81, 0x01})},
      {"fifth byte above 15", Bytes({0x12, 0x01, 'a', 0x08, 0x81, 0x81, 0x81, 0x81, 0x10})},
      {"length past the end", Bytes({0x08, 0x01, 0x12, 0x05, 'a', 'b'})},
      {"length varint cut", Bytes({0x08, 0x01, 0x12})},
      {"code missing", Bytes({0x12, 0x01, 'a'})},
      {"name missing", Bytes({0x08, 0x01})},
  };
  for (const auto& c : cases) {
    int code = 0;
    std::string name;
    EXPECT_FALSE(base::DecodeErrorSpacePayload(absl::Cord(c.bytes), &code, &name)) << c.what;
    // A status carrying it belongs to the generic space with its raw code.
    base::SpaceAndCode where =
        base::GetSpaceAndCode(WithPayload(absl::NotFoundError("x"), c.bytes));
    // A payload that does not decode is treated as if it were not there; it neither fails the
    // lookup nor yields half a result.
    EXPECT_EQ(where.space, base::GenericErrorSpace()) << c.what;
    // 5 is the raw code of NOT_FOUND, while the code inside the broken payloads is 1 where there
    // is one.
    EXPECT_EQ(where.code, 5) << c.what;
  }
}

TEST(ErrorSpacePayload, RepeatedFieldsKeepTheirLastValue) {
  int code = 0;
  std::string name;
  // The fields come as name "a", code 1, code 7, name "bc". Decoding accepts them in any order,
  // and a later value replaces the earlier one, giving 7 and "bc".
  ASSERT_TRUE(base::DecodeErrorSpacePayload(
      absl::Cord(Bytes({0x12, 0x01, 'a', 0x08, 0x01, 0x08, 0x07, 0x12, 0x02, 'b', 'c'})), &code,
      &name));
  EXPECT_EQ(code, 7);
  EXPECT_EQ(name, "bc");
}

// protoc is the reference for the message's wire form; a run it refuses fails
// the test (systest::ProtocTool).
class ProtocPayloadTest : public ::testing::Test {
 protected:
  // The full name of the message type, which protoc needs in order to encode or decode it.
  static constexpr const char* kType = "util.ErrorSpacePayload";
  const systest::ProtocTool protoc_{{BASE_TESTDATA_DIR}, {"error_space_payload.proto"}};
};

TEST_F(ProtocPayloadTest, OurBytesMatchProtocForNonNegativeCodes) {
  // Compared byte for byte only for codes from zero up: protobuf extends a negative int32 to ten
  // bytes, while our encoder stops at five.
  EXPECT_EQ(base::EncodeErrorSpacePayload(42, "wav"), protoc_.encode(kType, "code: 42 space: \"wav\""));
  int code = 0;
  std::string name;
  // The other direction: bytes written by protoc must decode here, including a code that takes
  // more than one varint byte.
  ASSERT_TRUE(base::DecodeErrorSpacePayload(
      absl::Cord(protoc_.encode(kType, "code: 123456 space: \"some.space\"")), &code, &name));
  EXPECT_EQ(code, 123456);
  EXPECT_EQ(name, "some.space");
}

TEST_F(ProtocPayloadTest, ProtocReadsOurFiveByteFormOfNegativeCodes) {
  // The parser keeps the low 32 bits of the varint, so the five-byte form still reads as -5.
  EXPECT_EQ(protoc_.decode(kType, base::EncodeErrorSpacePayload(-5, "wav")),
            "code: -5\nspace: \"wav\"\n");
}

// ---------------------------------------------------------------------------
// Registry and spaces
// ---------------------------------------------------------------------------

TEST(ErrorSpaceRegistry, LaterSpaceOfOneNameWinsAndGenericIsNeverReplaced) {
  ASSERT_TRUE(kRegistered);
  // The && chain of kRegistered runs from left to right, so SecondDuplicate is registered last and
  // wins.
  EXPECT_EQ(base::FindErrorSpace("duplicate"), SecondDuplicate());
  // FakeGeneric was registered under this name, yet the built-in space is returned.
  EXPECT_EQ(base::FindErrorSpace("generic"), base::GenericErrorSpace());
  EXPECT_EQ(base::FindErrorSpace("wav"), WavSpace());
  EXPECT_EQ(base::FindErrorSpace("nosuch"), nullptr);
}

TEST(ErrorSpaceRegistry, RegistrationsAfterTheFirstLookupAreFound) {
  // Static, because the registry can hand out these pointers after the test has ended, and because
  // the lambdas below can then name them without a capture.
  static const TestSpace late("late.space");
  static const TestSpace later("late.space");
  // Forces a lookup first, so the registrations below have to reach a map that is already built.
  ASSERT_EQ(base::FindErrorSpace("wav"), WavSpace());  // the name map exists now
  // The name is looked up before it exists, so a miss must not be remembered.
  EXPECT_EQ(base::FindErrorSpace("late.space"), nullptr);
  EXPECT_TRUE(base::RegisterErrorSpace([] { return static_cast<const base::ErrorSpace*>(&late); }));
  EXPECT_EQ(base::FindErrorSpace("late.space"), &late);
  // Replacing must also work for a name that has already been found once.
  base::RegisterErrorSpace([] { return static_cast<const base::ErrorSpace*>(&later); });
  EXPECT_EQ(base::FindErrorSpace("late.space"), &later);
  // The rule for "generic" has to hold for late registrations too, not just when the map is first
  // built.
  base::RegisterErrorSpace(&FakeGeneric);
  EXPECT_EQ(base::FindErrorSpace("generic"), base::GenericErrorSpace());
}

TEST(MakeStatusInSpace, GenericSpaceAndCodeZeroGivePlainStatuses) {
  // In the generic space the code is the canonical code itself, so no payload is needed and the
  // result equals an ordinary NotFoundError.
  absl::Status generic = base::MakeStatusInSpace(base::GenericErrorSpace(), 5, "gone");
  EXPECT_EQ(generic, absl::NotFoundError("gone"));
  EXPECT_FALSE(generic.GetPayload(base::ErrorSpacePayloadUrl()).has_value());
  // Code 0 means success in any space, and the message is dropped with it.
  EXPECT_TRUE(base::MakeStatusInSpace(WavSpace(), 0, "fine").ok());
}

TEST(MakeStatusInSpace, SpaceCodeIsKeptInThePayload) {
  // TestSpace maps code 1 to DATA_LOSS, which becomes the code of the status. The 1 itself is kept
  // in the payload.
  absl::Status status = base::MakeStatusInSpace(WavSpace(), 1, "header cut");
  EXPECT_EQ(status.code(), absl::StatusCode::kDataLoss);
  EXPECT_EQ(status.message(), "header cut");
  base::SpaceAndCode where = base::GetSpaceAndCode(status);
  EXPECT_EQ(where.space, WavSpace());
  EXPECT_EQ(where.name, "wav");
  EXPECT_EQ(where.code, 1);
  // ToString shows the payload as the space's name and the text of the code, not as raw bytes.
  EXPECT_THAT(status.ToString(), HasSubstr("wav::truncated"));
  EXPECT_EQ(*base::PrintPayload(base::ErrorSpacePayloadUrl(),
                                *status.GetPayload(base::ErrorSpacePayloadUrl())),
            "wav::truncated");
}

TEST(MakeStatusInSpace, CodeWhoseCanonicalCodeIsOkIsStillAnError) {
  absl::Status status = base::MakeStatusInSpace(WavSpace(), 2, "benign but reported");
  // The canonical code is 0, yet the status is not OK. Code that handles statuses from a space
  // must therefore ask ok() and not compare code() with kOk.
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.raw_code(), 0);
  EXPECT_EQ(status.code(), absl::StatusCode::kOk);
  EXPECT_EQ(status.message(), "benign but reported");
  EXPECT_EQ(base::GetSpaceAndCode(status).code, 2);
  // Where it leaves a library it must not read as success.
  EXPECT_EQ(base::ExportedCode(status), 2);
  // A genuine OK still exports 0; only the error with canonical code 0 is turned into UNKNOWN, 2.
  EXPECT_EQ(base::ExportedCode(absl::OkStatus()), 0);
  // Copies and edits keep it an error.
  absl::Status copy = status;
  // Changing a payload works on the copy and must not collapse it into a plain OK status.
  copy.SetPayload("x", absl::Cord("y"));
  EXPECT_FALSE(copy.ok());
  // Annotating rebuilds the status, and building it from code 0 alone would give OK and lose the
  // error.
  EXPECT_FALSE(base::Annotate(status, "more").ok());
  EXPECT_EQ(base::Annotate(status, "more").message(), "benign but reported; more");
}

TEST(GetSpaceAndCode, UnregisteredSpaceNameResolvesToNoSpace) {
  absl::Status status =
      WithPayload(absl::InternalError("x"), base::EncodeErrorSpacePayload(9, "elsewhere"));
  base::SpaceAndCode where = base::GetSpaceAndCode(status);
  // The name and code come from the payload and are still filled in; only the space is null. Check
  // it before calling through it.
  EXPECT_EQ(where.space, nullptr);
  EXPECT_EQ(where.name, "elsewhere");
  EXPECT_EQ(where.code, 9);
  // Without a space there is nothing to turn the code into text, so the printer returns no value.
  EXPECT_FALSE(base::PrintPayload(base::ErrorSpacePayloadUrl(),
                                  *status.GetPayload(base::ErrorSpacePayloadUrl())));
  // Edits keep the code and the payload as they are.
  absl::Status annotated = base::Annotate(status, "more");
  // 13 is the INTERNAL the status was made with. The edit does not need the space to be
  // registered.
  EXPECT_EQ(annotated.raw_code(), 13);
  EXPECT_EQ(base::GetSpaceAndCode(annotated).name, "elsewhere");
}

TEST(GetSpaceAndCode, OkAndPlainStatusesAreGeneric) {
  // An OK status carries no payload and reports the generic space with code 0, so the space is not
  // null here.
  base::SpaceAndCode ok = base::GetSpaceAndCode(absl::OkStatus());
  EXPECT_EQ(ok.space, base::GenericErrorSpace());
  EXPECT_EQ(ok.code, 0);
  base::SpaceAndCode plain = base::GetSpaceAndCode(absl::Status(static_cast<absl::StatusCode>(17), "m"));
  EXPECT_EQ(plain.space, base::GenericErrorSpace());
  // The raw code is reported as it is, not folded into UNKNOWN.
  EXPECT_EQ(plain.code, 17);
}

// ---------------------------------------------------------------------------
// Message edits
// ---------------------------------------------------------------------------

TEST(Annotate, JoinsTextToTheMessage) {
  EXPECT_TRUE(base::Annotate(absl::OkStatus(), "text").ok());
  absl::Status error = absl::NotFoundError("no file");
  // Empty text must leave the status equal, without a trailing separator.
  EXPECT_EQ(base::Annotate(error, ""), error);
  EXPECT_EQ(base::Annotate(error, "opening a.wav"), absl::NotFoundError("no file; opening a.wav"));
  // With no message to join to, the text stands alone instead of starting with "; ".
  EXPECT_EQ(base::Annotate(absl::Status(absl::StatusCode::kAborted, ""), "why"),
            absl::AbortedError("why"));
}

TEST(Annotate, KeepsSpacePayloadsAndTrace) {
  absl::Status status = base::MakeStatusInSpace(WavSpace(), 1, "cut");
  // Adds an unrelated payload and then a trace entry, so the edit below has three kinds of
  // attached data to carry over.
  status.SetPayload("type.test/extra", absl::Cord("data"));
  status = base::AppendSourceLocation(status, "a.cc", 10);
  absl::Status annotated = base::Annotate(status, "reading");
  EXPECT_EQ(annotated.message(), "cut; reading");
  EXPECT_EQ(annotated.code(), absl::StatusCode::kDataLoss);
  EXPECT_EQ(base::GetSpaceAndCode(annotated).code, 1);
  EXPECT_EQ(annotated.GetPayload("type.test/extra"), absl::Cord("data"));
  // Annotating keeps the trace but adds no entry of its own.
  EXPECT_EQ(base::SourceLocationTrace(annotated),
            (std::vector<base::SourceLocation>{{"a.cc", 10}}));
}

TEST(RebuildWithMessage, KeepsRawCodesOutsideTheCanonicalRange) {
  absl::Status status = base::AppendSourceLocation(
      absl::Status(static_cast<absl::StatusCode>(17), "odd"), "b.cc", 3);
  absl::Status rebuilt = base::RebuildWithMessage(status, "new");
  // The rebuild has to start from raw_code(); going through code() would turn 17 into 2.
  EXPECT_EQ(rebuilt.raw_code(), 17);
  EXPECT_EQ(rebuilt.message(), "new");
  EXPECT_EQ(base::SourceLocationTrace(rebuilt).size(), 1u);
}

TEST(SetCanonicalCode, ChangesOnlyNonGenericStatuses) {
  absl::Status generic = absl::NotFoundError("x");
  // A generic status has no separate canonical code to change, so the call leaves it alone.
  base::SetCanonicalCode(&generic, absl::StatusCode::kInternal);
  EXPECT_EQ(generic, absl::NotFoundError("x"));

  absl::Status in_space = base::MakeStatusInSpace(WavSpace(), 1, "cut");
  // Only the code seen by callers changes. The space's own code, still 1, stays in the payload.
  base::SetCanonicalCode(&in_space, absl::StatusCode::kUnavailable);
  EXPECT_EQ(in_space.code(), absl::StatusCode::kUnavailable);
  EXPECT_EQ(in_space.message(), "cut");
  EXPECT_EQ(base::GetSpaceAndCode(in_space).code, 1);

  // OK asks for the space's own canonical code.
  base::SetCanonicalCode(&in_space, absl::StatusCode::kOk);
  EXPECT_EQ(in_space.code(), absl::StatusCode::kDataLoss);
}

// ---------------------------------------------------------------------------
// Trace, text and stack capture
// ---------------------------------------------------------------------------

TEST(SourceLocationTrace, OnlyErrorsWithMessageOrPayloadHoldATrace) {
  EXPECT_TRUE(base::AppendSourceLocation(absl::OkStatus(), "a.cc", 1).ok());
  absl::Status bare(absl::StatusCode::kCancelled, "");
  // With neither message nor payload, the status comes back unchanged and the location is dropped.
  EXPECT_EQ(base::AppendSourceLocation(bare, "a.cc", 1), bare);
  EXPECT_TRUE(base::SourceLocationTrace(base::AppendSourceLocation(bare, "a.cc", 1)).empty());

  absl::Status status = base::AppendSourceLocation(absl::InternalError("m"), "dir/a.cc", 1);
  // The colon in the file name must not be taken for the one in front of the line number.
  status = base::AppendSourceLocation(status, "b:c.cc", 22);
  status = base::AppendSourceLocation(status, "", 5);  // no file, no entry
  EXPECT_EQ(base::SourceLocationTrace(status),
            (std::vector<base::SourceLocation>{{"dir/a.cc", 1}, {"b:c.cc", 22}}));
  // The trace follows the message under its own heading, in the order the entries were added and
  // without a final newline.
  EXPECT_EQ(base::FormatStatus(status),
            "INTERNAL: m\n=== Source Location Trace: ===\ndir/a.cc:1\nb:c.cc:22");
}

TEST(FormatStatus, PrintsPayloadsThroughThePrinter) {
  absl::Status status = base::MakeStatusInSpace(WavSpace(), 1, "cut");
  // The literal is two bytes, 0x01 and 'z', since z is not a hex digit and ends the escape.
  status.SetPayload("type.test/raw", absl::Cord("\x01z"));
  std::string text = base::FormatStatus(status);
  EXPECT_THAT(text, HasSubstr("DATA_LOSS: cut"));
  EXPECT_THAT(text, HasSubstr("='wav::truncated']"));
  // No printer knows this type, so the bytes are shown with the unprintable one escaped.
  EXPECT_THAT(text, HasSubstr("[type.test/raw='\\x01z']"));
  EXPECT_EQ(base::FormatStatus(absl::OkStatus()), "OK");
}

TEST(StackCapture, ErrorsRecordTheirStackWhileOn) {
  // Capture is off unless switched on, and a status made meanwhile carries no stack payload.
  EXPECT_FALSE(base::StatusStackCapture());
  EXPECT_FALSE(base::MakeStatusInSpace(WavSpace(), 1, "m")
                   .GetPayload(base::kStackTracePayloadUrl)
                   .has_value());
  base::SetStatusStackCapture(true);
  absl::Status status = base::MakeStatusInSpace(WavSpace(), 1, "m");
  // Switched off right after the one status is made, before an ASSERT can leave the test and keep
  // capture on for the others.
  base::SetStatusStackCapture(false);
  absl::optional<absl::Cord> stack = status.GetPayload(base::kStackTracePayloadUrl);
  ASSERT_TRUE(stack.has_value());
  EXPECT_GT(stack->size(), 0u);
  // The payload is a run of raw addresses, at most 20 of them, so its size is a multiple of the
  // pointer size.
  EXPECT_LE(stack->size(), 20u * sizeof(void*));
  EXPECT_EQ(stack->size() % sizeof(void*), 0u);
  // Text leaves the stack payload out.
  EXPECT_THAT(base::FormatStatus(status), Not(HasSubstr(base::kStackTracePayloadUrl)));
  // A rebuild keeps the stack where the status was first made.
  EXPECT_EQ(base::Annotate(status, "x").GetPayload(base::kStackTracePayloadUrl), stack);
}

TEST(CheckOkDeathTest, FailsWithTheStatus) {
  // The failing check ends the process, so EXPECT_DEATH runs it in a child and matches what it
  // prints. The text is a regular expression, hence the escaped parentheses; it quotes the checked
  // expression and then the status.
  EXPECT_DEATH(CHECK_OK(absl::NotFoundError("no file")),
               "Check failed: absl::NotFoundError\\(\"no file\"\\) is OK \\(NOT_FOUND: no file\\)");
  // An OK status passes the check and the test simply goes on.
  CHECK_OK(absl::OkStatus());
}

}  // namespace
