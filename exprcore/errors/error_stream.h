// exprcore/errors/error_stream.h
//
// The error builder of the engine: an error_stream carries the text of an error,
// the source name and line number it is published under, and whatever the raiser
// streams into it; MakeErrorStatus() joins them into the message of a status.
//
// The source name and the line number are not where the raising code sits in this
// tree: they are the fixed location each error text is published under, part of
// the message that callers and tests compare, so they never change when code moves.
// A raising site writes its number as PublishedLine(n), so that it reads as that
// fixed number and not as a stale __LINE__.
//
// Message layout: file, ":" line (when ≥ 1), ":" column (when ≥ 1), ": ", the
// prefix, the text, the streamed content, and " " suffix when there is a suffix.
//
// Example:
//   error_stream stream("Referenced missing variable id.", "transform_processor",
//                       PublishedLine(1896));
//   absl::Status s = MakeErrorStatus(absl::StatusCode::kUnknown, stream,
//                                    "Pirrel Transform Processor: ");
//   // s.message() == "transform_processor:1896: Pirrel Transform Processor: "
//   //                "Referenced missing variable id."
#pragma once

#include <sstream>
#include <string>
#include "absl/strings/string_view.h"

#include "absl/status/status.h"

namespace vistreo::pirrel {

// PublishedLine(n): the published line number n of an error text (see above), a
// compile-time constant.
consteval int PublishedLine(int n) { return n; }

class error_stream : public std::stringstream {
 public:
  error_stream(absl::string_view text, absl::string_view file, int line, int column = 0)
      : std::stringstream(std::ios::in | std::ios::out),
        text_(text),
        file_(file),
        line_(line),
        column_(column) {}

  const std::string& text() const { return text_; }
  const std::string& file() const { return file_; }
  const std::string& prefix() const { return prefix_; }
  const std::string& suffix() const { return suffix_; }
  int line() const { return line_; }
  int column() const { return column_; }
  void set_prefix(absl::string_view prefix) { prefix_ = std::string(prefix); }

  // The message in the layout above.
  std::string Message() const;

 private:
  std::string text_;
  std::string file_;
  std::string prefix_;
  std::string suffix_;
  int line_;
  int column_;
};

// MakeErrorStatus()
//
// Sets the stream's prefix and returns a status with `code` and the stream's
// message; its source-location trace starts at "error_utils":160.
absl::Status MakeErrorStatus(absl::StatusCode code, error_stream& stream,
                             absl::string_view prefix);

}  // namespace vistreo::pirrel
