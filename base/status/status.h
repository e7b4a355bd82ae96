// base/status/status.h
//
// Status values of the native libraries are absl::Status. This header adds:
//   - the name table of the canonical codes and the code that may leave a
//     library (StatusCodeName(), CanonicalCode(), ExportedCode());
//   - error spaces: named families of codes, each mapped onto the canonical
//     codes (ErrorSpace, GenericErrorSpace(), RegisterErrorSpace(),
//     FindErrorSpace());
//   - statuses that belong to a space (MakeStatusInSpace(), GetSpaceAndCode()),
//     recorded in the status as the error-space payload;
//   - message changes that keep code, space, payloads and trace
//     (Annotate(), RebuildWithMessage(), SetCanonicalCode());
//   - the source-location trace of a status (file and line of each site that
//     passed it on, oldest first), normally added by the status builder;
//   - FormatStatus(): the status as text with every optional part;
//   - CHECK_OK(status).
//
// Every library that links this code has its own registry and settings. Text
// parameters are absl::string_view, as those of absl::Status itself.
//
// Example:
//   // A space of its own, registered during static initialisation:
//   class WavSpace final : public base::ErrorSpace {
//    public:
//     absl::string_view SpaceName() const override { return "wav"; }
//     std::string String(int code) const override { return code == 1 ? "truncated" : "?"; }
//     absl::StatusCode CanonicalCode(int code) const override {
//       return code == 1 ? absl::StatusCode::kDataLoss : absl::StatusCode::kUnknown;
//     }
//   };
//   const base::ErrorSpace* GetWavSpace() { static const WavSpace space; return &space; }
//   static const bool kWavSpaceRegistered = base::RegisterErrorSpace(&GetWavSpace);
//
//   absl::Status s = base::MakeStatusInSpace(GetWavSpace(), 1, "header cut");
//   // s.code() == absl::StatusCode::kDataLoss
//   // base::GetSpaceAndCode(s): name "wav", code 1
//   s = base::Annotate(s, "while reading a.wav");
//   // s.message() == "header cut; while reading a.wav"
//
// Callers test ok() and switch on code(); they never parse message().
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/cord.h"
#include "absl/strings/string_view.h"
#include "absl/types/optional.h"
#include "base/log/log.h"

namespace base {

// ---------------------------------------------------------------------------
// Canonical codes
// ---------------------------------------------------------------------------

// StatusCodeName()
//
// The name table of the canonical codes: 0 "OK" ... 16 "UNAUTHENTICATED";
// codes 17 to 20 and every code outside 0 to 20 give "UNKNOWN".
absl::string_view StatusCodeName(int code);

// The number of entries of the name table (0 to 20).
inline constexpr int kStatusCodeNameCount = 21;

// CanonicalCode()
//
// A raw code in 0 to 16 is its own canonical code; any other reads as 2
// (UNKNOWN). CanonicalCode(17) == 2, CanonicalCode(16) == 16.
int CanonicalCode(int raw_code);

// IsValidGenericCode()
//
// The codes of the generic space: 0 to 16 and 20. 17, 18, 19, negative codes
// and codes above 20 are not valid.
bool IsValidGenericCode(int code);

// ExportedCode()
//
// The code to hand out where a status leaves a library (an exported entry
// point): 0 exactly when the status is OK, else its canonical code; an error
// whose canonical code is 0 (see MakeStatusInSpace()) leaves as 2 (UNKNOWN),
// never as success.
int ExportedCode(const absl::Status& status);

// ---------------------------------------------------------------------------
// Error spaces
// ---------------------------------------------------------------------------

// ErrorSpace
//
// A named family of codes. A space lives for the whole process and is compared
// by identity; its name identifies it in the error-space payload.
class ErrorSpace {
 public:
  ErrorSpace(const ErrorSpace&) = delete;
  ErrorSpace& operator=(const ErrorSpace&) = delete;

  // The space's name, unique among registered spaces.
  virtual absl::string_view SpaceName() const = 0;
  // The text of one of the space's codes.
  virtual std::string String(int code) const = 0;
  // The canonical code (0 to 16) of one of the space's codes.
  virtual absl::StatusCode CanonicalCode(int code) const = 0;

