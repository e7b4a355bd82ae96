/*
 * Passes a caught error to the single installed handler, or prints it when there is none.
 */
#include "platform/toolkit/foundation/error_hook.h"

#include "platform/toolkit/runtime/console.h"

namespace toolkit {
namespace {

ToolkitErrorHandler& Handler() {
  // Created empty on first use, so errors reported before any handler is set are printed.
  static ToolkitErrorHandler handler;
  return handler;
}

}  // namespace

std::string ToolkitErrorDetails::toString() const {
  return "Error caught by " + library + (context.empty() ? "" : ", " + context) + ": " + error.text();
}

ToolkitErrorHandler SetToolkitErrorHandler(ToolkitErrorHandler handler) {
  // After the swap the parameter holds the old handler, which is what gets returned.
  std::swap(handler, Handler());
  return handler;
}

void ReportToolkitError(const ToolkitErrorDetails& details) {
  if (!Handler()) {
    Print(details.toString());
    return;
  }
  try {
    Handler()(details);
  } catch (...) {
    // The original error is printed first, so a failing handler cannot hide it.
    Print(details.toString());
    Print("The error handler failed too: " + AsyncError::Current().text());
  }
}

void ReportCurrentToolkitError(std::string library, std::string context) {
  ReportToolkitError({AsyncError::Current(), std::move(library), std::move(context)});
}

}  // namespace toolkit
