/*
 * Captures call stacks, builds error texts and inspects thrown objects held in exception pointers.
 * Making an error records raw frame addresses only; symbol lookup and demangling wait until the
 * trace is turned into text. An error's text is composed from its virtual type name and its
 * message, and what() goes through the same path. On the way into a future, an exception is
 * wrapped together with a trace: its own when it derives from Error, otherwise one taken at the
 * wrapping point. Kind and text queries rethrow the held object to find out its type.
 */
#include "platform/toolkit/runtime/errors.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <cstring>

namespace toolkit {

// Either frames or text is filled, and fromText says which, so a trace made from an empty string
// still counts as text. Copies of a trace share one Data, which is const once stored.
struct StackTrace::Data {
  std::vector<void*> frames;
  std::string text;  // set for traces made from text
  bool fromText = false;
};

namespace {

// Skipped frames count towards this limit: with skip 1, two are dropped and at most 46 are kept.
constexpr int kMaxFrames = 48;

// "binary(symbol+0x1c) [0x55..]" -> "symbol+0x1c (binary)", demangled when it can be.
std::string FormatFrame(const char* raw) {
  std::string line(raw);
  auto open = line.find('(');
  // The search starts at the parenthesis because a binary's path may itself contain a plus sign.
  // For example, "/opt/app(_Z3foov+0x1c) [0x55]" gives "foo()+0x1c (app)", and "/opt/app(+0x1c)
  // [0x55]" gives "<unknown>+0x1c (app)".
  auto plus = line.find('+', open == std::string::npos ? 0 : open);
  auto close = line.find(')', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || close == std::string::npos) return line;
  std::string binary = line.substr(0, open);
  std::string symbol;
  std::string offset;
  if (plus != std::string::npos && plus < close) {
    symbol = line.substr(open + 1, plus - open - 1);
    offset = line.substr(plus, close - plus);
  } else {
    symbol = line.substr(open + 1, close - open - 1);
  }
  if (!symbol.empty()) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
    // Names that are not mangled, such as those of C functions, fail to demangle and stay as they
    // are. The result is malloc memory, so it is copied into the string before being freed.
    if (status == 0 && demangled != nullptr) symbol = demangled;
    std::free(demangled);
  } else {
    symbol = "<unknown>";
  }
  auto slash = binary.rfind('/');
  if (slash != std::string::npos) binary = binary.substr(slash + 1);
  return symbol + offset + " (" + binary + ")";
}

}  // namespace

StackTrace StackTrace::Current(int skip) {
  void* frames[kMaxFrames];
  int count = backtrace(frames, kMaxFrames);
  auto data = std::make_shared<Data>();
  // The extra one drops the frame of Current itself. A skip beyond the captured depth leaves the
  // trace empty.
  int first = 1 + skip;
  for (int i = first; i < count; ++i) data->frames.push_back(frames[i]);
  StackTrace trace;
  trace.data_ = std::move(data);
  return trace;
}

StackTrace StackTrace::FromText(std::string text) {
  auto data = std::make_shared<Data>();
  data->text = std::move(text);
  data->fromText = true;
  StackTrace trace;
  trace.data_ = std::move(data);
  return trace;
}

bool StackTrace::empty() const {
  return !data_ || (data_->fromText ? data_->text.empty() : data_->frames.empty());
}

std::string StackTrace::toString() const {
  if (!data_) return {};
  if (data_->fromText) return data_->text;
  std::string out;
  // The array and its strings are one malloc block, so a single free releases them all. On failure
  // it is null, and each frame is then printed as "<unknown>".
  char** symbols = backtrace_symbols(data_->frames.data(), static_cast<int>(data_->frames.size()));
  for (size_t i = 0; i < data_->frames.size(); ++i) {
    out += "#" + std::to_string(i) + "      ";
    out += symbols != nullptr ? FormatFrame(symbols[i]) : std::string("<unknown>");
    out += "\n";
  }
  std::free(symbols);
  return out;
}