 protected:
  ErrorSpace() = default;
  ~ErrorSpace() = default;
};

// GenericErrorSpace()
//
// The space of the canonical codes themselves, named "generic". Its code text
// is "OK" for 0, the lower-case name for a valid code ("invalid_argument"; 20
// gives "unknown"), and the decimal text for anything else ("17", "-5").
// Statuses of this space carry no error-space payload.
const ErrorSpace* GenericErrorSpace();

using ErrorSpaceGetter = const ErrorSpace* (*)();

// RegisterErrorSpace()
//
// Registers the space that `getter` returns; always returns true, so it can
// initialise a static bool. Before the first lookup the getter is only
// remembered (and called, in registration order, when the lookup builds the
// name map); afterwards it is called at once. A later space with an existing
// name replaces the earlier one; a space named "generic" is ignored.
bool RegisterErrorSpace(ErrorSpaceGetter getter);

// FindErrorSpace()
//
// The registered space of that name, or nullptr. "generic" always yields
// GenericErrorSpace().
const ErrorSpace* FindErrorSpace(absl::string_view name);

// SpaceAndCode
//
// The space of a status and its code in that space. `space` is nullptr when
// the status names a space that is not registered in this library; `name` is
// always set.
struct SpaceAndCode {
  const ErrorSpace* space = nullptr;
  std::string name;
  int code = 0;
};

// GetSpaceAndCode()
//
// A status with a well-formed error-space payload belongs to the space named in
// it, with the payload's code. Any other status (OK, no payload, a malformed
// payload) belongs to the generic space with its raw code (0 for OK).
SpaceAndCode GetSpaceAndCode(const absl::Status& status);

// MakeStatusInSpace()
//
// A status with code `code` of `space`:
//   - the generic space, or code 0: a plain status with raw code `code`
//     (OK for 0);
//   - otherwise raw code `canonical` (the space's own canonical code when not
//     given) and the error-space payload. When `canonical` is OK the result is
//     still an error (ok() is false) whose raw and canonical code read 0; use
//     ExportedCode() where such a status leaves the library.
absl::Status MakeStatusInSpace(const ErrorSpace* space, int code, absl::string_view message,
                               absl::StatusCode canonical);
absl::Status MakeStatusInSpace(const ErrorSpace* space, int code, absl::string_view message);

// RebuildWithMessage()
//
// The same space, space code and canonical code with a new message; keeps the
// other payloads, the stack-trace payload and the source-location trace.
absl::Status RebuildWithMessage(const absl::Status& status, absl::string_view message);

// Annotate()
//
// Adds `text` to the message: "<message>; <text>", or `text` alone when the
// message is empty. An OK status stays OK; an empty `text` returns the status
// unchanged.
//   Annotate(absl::NotFoundError("no file"), "opening a.wav")
//   // NOT_FOUND, "no file; opening a.wav"
absl::Status Annotate(const absl::Status& status, absl::string_view text);

// SetCanonicalCode()
//
// Gives a status of a non-generic space the raw code `code` (the space's own
// canonical code when `code` is OK), keeping message, payloads and trace.
// Generic-space statuses and statuses whose canonical code is already `code`
// are left alone.
void SetCanonicalCode(absl::Status* status, absl::StatusCode code);

// ---------------------------------------------------------------------------
// Payloads
// ---------------------------------------------------------------------------

// The type URL of the error-space payload (last path segment
// "util.ErrorSpacePayload").
absl::string_view ErrorSpacePayloadUrl();

// The stack-trace payload: return addresses (8 bytes each, native order) of
// the stack where the status was made while stack capture was on.
inline constexpr char kStackTracePayloadUrl[] = "AbslStatusStackTracePayload";

// The wire form of the error-space payload: field 1 (varint, the code as its
// unsigned 32-bit pattern), then field 2 (the space name).
std::string EncodeErrorSpacePayload(int code, absl::string_view space_name);

// DecodeErrorSpacePayload()
//
// Reads the payload; false (and nothing usable) when a tag other than 0x08 or
// 0x12 appears, a varint is cut or longer than five bytes, a length runs past
// the end, or either field is missing. A repeated field keeps its last value.
bool DecodeErrorSpacePayload(const absl::Cord& bytes, int* code, std::string* space_name);

// PrintPayload()
//
// The printer that status text uses for payloads: for a well-formed error-space
// payload of a registered space, "<space name>::<code text>"; otherwise
// nothing (the payload prints in absl's default form). Installed at start-up
// unless another printer was installed first.
absl::optional<std::string> PrintPayload(absl::string_view type_url, const absl::Cord& payload);

// ---------------------------------------------------------------------------
// Source-location trace and text
// ---------------------------------------------------------------------------

struct SourceLocation {
  std::string file;
  int line = 0;
  bool operator==(const SourceLocation&) const = default;
};

// The source-location trace of a status, oldest first (empty for OK and bare
// codes).
std::vector<SourceLocation> SourceLocationTrace(const absl::Status& status);

// AppendSourceLocation()
//
// Adds one trace entry. Only an error that carries a message or a payload can
// hold a trace: an OK status or a bare code (empty message, no payloads) is
// returned unchanged, as it is when `file` is empty.
absl::Status AppendSourceLocation(absl::Status status, absl::string_view file, int line);

// FormatStatus()
//
// The status as text with every optional part: "OK", or the code name, ": ",
// the message, each payload as " [<url>='<text>']" (printed through
// PrintPayload() where it knows the payload), and the trace as
// "\n=== Source Location Trace: ===\n<file>:<line>\n..." The stack-trace
// payload and the trace payload itself are not printed as payloads.
std::string FormatStatus(const absl::Status& status);

// SetStatusStackCapture() / StatusStackCapture()
//
// While on, errors made by this library (MakeStatusInSpace() and the functions
// built on it) record the stack where they were made (at most 20 frames) as
// their stack-trace payload. Off at start.
void SetStatusStackCapture(bool on);
bool StatusStackCapture();

namespace status_internal {
std::string* CheckOkFailure(const absl::Status& status, const char* exprtext);
inline std::string* CheckOkImpl(const absl::Status& status, const char* exprtext) {
  if (ABSL_PREDICT_TRUE(status.ok())) return nullptr;
  return CheckOkFailure(status, exprtext);
}
}  // namespace status_internal

}  // namespace base

// CHECK_OK()
//
// Fails like CHECK when the status is not OK, printing it:
// "Check failed: s is OK (NOT_FOUND: no file)".
#define CHECK_OK(status)                                                                   \
  while (::std::string* base_check_result =                                                \
             ::base::status_internal::CheckOkImpl((status), #status))                      \
  ::base::log_internal::LogMessageFatal(__FILE__, __LINE__, base_check_result).stream()
