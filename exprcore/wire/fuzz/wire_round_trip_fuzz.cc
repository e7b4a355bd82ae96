// Decodes arbitrary bytes as a wire field set and as protobuf's own unknown-field
// set, and requires both to agree: the same fields, the same serialization, and
// success exactly when protobuf succeeds (groups aside, which the engine does not
// accept by design).
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <google/protobuf/arena.h>
#include <google/protobuf/unknown_field_set.h>

#include "exprcore/wire/wire_field_set.h"

namespace {

using google::protobuf::UnknownField;
using google::protobuf::UnknownFieldSet;
using vistreo::pirrel::ByteView;
using vistreo::pirrel::WireField;
using vistreo::pirrel::WireFieldSet;
using vistreo::pirrel::WireKind;

void Check(bool condition) {
  if (!condition) std::abort();
}

bool HasGroup(const UnknownFieldSet& set) {
  for (int i = 0; i < set.field_count(); ++i) {
    if (set.field(i).type() == UnknownField::TYPE_GROUP) return true;
  }
  return false;
}

bool SameField(const WireField& ours, const UnknownField& theirs) {
  if (ours.number != theirs.number()) return false;
  switch (theirs.type()) {
    case UnknownField::TYPE_VARINT:
      return ours.kind == WireKind::kVarint && ours.bits == theirs.varint();
    case UnknownField::TYPE_FIXED32:
      return ours.kind == WireKind::kFixed32 && ours.bits == theirs.fixed32();
    case UnknownField::TYPE_FIXED64:
      return ours.kind == WireKind::kFixed64 && ours.bits == theirs.fixed64();
    case UnknownField::TYPE_LENGTH_DELIMITED:
      return ours.kind == WireKind::kLengthDelimited &&
             ours.bytes.view() == theirs.length_delimited();
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char kEmpty = 0;
  const char* bytes = size == 0 ? &kEmpty : reinterpret_cast<const char*>(data);

  google::protobuf::Arena arena;
  WireFieldSet ours(&arena);
  const bool ours_ok = ours.ParseFromBytes(ByteView(bytes, size));

  UnknownFieldSet theirs;
  const bool theirs_ok = theirs.ParseFromArray(bytes, static_cast<int>(size));

  if (!theirs_ok) {
    Check(!ours_ok);
    return 0;
  }
  if (!ours_ok) {
    Check(HasGroup(theirs));
    return 0;
  }
  Check(ours.size() == static_cast<size_t>(theirs.field_count()));
  for (size_t i = 0; i < ours.size(); ++i) Check(SameField(ours.at(i), theirs.field(i)));

  std::string expected;
  Check(theirs.SerializeToString(&expected));
  const ByteView written = ours.SerializeToArena();
  Check(written.view() == expected);
  Check(written.size == ours.SerializedSize());

  // And the written bytes read back to the same fields.
  WireFieldSet again(&arena);
  Check(again.ParseFromBytes(written));
  Check(again.size() == ours.size());
  for (size_t i = 0; i < ours.size(); ++i) Check(SameField(again.at(i), theirs.field(i)));
  return 0;
}
