#include "dockui/elements/data/unknown_fields.h"

#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>

#include <set>

namespace dockui::elements {

using google::protobuf::UnknownField;
using google::protobuf::UnknownFieldSet;

namespace {
const UnknownFieldSet& Unknown(const google::protobuf::Message& message) {
  return message.GetReflection()->GetUnknownFields(message);
}
}  // namespace

UnknownFieldList getAllUnknownMessageFields(const google::protobuf::Message& message) {
  const UnknownFieldSet& fields = Unknown(message);
  UnknownFieldList out;
  std::set<int> seen;
  for (int i = 0; i < fields.field_count(); ++i) {
    const UnknownField& field = fields.field(i);
    if (field.type() != UnknownField::TYPE_LENGTH_DELIMITED) continue;
    if (!seen.insert(field.number()).second) continue;
    out.emplace_back(field.number(), field.length_delimited());
  }
  return out;
}

std::optional<std::pair<int, std::string>> getFirstUnknownMessageField(const google::protobuf::Message& message) {
  const UnknownFieldSet& fields = Unknown(message);
  for (int i = 0; i < fields.field_count(); ++i) {
    if (fields.field(i).type() == UnknownField::TYPE_LENGTH_DELIMITED) {
      return std::make_pair(fields.field(i).number(), fields.field(i).length_delimited());
    }
  }
  return std::nullopt;
}

std::optional<std::string> getUnknownMessageField(const google::protobuf::Message& message, int number) {
  const UnknownFieldSet& fields = Unknown(message);
  for (int i = 0; i < fields.field_count(); ++i) {
    const UnknownField& field = fields.field(i);
    if (field.number() == number && field.type() == UnknownField::TYPE_LENGTH_DELIMITED) {
      return field.length_delimited();
    }
  }
  return std::nullopt;
}

void setUnknownMessageField(google::protobuf::Message& message, int number, const std::string& bytes) {
  UnknownFieldSet* fields = message.GetReflection()->MutableUnknownFields(&message);
  UnknownFieldSet rebuilt;
  bool placed = false;
  for (int i = 0; i < fields->field_count(); ++i) {
    const UnknownField& field = fields->field(i);
    if (field.number() != number) {
      rebuilt.AddField(field);
    } else if (!placed) {
      // The first value of the number keeps its place.
      rebuilt.AddLengthDelimited(number, bytes);
      placed = true;
    }
  }
  if (!placed) rebuilt.AddLengthDelimited(number, bytes);
  fields->Swap(&rebuilt);
}

}  // namespace dockui::elements
