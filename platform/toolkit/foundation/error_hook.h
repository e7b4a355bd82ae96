// platform/toolkit/foundation/error_hook.h
//
// The toolkit's error hook: one replaceable handler that receives the errors
// the toolkit catches so that a frame can go on: failing builds, layouts and
// paints, frame callbacks, pointer handlers and gesture callbacks, each with
// the library that raised it ("widgets library", "rendering library",
// "scheduler library", "gesture library") and what it was doing. Without a
// handler the error is printed.
//
// Example:
//   auto previous = toolkit::SetToolkitErrorHandler([](const toolkit::ToolkitErrorDetails& d) {
//     log(d.library + ": " + d.error.text());
//   });
#pragma once

#include <functional>
#include <string>

#include "platform/toolkit/runtime/errors.h"

namespace toolkit {

struct ToolkitErrorDetails {
  AsyncError error;
  std::string library;
  std::string context;  // e.g. "during layout of RenderFlex"
  std::string toString() const;
};

using ToolkitErrorHandler = std::function<void(const ToolkitErrorDetails&)>;

// Replaces the handler (empty: print); returns the previous one.
ToolkitErrorHandler SetToolkitErrorHandler(ToolkitErrorHandler handler);
// Hands the error to the handler; an error raised by the handler itself is printed.
void ReportToolkitError(const ToolkitErrorDetails& details);
// The current exception (inside a catch block), reported.
void ReportCurrentToolkitError(std::string library, std::string context);

}  // namespace toolkit
