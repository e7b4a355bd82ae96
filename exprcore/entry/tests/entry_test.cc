// The entry point as the UI calls it: through dlopen, with C buffers and a callback.
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "base/status/status.h"
#include "testing/systest/temp_dir.h"
#include "testing/systest/tool.h"
#include "exprcore/entry/pirrel_process.h"
#include "exprcore/testing/pirrel_library.h"
#include "exprcore/testing/protoc_tool.h"
#include "exprcore/testing/transform_rows.h"

namespace vistreo::pirrel::testing {
namespace {

using std::string_literals::operator""s;

// Encodes the transform on the first call and keeps it in a function-local static, so the tests
// share one copy and the returned reference stays good for the rest of the process. The pointers
// that tests take into it rely on that.
const std::string& Identity() {
  static const std::string bytes =
      ProtocTool().encode("vistreo.pirrel.Transform", OneInOneOut("variable_value { variable_id: 1 }"));
  return bytes;
}

// Compares the whole set of names, so an extra exported symbol fails the test just as a missing
// one does.
TEST(EntryTest, LibraryExportsOnlyPirrelProcess) {
  const systest::ToolResult nm = systest::RunTool({"nm", "-D", "--defined-only", EXPRCORE_LIBRARY});
  ASSERT_EQ(nm.exitCode, 0) << nm.err;
  std::set<std::string> symbols;
  for (absl::string_view line : absl::StrSplit(nm.out, '\n', absl::SkipEmpty())) {
    // For a defined symbol nm prints address, type and name, which gives three parts with the name
    // at index 2; a line of another shape is skipped.
    std::vector<std::string> parts = absl::StrSplit(line, ' ', absl::SkipWhitespace());
    if (parts.size() == 3) symbols.insert(std::string(absl::StripTrailingAsciiWhitespace(parts[2])));
  }
  EXPECT_EQ(symbols, (std::set<std::string>{"PirrelProcess"}));
  EXPECT_NE(PirrelLibrary::Function(), nullptr);
}

// The comparison is byte for byte, so a changed field order or encoding would fail too. An empty
// input must still reach the callback once, with code 0 and no bytes.
TEST(EntryTest, IdentityTransformReturnsTheInputBytes) {
  const std::string input = Input("Entity", R"(id: "e1" title: "Lamp" tags: "a" tags: "b")");
  PirrelCallResult result = PirrelLibrary::Call(Identity(), input);
  EXPECT_EQ(result.calls, 1);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.bytes, input);

  result = PirrelLibrary::Call(Identity(), "");
  EXPECT_EQ(result.calls, 1);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.bytes, "");
}

// Every call reaches the callback exactly once, whatever the buffers hold.
TEST(EntryTest, CallbackRunsOnceForEveryKindOfArgument) {
  // Rows that pass this array with length 0 supply a non-null pointer to an empty buffer, so only
  // the other argument can cause the expected outcome.
  static const uint8_t kGarbage[] = {0xff, 0xff, 0xff, 0x0b, 0x00, 0x12};
  const std::string& identity = Identity();
  const auto* t = reinterpret_cast<const uint8_t*>(identity.data());
  const auto tn = static_cast<int32_t>(identity.size());
  // The expected code shows how far a call got: 3 comes from the entry's own buffer and parse
  // checks, 2 from the processor. For example, a null transform of length 0 passes the checks and
  // parses as a message with no fields, so the run starts and then fails on 0 input variables
  // against 1 input message.
  struct Case {
    const char* name;
    const uint8_t* transform;
    int32_t transform_length;
    const uint8_t* input;
    int32_t input_length;
    int32_t code;
    std::string message;
  } cases[] = {
      {"garbage transform", kGarbage, sizeof(kGarbage), kGarbage, 0, 3,
       "PirrelProcess could not deserialize the transform."},
      {"garbage input", t, tn, kGarbage, sizeof(kGarbage), 2,
       "transform_processor:2234: Pirrel Transform Processor: Nested value field doesn't parse."},
      {"null empty transform", nullptr, 0, kGarbage, 0, 2,
       "transform_processor:586: Pirrel Transform Processor: Inconsistent # of inputs. Number of "
       "input variables must match number of input messages. Actual: 0 input variables, 1 input "
       "messages."},
      {"null empty input", t, tn, nullptr, 0, 0, ""},
      {"negative transform length", t, -1, kGarbage, 0, 3,
       "PirrelProcess received a negative transform length: -1."},
      {"negative input length", t, tn, kGarbage, -7, 3,
       "PirrelProcess received a negative input length: -7."},
      {"null transform with a length", nullptr, 4, kGarbage, 0, 3,
       "PirrelProcess received a null transform with length 4."},
      {"null input with a length", t, tn, nullptr, 9, 3,
       "PirrelProcess received a null input with length 9."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Pointer and length go in separately, because a string could not express a null pointer with
    // length 4 or a length of -7.
    PirrelCallResult r =
        PirrelLibrary::CallRaw(c.transform, c.transform_length, c.input, c.input_length);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.bytes, c.message);
  }
}

