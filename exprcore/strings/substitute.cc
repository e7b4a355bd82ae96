/*
 * Fills a format string in two passes over the same characters. The first pass rejects bad formats
 * and adds up the length; the second copies into a buffer of exactly that size and checks nothing
 * again. Both must therefore agree on what each `$` sequence means and how long it is, so a new
 * sequence has to be added to both. For "a$0$$" with "xyz" the first pass counts 1 + 3 + 1 = 5.
 */
#include "exprcore/strings/substitute.h"

#include <cstring>

#include <google/protobuf/arena.h>

#include "absl/strings/str_cat.h"
#include "exprcore/errors/error_stream.h"

namespace vistreo::pirrel {
namespace {

absl::Status SubstituteError(std::string text, int line) {
  error_stream stream(text, "strings", line);
  return MakeErrorStatus(absl::StatusCode::kUnknown, stream, "String Substitution Error: ");
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

absl::Status StringsSubstitute(ByteView format, absl::Span<const ByteView> arguments,
                               google::protobuf::Arena* arena, ByteView* result) {
  const absl::string_view f = format.view();
  size_t length = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '$') {
      ++length;
      continue;
    }
    // This test has to come before f[i + 1] is read, which would lie past the end.
    if (i + 1 == f.size()) {
      return SubstituteError(absl::StrCat("Invalid string substitute format string: ", f),
                             PublishedLine(37));
    }
    const char next = f[i + 1];
    if (IsDigit(next)) {
      const size_t index = static_cast<size_t>(next - '0');
      if (index >= arguments.size()) {
        return SubstituteError(
            absl::StrCat("Invalid strings substitute format string: asked for ", index,
                         ", but only ", arguments.size(),
                         " were given. Full format string was: ", f),
            PublishedLine(47));
      }
      length += arguments[index].size;
    } else if (next == '$') {
      ++length;
    } else {
      return SubstituteError(absl::StrCat("Invalid strings substitute format string: ", f),
                             PublishedLine(57));
    }
    // Steps over the character after `$`, so the second dollar of "$$" does not start another
    // sequence.
    ++i;
  }
  if (length == 0) return absl::OkStatus();

  char* out = google::protobuf::Arena::CreateArray<char>(arena, length);
  char* p = out;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '$') {
      *p++ = f[i];
      continue;
    }
    const char next = f[++i];
    if (next == '$') {
      *p++ = '$';
    } else {
      const ByteView& argument = arguments[static_cast<size_t>(next - '0')];
      // memcpy must not be given a null pointer even for zero bytes, so empty arguments are
      // skipped.
      if (argument.size != 0) std::memcpy(p, argument.data, argument.size);
      p += argument.size;
    }
  }
  *result = ByteView(out, length);
  return absl::OkStatus();
}

}  // namespace vistreo::pirrel
