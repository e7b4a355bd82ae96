/*
 * Reads and writes length-delimited values among a message's unknown fields through protobuf
 * reflection. The readers scan the set in stored order and return copies, so results do not depend
 * on the message staying alive. The setters do not edit in place: they build a second set, with
 * the new bytes where the number first stood, and swap it in at the end. A single set therefore
 * copies the whole set, which is why many values belong in one batch call.
 */
#include "dockui/elements/data/unknown_fields.h"

#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>

#include <set>
#include <unordered_map>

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
    // The wire type is tested before the number is marked as seen, so a varint 4 does not hide a
    // later length-delimited 4.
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
    // Matching is by number alone, so a value of another wire type is replaced too: setting 5
    // where 5 is held as bytes and then as a varint leaves one 5.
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

void setUnknownMessageFields(google::protobuf::Message& message,
                             const std::vector<std::pair<int, const std::string*>>& values) {
  if (values.empty()) return;
  // The bytes each number ends with, and the new numbers in the order they
  // were first given.
  std::unordered_map<int, const std::string*> last;
  std::vector<int> order;
  for (const auto& [number, bytes] : values) {
    // Only pointers are kept, so they must be non-null and valid until the call ends. For 5=a,
    // 9=b, 5=c, the map ends with 5=c and the order is 5, 9.
    auto [it, added] = last.emplace(number, bytes);
    if (added) {
      order.push_back(number);
    } else {
      it->second = bytes;
    }
  }
  UnknownFieldSet* fields = message.GetReflection()->MutableUnknownFields(&message);
  UnknownFieldSet rebuilt;
  std::unordered_map<int, bool> placed;
  for (int i = 0; i < fields->field_count(); ++i) {
    const UnknownField& field = fields->field(i);
    auto value = last.find(field.number());
    if (value == last.end()) {
      rebuilt.AddField(field);
    } else if (!placed[field.number()]) {
      // The first value of the number keeps its place.
      rebuilt.AddLengthDelimited(field.number(), *value->second);
      placed[field.number()] = true;
    }
  }
  for (int number : order) {
    // Looking up a number the message did not hold creates a false entry, so it is appended here.
    if (!placed[number]) rebuilt.AddLengthDelimited(number, *last[number]);
  }
  fields->Swap(&rebuilt);
}

}  // namespace dockui::elements
