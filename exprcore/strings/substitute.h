// exprcore/strings/substitute.h
//
// StringsSubstitute(): fills a format in which $0 to $9 stand for arguments and
// $$ for one dollar sign. The format is validated and measured first, then the
// result is allocated once, with its final length, on the run's arena. Only one
// digit is read after a `$`: "$10" is argument 1 followed by "0".
//
// Failures have code 2 and read "strings:<line>: String Substitution Error: "
// followed by the text: a trailing `$` (line 37), a digit beyond the arguments
// (line 47), or `$` followed by anything else (line 57).
//
// Example:
//   ByteView out;
//   StringsSubstitute("Hello $0!", {ByteView("World")}, &arena, &out);  // "Hello World!"
#pragma once

#include "absl/status/status.h"
#include "absl/types/span.h"
#include "exprcore/wire/wire_field_set.h"

namespace google::protobuf {
class Arena;
}

namespace vistreo::pirrel {

// On success `result` views the filled text (left untouched, and nothing is
// allocated, when the result is empty).
absl::Status StringsSubstitute(ByteView format, absl::Span<const ByteView> arguments,
                               google::protobuf::Arena* arena, ByteView* result);

}  // namespace vistreo::pirrel