std::string_view ErrorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kArgument: return "ArgumentError";
    case ErrorKind::kRange: return "RangeError";
    case ErrorKind::kIndex: return "IndexError";
    case ErrorKind::kState: return "StateError";
    case ErrorKind::kUnsupported: return "UnsupportedError";
    case ErrorKind::kUnimplemented: return "UnimplementedError";
    case ErrorKind::kOutOfMemory: return "OutOfMemoryError";
    case ErrorKind::kAssertion: return "AssertionError";
    case ErrorKind::kType: return "TypeError";
    case ErrorKind::kNullValue: return "NullValueError";
    case ErrorKind::kUsage: return "UsageError";
    case ErrorKind::kConcurrentModification: return "ConcurrentModificationError";
    case ErrorKind::kTimeout: return "TimeoutException";
    case ErrorKind::kFormat: return "FormatException";
    case ErrorKind::kOther: return "Error";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so compilers can
  // warn when a new kind lacks a name.
  return "Error";
}

// Skipping one more frame leaves out this constructor, so the trace starts nearer to the code that
// made the error.
Error::Error(ErrorKind kind, std::string message)
    : kind_(kind), message_(std::move(message)), stack_(StackTrace::Current(1)) {}

Error::~Error() = default;

bool Error::isProgrammingError() const {
  switch (kind_) {
    case ErrorKind::kTimeout:
    case ErrorKind::kFormat:
    case ErrorKind::kOther:
      return false;
    // A newly added kind counts as a programming error unless it is listed above.
    default:
      return true;
  }
}

std::string Error::typeName() const { return std::string(ErrorKindName(kind_)); }

std::string Error::toString() const {
  if (message_.empty()) return typeName();
  return typeName() + ": " + message_;
}

const char* Error::what() const noexcept {
  // Building the text can allocate and throw, which must not leave a noexcept function, hence the
  // literal as fallback. The text is kept in a member so that the returned pointer outlives the
  // call; the next what() on this object rewrites it.
  try {
    what_ = toString();
  } catch (...) {
    return "toolkit::Error";
  }
  return what_.c_str();
}

ArgumentError::ArgumentError(std::string message, std::string name,
                             std::optional<std::string> value)
    : ArgumentError(ErrorKind::kArgument, std::move(message), std::move(name), std::move(value)) {}

ArgumentError::ArgumentError(ErrorKind kind, std::string message, std::string name,
                             std::optional<std::string> value)
    : Error(kind, std::move(message)), name_(std::move(name)), value_(std::move(value)) {}

ArgumentError ArgumentError::NotNull(std::string name) {
  return ArgumentError("Must not be null", std::move(name));
}

std::string ArgumentError::toString() const {
  std::string out = typeName();
  if (!name_.empty()) out += " (" + name_ + ")";
  if (!message().empty()) out += ": " + message();
  // Tests for presence, not content: an empty value still adds its ": ". With name "n", message
  // "Bad" and value "7" the text is "ArgumentError (n): Bad: 7".
  if (value_) out += ": " + *value_;
  return out;
}

RangeError::RangeError(std::string message, std::string name)
    : ArgumentError(ErrorKind::kRange, std::move(message), std::move(name), std::nullopt) {}

// Index 5 with length 3 reads "index 5 is not in [0, 3)"; with length 0 it reads "index 5, no
// indices are valid", as an empty range would say nothing useful.
IndexError::IndexError(long long index, long long length, std::string name)
    : ArgumentError(ErrorKind::kIndex,
                    "Index out of range: index " + std::to_string(index) +
                        (length > 0 ? " is not in [0, " + std::to_string(length) + ")"
                                    : std::string(", no indices are valid")),
                    std::move(name), std::nullopt),
      index_(index),
      length_(length) {}

AsyncError AsyncError::Current() { return From(std::current_exception()); }

AsyncError AsyncError::From(std::exception_ptr error) {
  AsyncError out;
  out.error = std::move(error);
  // Looks at out.error because the parameter has been moved from; out.error also keeps the object
  // alive while e points into it.
  if (const Error* e = ErrorAs<Error>(out.error)) {
    out.stackTrace = e->stackTrace();
  } else {
    out.stackTrace = StackTrace::Current(1);
  }
  return out;
}

std::string AsyncError::text() const { return ErrorText(error); }

std::string ErrorText(const std::exception_ptr& error) {
  if (!error) return "Unknown error";
  try {
    std::rethrow_exception(error);
  } catch (const Error& e) {
    return e.toString();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "Unknown error";
}

ErrorKind ErrorKindOf(const std::exception_ptr& error) {
  // A null pointer also yields kOther, since ErrorAs returns null for it.
  if (const Error* e = ErrorAs<Error>(error)) return e->kind();
  return ErrorKind::kOther;
}

}  // namespace toolkit
