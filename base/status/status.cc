/*
 * Adds error spaces, source traces and stack traces to absl::Status by storing them as payloads
 * that travel with the status. A space's own code sits in an encoded payload beside the canonical
 * code; GetSpaceAndCode() decodes it and looks the space up by name. Registration collects getters
 * until the first lookup of a non-generic name freezes them into a map that is read without a
 * lock; later registrations go to a second map under the mutex. Changing a message or canonical
 * code builds a new status and copies the payloads over, treating the traces separately.
 */
#include "base/status/status.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "absl/status/status_payload_printer.h"
#include "absl/strings/ascii.h"
#include "absl/strings/escaping.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"

namespace base {
namespace {

// Indexed by code, so the order must not change. Codes 17 to 20 have entries but read as UNKNOWN.
constexpr const char* kCodeNames[kStatusCodeNameCount] = {
    "OK",
    "CANCELLED",
    "UNKNOWN",
    "INVALID_ARGUMENT",
    "DEADLINE_EXCEEDED",
    "NOT_FOUND",
    "ALREADY_EXISTS",
    "PERMISSION_DENIED",
    "RESOURCE_EXHAUSTED",
    "FAILED_PRECONDITION",
    "ABORTED",
    "OUT_OF_RANGE",
    "UNIMPLEMENTED",
    "INTERNAL",
    "UNAVAILABLE",
    "DATA_LOSS",
    "UNAUTHENTICATED",
    "UNKNOWN",
    "UNKNOWN",
    "UNKNOWN",
    "UNKNOWN",
};

// Codes 0-16 and 20, tested for codes 0-20 only.
constexpr uint32_t kValidGenericCodeMask = 0x11FFFF;

constexpr char kGenericSpaceName[] = "generic";
constexpr char kErrorSpacePayloadUrl[] = "type.internal/util.ErrorSpacePayload";
// The source-location trace rides as a payload: one "<file>:<line>\n" per entry.
constexpr char kTracePayloadUrl[] = "type.internal/base.SourceLocationTrace";
// Must not be empty: a status without a message is stored inline and would have no heap
// representation for MakeCodeZeroError() to edit.
constexpr char kTempMessage[] = "<TEMP MSG>";
constexpr int kMaxStackFrames = 20;

class GenericSpace final : public ErrorSpace {
 public:
  absl::string_view SpaceName() const override { return kGenericSpaceName; }

  // Code 5 gives "not_found" and code 20 gives "unknown", while 17, which the mask leaves out,
  // gives the digits "17".
  std::string String(int code) const override {
    if (code == 0) return "OK";
    if (IsValidGenericCode(code)) return absl::AsciiStrToLower(StatusCodeName(code));
    return absl::StrCat(code);
  }

