/*
 * Joins an error's published location, prefix, text and streamed content into one message and
 * wraps it in a status.
 */
#include "exprcore/errors/error_stream.h"

#include "absl/strings/str_cat.h"
#include "base/status/status_builder.h"

namespace vistreo::pirrel {

std::string error_stream::Message() const {
  std::string message;
  if (!file_.empty()) {
    absl::StrAppend(&message, file_);
    if (line_ >= 1) {
      absl::StrAppend(&message, ":", line_);
      if (column_ >= 1) absl::StrAppend(&message, ":", column_);
    }
    absl::StrAppend(&message, ": ");
  }
  absl::StrAppend(&message, prefix_, text_, str());
  if (!suffix_.empty()) absl::StrAppend(&message, " ", suffix_);
  return message;
}

absl::Status MakeErrorStatus(absl::StatusCode code, error_stream& stream,
                             absl::string_view prefix) {
  // Must come before Message(), which reads the prefix; it replaces any earlier one.
  stream.set_prefix(prefix);
  // The status starts its trace here, as every error the engine makes does.
  return base::StatusBuilder(absl::Status(code, stream.Message()), PublishedLine(160),
                             "error_utils");
}

}  // namespace vistreo::pirrel
