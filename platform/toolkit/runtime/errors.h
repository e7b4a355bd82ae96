// platform/toolkit/runtime/errors.h
//
// The run time's error kinds. Every error carries a kind (matched exactly: an
// index error is not a range error), a message, a text form and the stack trace
// captured where it was made. Errors travel through futures and streams as an
// AsyncError: the thrown object plus its stack trace.
//
// Two families: programming errors (argument, range, state, type, ...) that
// signal a bug in the caller, and exceptions (time-out, format, the application's
// own) that signal a condition a caller may expect and handle.
//
// Example:
//   try { throw toolkit::StateError("Future already completed"); }
//   catch (const toolkit::Error& e) {
//     e.kind();        // ErrorKind::kState
//     e.toString();    // "StateError: Future already completed"
//   }
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

// StackTrace
//
// The frames of one call stack, captured cheaply and turned into text on demand
// (one frame a line). A trace can also be made from text (a remote trace).
class StackTrace {
 public:
  StackTrace() = default;
  // The caller's stack, without this function's own frame and `skip` more.
  static StackTrace Current(int skip = 0);
  static StackTrace FromText(std::string text);

  bool empty() const;
  std::string toString() const;

 private:
  struct Data;
  std::shared_ptr<const Data> data_;
};

enum class ErrorKind {
  kArgument,
  kRange,
  kIndex,
  kState,
  kUnsupported,
  kUnimplemented,
  kOutOfMemory,
  kAssertion,
  kType,
  kNullValue,
  kUsage,
  kConcurrentModification,
  kTimeout,
  kFormat,
  kOther,  // an application's own error or exception, or a foreign C++ exception
};

// The kind's type name, e.g. "ArgumentError", "TimeoutException".
std::string_view ErrorKindName(ErrorKind kind);

// Error
//
// Base of every error of the run time. Subclasses of the framework (status
// errors, for example) derive from it with kind kOther and their own type name.
class Error : public std::exception {
 public:
  Error(ErrorKind kind, std::string message);
  ~Error() override;

  ErrorKind kind() const { return kind_; }
  virtual const std::string& message() const { return message_; }
  const StackTrace& stackTrace() const { return stack_; }
  // Whether this is a programming error rather than an exception.
  virtual bool isProgrammingError() const;
  virtual std::string typeName() const;
  // The text form: the type name, then ": " and the message when there is one.
  virtual std::string toString() const;
  const char* what() const noexcept override;

 private:
  ErrorKind kind_;
  std::string message_;
  StackTrace stack_;
  mutable std::string what_;
};

// ArgumentError: a bad argument. Text form: "ArgumentError (name): message: value"
// where the name and the value appear only when given.
class ArgumentError : public Error {
 public:
  explicit ArgumentError(std::string message, std::string name = {},
                         std::optional<std::string> value = std::nullopt);
  // The null-argument form: name is the missing argument, message "Must not be null".
  static ArgumentError NotNull(std::string name);

  const std::string& name() const { return name_; }
  const std::optional<std::string>& value() const { return value_; }
  std::string toString() const override;

 protected:
  ArgumentError(ErrorKind kind, std::string message, std::string name,
                std::optional<std::string> value);

 private:
  std::string name_;
  std::optional<std::string> value_;
};

// RangeError: a value outside its valid range.
class RangeError : public ArgumentError {
 public:
  explicit RangeError(std::string message, std::string name = {});
};

// IndexError: an index outside [0, length).
class IndexError : public ArgumentError {
 public:
  IndexError(long long index, long long length, std::string name = {});
  long long index() const { return index_; }
  long long length() const { return length_; }

 private:
  long long index_;
  long long length_;
};

#define TOOLKIT_SIMPLE_ERROR(Name, Kind)                                    \
  class Name : public Error {                                               \
   public:                                                                  \
    explicit Name(std::string message = {}) : Error(Kind, std::move(message)) {} \
  };

TOOLKIT_SIMPLE_ERROR(StateError, ErrorKind::kState)
TOOLKIT_SIMPLE_ERROR(UnsupportedError, ErrorKind::kUnsupported)
TOOLKIT_SIMPLE_ERROR(UnimplementedError, ErrorKind::kUnimplemented)
TOOLKIT_SIMPLE_ERROR(OutOfMemoryError, ErrorKind::kOutOfMemory)
TOOLKIT_SIMPLE_ERROR(AssertionError, ErrorKind::kAssertion)
TOOLKIT_SIMPLE_ERROR(TypeError, ErrorKind::kType)
TOOLKIT_SIMPLE_ERROR(NullValueError, ErrorKind::kNullValue)
TOOLKIT_SIMPLE_ERROR(UsageError, ErrorKind::kUsage)
TOOLKIT_SIMPLE_ERROR(ConcurrentModificationError, ErrorKind::kConcurrentModification)
TOOLKIT_SIMPLE_ERROR(TimeoutException, ErrorKind::kTimeout)
TOOLKIT_SIMPLE_ERROR(FormatException, ErrorKind::kFormat)
#undef TOOLKIT_SIMPLE_ERROR

// AsyncError
//
// An error on its way through futures and streams: the thrown object (never
// empty) and the stack trace of the place where it was raised.
struct AsyncError {
  std::exception_ptr error;
  StackTrace stackTrace;

  // Inside a catch block: the exception being handled, with its own captured
  // trace for errors of the run time, else the trace of the catch site.
  static AsyncError Current();
  static AsyncError From(std::exception_ptr error);
  template <class E>
  static AsyncError Of(E error) {
    return From(std::make_exception_ptr(std::move(error)));
  }

  // The error's text form (see ErrorText).
  std::string text() const;
  [[noreturn]] void rethrow() const { std::rethrow_exception(error); }
};

// ErrorText()
//
// The text form of any thrown object: Error::toString() for errors of the run
// time, what() for other standard exceptions, "Unknown error" otherwise.
std::string ErrorText(const std::exception_ptr& error);

// ErrorKindOf()
//
// The exact kind of a thrown object; kOther for anything not of the run time.
ErrorKind ErrorKindOf(const std::exception_ptr& error);

// ErrorAs<E>()
//
// The thrown object as an E (or a subclass of E), or null. The pointer is valid
// while `error` holds the object.
template <class E>
const E* ErrorAs(const std::exception_ptr& error) {
  if (!error) return nullptr;
  try {
    std::rethrow_exception(error);
  } catch (const E& e) {
    return &e;
  } catch (...) {
  }
  return nullptr;
}

}  // namespace toolkit