  absl::StatusCode CanonicalCode(int code) const override {
    return static_cast<absl::StatusCode>(base::CanonicalCode(code));
  }
};

// ---------------------------------------------------------------------------
// Registry of error spaces
// ---------------------------------------------------------------------------

using SpaceMap = std::map<std::string, const ErrorSpace*, std::less<>>;

// The mutex is the registry's only part that is destroyed at exit; the lists and
// maps outlive every static object (see ReleaseRegistry), the spaces are statics.
absl::Mutex& RegistryMutex() {
  // A function-local static, so the mutex exists whichever static initializer registers first.
  static absl::Mutex mutex(absl::kConstInit);
  return mutex;
}

// A plain pointer is set to null before any dynamic initializer runs, so an early registration
// cannot be wiped by a later constructor.
std::vector<ErrorSpaceGetter>* pending_getters = nullptr;  // guarded by RegistryMutex()
std::atomic<const SpaceMap*> frozen_map{nullptr};
std::atomic<SpaceMap*> late_map{nullptr};  // entries guarded by RegistryMutex()

// The registry lives as long as the image that holds it. When a shared library
// that links this runtime is unloaded, its records go with it, after every
// static destructor of that library has run; a lookup after that rebuilds them.
// Unloading runs on one thread, and the mutex may already be destroyed.
__attribute__((destructor)) void ReleaseRegistry() {
  delete pending_getters;
  pending_getters = nullptr;
  delete frozen_map.exchange(nullptr);
  delete late_map.exchange(nullptr);
}

void FreezeRegistry() {
  absl::MutexLock lock(&RegistryMutex());
  // Two threads can both find the map missing and come here; the second stops at this check once
  // it holds the mutex.
  if (frozen_map.load(std::memory_order_acquire) != nullptr) return;
  auto* map = new SpaceMap;
  if (pending_getters != nullptr) {
    for (ErrorSpaceGetter getter : *pending_getters) {
      // Called with the mutex held, so a getter must not register a space itself: absl::Mutex is
      // not reentrant.
      const ErrorSpace* space = getter();
      // FindErrorSpace() answers the generic name without the map. Of two other spaces with the
      // same name, the one registered last wins.
      if (space == nullptr || space->SpaceName() == kGenericSpaceName) continue;
      (*map)[std::string(space->SpaceName())] = space;
    }
  }
  // Published only when complete. The release store pairs with the acquire loads, and as no entry
  // changes afterwards, readers need no lock.
  frozen_map.store(map, std::memory_order_release);
  delete pending_getters;
  pending_getters = nullptr;
}

// ---------------------------------------------------------------------------
// Status internals
// ---------------------------------------------------------------------------

// absl::Status offers no way to make an error whose code reads 0; its heap
// representation is reached through the private member pointer (explicit
// instantiation is exempt from access checks).
struct StatusRepMember {
  using type = uintptr_t absl::Status::*;
  friend type Get(StatusRepMember);
};
template <typename Tag, typename Tag::type Member>
struct PrivateMember {
  friend typename Tag::type Get(Tag) { return Member; }
};
template struct PrivateMember<StatusRepMember, &absl::Status::rep_>;

// An error (ok() is false) whose raw and canonical code are 0.
absl::Status MakeCodeZeroError(absl::string_view message) {
  absl::Status status(absl::StatusCode::kUnknown, kTempMessage);
  // The representation's address is stored plus one, hence the subtraction below. The status was
  // just built and shares its representation with no copy, so it can be edited in place.
  uintptr_t rep = status.*Get(StatusRepMember{});
  auto* heap = reinterpret_cast<absl::status_internal::StatusRep*>(rep - 1);
  heap->code = absl::StatusCode::kOk;
  heap->message = std::string(message);
  return status;
}

// An error with this raw code, also when the code is 0.
absl::Status MakeError(int raw_code, absl::string_view message) {
  // absl::Status built with code 0 is OK and drops its message, so 0 has to take the other path.
  if (raw_code == 0) return MakeCodeZeroError(message);
  return absl::Status(static_cast<absl::StatusCode>(raw_code), message);
}

bool HasPayloads(const absl::Status& status) {
  bool any = false;
  status.ForEachPayload([&](absl::string_view, const absl::Cord&) { any = true; });
  return any;
}

// A bare code has no message and no payloads and cannot hold a trace.
bool CanHoldTrace(const absl::Status& status) {
  return !status.ok() && (!status.message().empty() || HasPayloads(status));
}

bool stack_capture = false;  // written by SetStatusStackCapture(), read without a lock

void MaybeCaptureStack(absl::Status* status) {
  if (!std::atomic_ref<bool>(stack_capture).load(std::memory_order_relaxed) || status->ok()) return;
  void* frames[kMaxStackFrames];
  int depth = log_internal::CaptureStack(frames, kMaxStackFrames, 2);
  if (depth <= 0) return;
  // The payload is the bytes of the frame array itself, in host byte order: 20 frames of 8-byte
  // pointers make 160 bytes.
  status->SetPayload(kStackTracePayloadUrl,
                     absl::Cord(absl::string_view(reinterpret_cast<const char*>(frames),
                                                  sizeof(void*) * static_cast<size_t>(depth))));
}

// Copies the payloads of `from` into `to`, except the keys that `skip` names.
template <typename Skip>
void CopyPayloads(const absl::Status& from, absl::Status* to, Skip skip) {
  from.ForEachPayload([&](absl::string_view url, const absl::Cord& payload) {
    if (!skip(url)) to->SetPayload(url, payload);
  });
}

// Takes seven bits per byte, lowest group first; a set top bit means another byte follows. AC 02
// gives 0x2C + (2 << 7) = 300. *pos moves even when the read fails, so a caller must give up at
// that point.
bool ReadVarint32(const std::string& bytes, size_t* pos, uint32_t* value) {
  uint32_t result = 0;
  for (int i = 0; i < 5; ++i) {
    if (*pos >= bytes.size()) return false;
    auto byte = static_cast<uint8_t>(bytes[(*pos)++]);
    // Four bytes fill 28 bits, leaving room for four more. The test also rejects a fifth byte that
    // asks for a sixth.
    if (i == 4 && byte > 15) return false;  // more than 32 bits
    result |= static_cast<uint32_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) {
      *value = result;
      return true;
    }
  }
  return false;
}

// Writes one to five bytes without a bounds check, so the caller must leave room for five. 300 is
// written as AC 02.
void WriteVarint32(uint32_t value, char* out, size_t* pos) {
  while (value >= 0x80) {
    out[(*pos)++] = static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out[(*pos)++] = static_cast<char>(value);
}

// Installs the payload printer unless other code installed one first.
const bool kPayloadPrinterInstalled = [] {
  if (absl::status_internal::GetStatusPayloadPrinter() == nullptr) {
    absl::status_internal::SetStatusPayloadPrinter(&PrintPayload);
  }
  return true;
}();

}  // namespace

// ---------------------------------------------------------------------------
// Codes
// ---------------------------------------------------------------------------

absl::string_view StatusCodeName(int code) {
  if (code < 0 || code >= kStatusCodeNameCount) return "UNKNOWN";
  return kCodeNames[code];
}

// Codes outside 0 to 16, such as 17 or -1, become 2, which is UNKNOWN.
int CanonicalCode(int raw_code) { return raw_code >= 0 && raw_code <= 16 ? raw_code : 2; }

bool IsValidGenericCode(int code) {
  // The range test has to come first, since shifting by a negative count or by 32 or more is
  // undefined.
  return code >= 0 && code <= 20 && ((kValidGenericCodeMask >> code) & 1) != 0;
}

int ExportedCode(const absl::Status& status) {
  if (status.ok()) return 0;
  int code = CanonicalCode(status.raw_code());
  // An error whose code reads 0 is exported as UNKNOWN, because 0 would be taken for success.
  return code == 0 ? static_cast<int>(absl::StatusCode::kUnknown) : code;
}

// ---------------------------------------------------------------------------
// Spaces
// ---------------------------------------------------------------------------

const ErrorSpace* GenericErrorSpace() {
  static const GenericSpace space;
  return &space;
}

// Returns true on every path, so a static bool initializer can do the registering. Before the
// freeze the getter is stored but not called, so the space need not be ready during static
// initialisation.
bool RegisterErrorSpace(ErrorSpaceGetter getter) {
  if (getter == nullptr) return true;
  absl::MutexLock lock(&RegistryMutex());
  if (frozen_map.load(std::memory_order_acquire) == nullptr) {
    if (pending_getters == nullptr) pending_getters = new std::vector<ErrorSpaceGetter>;
    pending_getters->push_back(getter);
    return true;
  }
  const ErrorSpace* space = getter();
  if (space == nullptr || space->SpaceName() == kGenericSpaceName) return true;
  // Relaxed is enough: the mutex held here already orders this load after the store made by an
  // earlier registration.
  SpaceMap* late = late_map.load(std::memory_order_relaxed);
  if (late == nullptr) {
    late = new SpaceMap;
    late_map.store(late, std::memory_order_release);
  }
  (*late)[std::string(space->SpaceName())] = space;
  return true;
}

namespace {
// The generic space is registered once during static initialisation.
const bool kGenericSpaceRegistered = RegisterErrorSpace(&GenericErrorSpace);
}  // namespace

const ErrorSpace* FindErrorSpace(absl::string_view name) {
  if (name == kGenericSpaceName) return GenericErrorSpace();
  if (frozen_map.load(std::memory_order_acquire) == nullptr) FreezeRegistry();
  const SpaceMap* frozen = frozen_map.load(std::memory_order_acquire);
  // The frozen map is searched first, so a late registration under a name it already holds does
  // not replace that space.
  if (auto it = frozen->find(name); it != frozen->end()) return it->second;
  if (late_map.load(std::memory_order_acquire) == nullptr) return nullptr;
  // Unlike the frozen map this one can still grow, so reading it takes the shared lock.
  absl::ReaderMutexLock lock(&RegistryMutex());
  const SpaceMap* late = late_map.load(std::memory_order_acquire);
  auto it = late->find(name);
  return it == late->end() ? nullptr : it->second;
}

SpaceAndCode GetSpaceAndCode(const absl::Status& status) {
  SpaceAndCode result;
  if (!status.ok()) {
    if (absl::optional<absl::Cord> payload = status.GetPayload(kErrorSpacePayloadUrl)) {
      // The decoder writes its outputs only on success, so a payload that does not decode leaves
      // result as it was and the status is read as a generic one.
      if (DecodeErrorSpacePayload(*payload, &result.code, &result.name)) {
        // Null when the name is not registered; the name and code are still filled in, so callers
        // must test space before using it.
        result.space = FindErrorSpace(result.name);
        return result;
      }
    }
  }
  result.space = GenericErrorSpace();
  result.name = kGenericSpaceName;
  result.code = status.ok() ? 0 : status.raw_code();
  return result;
}

absl::Status MakeStatusInSpace(const ErrorSpace* space, int code, absl::string_view message,
                               absl::StatusCode canonical) {
  absl::Status status;
  // Code 0 gives OK whatever the space, and the message is lost with it. A null space is treated
  // as generic; canonical is ignored on this path because code itself becomes the raw code.
  if (space == nullptr || space == GenericErrorSpace() || code == 0) {
    status = absl::Status(static_cast<absl::StatusCode>(code), message);
  } else {
    // canonical may be 0 even though code is not; MakeError() still returns an error then.
    status = MakeError(static_cast<int>(canonical), message);
    status.SetPayload(kErrorSpacePayloadUrl,
                      absl::Cord(EncodeErrorSpacePayload(code, space->SpaceName())));
  }
  MaybeCaptureStack(&status);
  return status;
}

absl::Status MakeStatusInSpace(const ErrorSpace* space, int code, absl::string_view message) {
  absl::StatusCode canonical =
      space != nullptr ? space->CanonicalCode(code) : absl::StatusCode::kUnknown;
  return MakeStatusInSpace(space, code, message, canonical);
}

absl::Status RebuildWithMessage(const absl::Status& status, absl::string_view message) {
  if (status.ok()) return status;
  SpaceAndCode where = GetSpaceAndCode(status);
  absl::Status rebuilt;
  bool own_space_payload = true;
  if (where.space != nullptr) {
    rebuilt = MakeStatusInSpace(where.space, where.code, message,
                                static_cast<absl::StatusCode>(CanonicalCode(status.raw_code())));
  }
  // A status made from code 0 comes out OK, which is how a payload naming code 0, or a generic
  // error whose raw code is 0, is noticed here.
  if (where.space == nullptr || rebuilt.ok()) {
    // The space is not registered here, or the payload names code 0: keep the
    // raw code and the payload as they are, so an error never turns into OK.
    rebuilt = MakeError(status.raw_code(), message);
    MaybeCaptureStack(&rebuilt);
    own_space_payload = false;
  }
  // The space payload is skipped only when the rebuilt status already carries its own. The stack
  // and the trace are dealt with below.
  CopyPayloads(status, &rebuilt, [&](absl::string_view url) {
    return (own_space_payload && url == kErrorSpacePayloadUrl) || url == kStackTracePayloadUrl ||
           url == kTracePayloadUrl;
  });
  if (absl::optional<absl::Cord> stack = status.GetPayload(kStackTracePayloadUrl)) {
    absl::Cord combined = *stack;
    // Joins the earlier frames and the ones just captured for rebuilt, oldest first; setting
    // either alone would lose the other.
    if (absl::optional<absl::Cord> own = rebuilt.GetPayload(kStackTracePayloadUrl)) {
      combined.Append(*own);
    }
    rebuilt.SetPayload(kStackTracePayloadUrl, std::move(combined));
  }
  if (absl::optional<absl::Cord> trace = status.GetPayload(kTracePayloadUrl)) {
    // With an empty new message and no payloads the rebuilt status is a bare code, and the trace
    // is dropped.
    if (CanHoldTrace(rebuilt)) rebuilt.SetPayload(kTracePayloadUrl, *trace);
  }
  return rebuilt;
}

absl::Status Annotate(const absl::Status& status, absl::string_view text) {
  if (status.ok() || text.empty()) return status;
  // Without an earlier message the text stands alone; otherwise "bad header" and "frame 7" become
  // "bad header; frame 7".
  if (status.message().empty()) return RebuildWithMessage(status, text);
  return RebuildWithMessage(status, absl::StrCat(status.message(), "; ", text));
}

void SetCanonicalCode(absl::Status* status, absl::StatusCode code) {
  if (status == nullptr || status->ok()) return;
  int wanted = static_cast<int>(code);
  if (wanted == CanonicalCode(status->raw_code())) return;
  SpaceAndCode where = GetSpaceAndCode(*status);
  // In the generic space the raw code is the error's own code, so there is no separate canonical
  // code to change.
  if (where.space == GenericErrorSpace()) return;
  if (wanted == 0) {
    // An unregistered space cannot be asked for its canonical code.
    if (where.space == nullptr) return;
    wanted = static_cast<int>(where.space->CanonicalCode(where.code));
  }
  // The space payload is copied below, so GetSpaceAndCode() still reports the same space and code.
  // The captured stack is not carried over.
  absl::Status replaced = MakeError(wanted, status->message());
  CopyPayloads(*status, &replaced,
               [](absl::string_view url) { return url == kStackTracePayloadUrl; });
  *status = std::move(replaced);
}

// ---------------------------------------------------------------------------
// Payloads
// ---------------------------------------------------------------------------

absl::string_view ErrorSpacePayloadUrl() { return kErrorSpacePayloadUrl; }

std::string EncodeErrorSpacePayload(int code, absl::string_view space_name) {
  // Tag, five varint bytes, tag, five length bytes, then the name.
  constexpr size_t kHeader = 12;
  // Names of up to 116 bytes fit here (12 + 116 = 128); longer ones use the heap buffer.
  char stack_buffer[128];
  std::unique_ptr<char[]> heap_buffer;
  char* out = stack_buffer;
  if (kHeader + space_name.size() > sizeof(stack_buffer)) {
    heap_buffer.reset(new char[kHeader + space_name.size()]);
    out = heap_buffer.get();
  }
  size_t pos = 0;
  // 0x08 announces the code and 0x12 the name. Code 5 in a space called "ab" gives 08 05 12 02 61
  // 62.
  out[pos++] = 0x08;
  // A negative code becomes a large unsigned value and takes five bytes; the decoder's cast back
  // to int restores it.
  WriteVarint32(static_cast<uint32_t>(code), out, &pos);
  out[pos++] = 0x12;
  WriteVarint32(static_cast<uint32_t>(space_name.size()), out, &pos);
  if (!space_name.empty()) std::memcpy(out + pos, space_name.data(), space_name.size());
  pos += space_name.size();
  return std::string(out, pos);
}

// Accepts the two fields in either order, and the last of a repeated field wins; another tag, a
// truncated field or a missing one fails. Either output may be null.
bool DecodeErrorSpacePayload(const absl::Cord& payload, int* code, std::string* space_name) {
  std::string bytes(payload);
  size_t pos = 0;
  bool have_code = false;
  bool have_name = false;
  uint32_t decoded_code = 0;
  std::string decoded_name;
  while (pos < bytes.size()) {
    auto tag = static_cast<uint8_t>(bytes[pos++]);
    if (tag == 0x12) {
      uint32_t length = 0;
      if (!ReadVarint32(bytes, &pos, &length)) return false;
      // pos is at most the size, so the subtraction cannot wrap, whereas pos + length could where
      // size_t has 32 bits.
      if (length > bytes.size() - pos) return false;
      decoded_name.assign(bytes, pos, length);
      pos += length;
      have_name = true;
    } else if (tag == 0x08) {
      if (!ReadVarint32(bytes, &pos, &decoded_code)) return false;
      have_code = true;
    } else {
      return false;
    }
  }
  if (!have_code || !have_name) return false;
  if (code != nullptr) *code = static_cast<int>(decoded_code);
  if (space_name != nullptr) *space_name = std::move(decoded_name);
  return true;
}

// Gives text such as "generic::not_found". Another URL, a payload that does not decode or an
// unregistered space gives nullopt, so that FormatStatus() can fall back to escaped bytes.
absl::optional<std::string> PrintPayload(absl::string_view type_url, const absl::Cord& payload) {
  if (type_url != kErrorSpacePayloadUrl) return absl::nullopt;
  int code = 0;
  std::string name;
  if (!DecodeErrorSpacePayload(payload, &code, &name)) return absl::nullopt;
  const ErrorSpace* space = FindErrorSpace(name);
  if (space == nullptr) return absl::nullopt;
  return absl::StrCat(space->SpaceName(), "::", space->String(code));
}

// ---------------------------------------------------------------------------
// Trace and text
// ---------------------------------------------------------------------------

std::vector<SourceLocation> SourceLocationTrace(const absl::Status& status) {
  std::vector<SourceLocation> trace;
  absl::optional<absl::Cord> payload = status.GetPayload(kTracePayloadUrl);
  if (!payload) return trace;
  std::string text(*payload);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    absl::string_view entry(text.data() + start, end - start);
    size_t colon = entry.rfind(':');
    int line = 0;
    if (colon != absl::string_view::npos && absl::SimpleAtoi(entry.substr(colon + 1), &line)) {
      trace.push_back(SourceLocation{std::string(entry.substr(0, colon)), line});
    }
    start = end + 1;
  }
  return trace;
}