// Parsing must consume the whole buffer: a valid transform followed by one stray tag byte is
// refused rather than run on its good part. In the first case the length says 5 but only 2 bytes
// follow.
TEST(EntryTest, UndecodableTransformsAreRefusedAndNotRun) {
  const std::string cases[] = {
      "\x12\x05\x08\x01"s,      // a variable whose length runs past the end
      "\x12\x02\x08"s,          // ends inside a varint
      "\x0c"s,                  // an end of group that was never started
      Identity() + "\x12"s,     // a valid transform with a truncated tail
  };
  for (const std::string& bytes : cases) {
    PirrelCallResult r = PirrelLibrary::Call(bytes, "\x08\x01");
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.bytes, "PirrelProcess could not deserialize the transform.");
  }
}

// With no callback there is nothing to observe, so the test passes if the call simply returns.
TEST(EntryTest, NullCallbackIsIgnored) {
  const std::string& identity = Identity();
  PirrelLibrary::Function()(reinterpret_cast<const uint8_t*>(identity.data()),
                            static_cast<int32_t>(identity.size()), nullptr, 0, nullptr);
}

// A space whose code 5 maps to the canonical code OK: a status of it is an error
// whose code reads 0.
class QuietSpace final : public base::ErrorSpace {
 public:
  absl::string_view SpaceName() const override { return "exprcore_test_quiet"; }
  std::string String(int code) const override { return std::to_string(code); }
  // Ignores its argument, so every code of this space reads as OK, not only the 5 used below.
  absl::StatusCode CanonicalCode(int) const override { return absl::StatusCode::kOk; }
};

// What Record saw during one call. The code starts at -1 so that a callback that never ran cannot
// look like success, and null_bytes tells a null pointer from an empty buffer, since both leave
// bytes empty.
struct Delivered {
  int calls = 0;
  int32_t code = -1;
  std::string bytes;
  bool null_bytes = false;
};
// PirrelCallback is a plain function pointer and cannot capture, so Record finds its target here.
// It must be set before the call that triggers Record, which dereferences it unchecked.
thread_local Delivered* delivered = nullptr;

void Record(int32_t code, const uint8_t* bytes, int32_t length) {
  ++delivered->calls;
  delivered->code = code;
  delivered->null_bytes = bytes == nullptr;
  // Copies the bytes now, since they are valid only while the callback runs.
  if (bytes != nullptr) delivered->bytes.assign(reinterpret_cast<const char*>(bytes), length);
}

TEST(EntryTest, OutcomeCodesAreCanonicalAndAnErrorNeverReadsAsSuccess) {
  static const QuietSpace quiet;
  // The two assertions after this establish the premise of the row that uses it: the status is an
  // error and yet its raw code is 0.
  const absl::Status zero_coded_error = base::MakeStatusInSpace(&quiet, 5, "quiet failure");
  ASSERT_FALSE(zero_coded_error.ok());
  ASSERT_EQ(zero_coded_error.raw_code(), 0);
  struct Case {
    absl::Status status;
    int32_t code;
    std::string bytes;
    bool null_bytes;
  } cases[] = {
      {absl::OkStatus(), 0, "out", false},
      {absl::InvalidArgumentError("bad"), 3, "bad", false},
      {absl::Status(absl::StatusCode::kUnauthenticated, "who"), 16, "who", false},
      {absl::Status(static_cast<absl::StatusCode>(17), "x"), 2, "x", false},
      {absl::Status(static_cast<absl::StatusCode>(1000), "x"), 2, "x", false},
      {absl::Status(static_cast<absl::StatusCode>(-1), "x"), 2, "x", false},
      {zero_coded_error, 2, "quiet failure", false},
      {absl::Status(absl::StatusCode::kInternal, ""), 13, "", true},
  };
  // Every row passes "out" as the output, so an error row also proves that the message is
  // delivered in its place. Raw codes 17, 1000 and -1 lie outside 0 to 16 and become 2, and an
  // empty message arrives as a null pointer.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status.ToString());
    Delivered d;
    delivered = &d;
    vistreo::pirrel::ReportOutcome(c.status, "out", &Record);
    delivered = nullptr;
    EXPECT_EQ(d.calls, 1);
    EXPECT_EQ(d.code, c.code);
    EXPECT_EQ(d.bytes, c.bytes);
    EXPECT_EQ(d.null_bytes, c.null_bytes);
  }
}