// Appends an entry such as "a.cc:12" at the end, so the trace reads oldest first. The status is
// taken by value, so callers must use the result.
absl::Status AppendSourceLocation(absl::Status status, absl::string_view file, int line) {
  if (file.empty() || !CanHoldTrace(status)) return status;
  absl::Cord trace = status.GetPayload(kTracePayloadUrl).value_or(absl::Cord());
  trace.Append(absl::StrCat(file, ":", line, "\n"));
  status.SetPayload(kTracePayloadUrl, std::move(trace));
  return status;
}

std::string FormatStatus(const absl::Status& status) {
  if (status.ok()) return "OK";
  std::string text = absl::StrCat(StatusCodeName(status.raw_code()), ": ", status.message());
  absl::status_internal::StatusPayloadPrinter printer =
      absl::status_internal::GetStatusPayloadPrinter();
  status.ForEachPayload([&](absl::string_view url, const absl::Cord& payload) {
    // The stack is raw bytes and is left out; the trace gets its own block after the payloads.
    if (url == kStackTracePayloadUrl || url == kTracePayloadUrl) return;
    absl::optional<std::string> printed;
    if (printer != nullptr) printed = printer(url, payload);
    // Still reads space payloads when the installed printer is missing or declines. What neither
    // can print is shown as escaped bytes.
    if (!printed) printed = PrintPayload(url, payload);
    absl::StrAppend(&text, " [", url, "='",
                    printed ? *printed : absl::CHexEscape(std::string(payload)), "']");
  });
  std::vector<SourceLocation> trace = SourceLocationTrace(status);
  if (!trace.empty()) {
    text += "\n=== Source Location Trace: ===";
    for (const SourceLocation& entry : trace) absl::StrAppend(&text, "\n", entry.file, ":", entry.line);
  }
  return text;
}

void SetStatusStackCapture(bool on) {
  // atomic_ref lets the switch change while other threads build statuses. Relaxed order suffices
  // because no other data is published through it.
  std::atomic_ref<bool>(stack_capture).store(on, std::memory_order_relaxed);
}

bool StatusStackCapture() {
  return std::atomic_ref<bool>(stack_capture).load(std::memory_order_relaxed);
}

namespace status_internal {

// The caller owns the returned string, for example "st is OK (NOT_FOUND: gone)" for the expression
// text "st".
std::string* CheckOkFailure(const absl::Status& status, const char* exprtext) {
  return new std::string(absl::StrCat(exprtext, " is OK (", FormatStatus(status), ")"));
}

}  // namespace status_internal
}  // namespace base