#ifdef BASE_ZONE_PROBE_PLAIN
// A host that opens the library gets the embedded Los Angeles zone when the
// device has no zone files: the probe links the time library without any
// zone-source factory, loads the library, then the zone from an empty folder.
TEST(EntryTest, OpeningTheLibraryInstallsTheEmbeddedZoneFallback) {
  // TZDIR points the zone lookup at this empty folder, so a zone that loads cannot have come from
  // the host's own files.
  const systest::TempDir folder("exprcore_no_zones");
  const std::vector<std::string> environment = {"TZDIR=" + folder.path()};
  // The first row shows that the zone is missing without the library, the second that opening the
  // library supplies it, and the third that the fallback does not cover other zones. In the
  // second, the offset goes from -28800 (-8 h) at 1615715999 to -25200 (-7 h) one second later.
  struct Case {
    std::vector<std::string> argv;
    int exit_code;
    std::string out;
    bool warning;
  } cases[] = {
      {{BASE_ZONE_PROBE_PLAIN, "America/Los_Angeles", "2021", "2022"}, 1,
       "not loadable: America/Los_Angeles\n", false},
      // 2021-03-14 10:00 UTC to daylight time, 2021-11-07 09:00 UTC back.
      {{BASE_ZONE_PROBE_PLAIN, "--load", EXPRCORE_LIBRARY, "America/Los_Angeles", "2021", "2022"},
       0,
       "1615715999 -28800 0 PST\n1615716000 -25200 1 PDT\n"
       "1636275599 -25200 1 PDT\n1636275600 -28800 0 PST\n",
       true},
      {{BASE_ZONE_PROBE_PLAIN, "--load", EXPRCORE_LIBRARY, "Europe/Paris", "2021", "2022"}, 1,
       "not loadable: Europe/Paris\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(absl::StrJoin(c.argv, " "));
    // Each case runs in its own process, so a library loaded for one row cannot affect the next.
    const systest::ToolResult r = systest::RunTool(c.argv, "", environment);
    EXPECT_EQ(r.exitCode, c.exit_code) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err.find("Falling back to critical America/Los_Angeles zoneinfo data") !=
                  std::string::npos,
              c.warning)
        << r.err;
  }
}
#endif

TEST(EntryTest, CallsOnSeveralThreadsAreIndependent) {
  const std::string transform = ProtocTool().encode(
      "vistreo.pirrel.Transform",
      OneInOneOut(Wrap("variable_value { variable_id: 1 steps { field_tag: 2 } }")));
  std::vector<std::thread> threads;
  // Sized before the threads start, and each thread writes only its own element, so no lock is
  // needed; the elements are read after the joins.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop goes on changing it; the objects captured by
    // reference outlive the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        const std::string title = "title " + std::to_string(t) + "/" + std::to_string(i);
        // One length byte is enough while the title is shorter than 128 bytes; the longest, "title
        // 7/199", has 11.
        const std::string input = "\x12"s + static_cast<char>(title.size()) + title;
        const PirrelCallResult r = PirrelLibrary::Call(transform, input);
        // The output carries the same length and text under another field tag, so only the first
        // byte differs from the input. The title is unique to thread and iteration, so a result
        // mixed up between calls would be counted.
        if (r.calls != 1 || r.code != 0 || r.bytes != "\x0a"s + input.substr(1)) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(8, 0));
}

}  // namespace
}  // namespace vistreo::pirrel::testing
