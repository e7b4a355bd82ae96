/*
 * Builds test data in two ways: as raw wire bytes and as generated message objects. The field
 * functions put a tag before an encoded value and return strings, so messages are made by joining
 * fields and nested by passing the result to BytesField. The transform functions fill a Transform
 * through pointers that it owns. The look-up transform, its input and its expected output share
 * field numbers and must change together.
 */
#include "exprcore/testing/transform_builder.h"

#include <bit>

namespace vistreo::pirrel::testing {
namespace {

// Emits seven bits per byte, lowest first, with the high bit marking that more follow. 300 gives
// 0xAC 0x02, and 0 gives a single zero byte.
std::string Varint(uint64_t value) {
  std::string out;
  for (; value >= 0x80; value >>= 7) out.push_back(static_cast<char>((value & 0x7F) | 0x80));
  out.push_back(static_cast<char>(value));
  return out;
}

// The wire type takes the low three bits: field 4 with type 2 is 4 * 8 + 2 = 34, or 0x22. From
// field 16 on the tag needs two bytes.
std::string Tag(int number, int wire_type) {
  return Varint((static_cast<uint64_t>(number) << 3) | static_cast<uint64_t>(wire_type));
}

std::string LittleEndian(uint64_t value, int bytes) {
  std::string out;
  // Shifting picks bytes by value, so the result does not depend on the host's byte order.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
  return out;
}

}  // namespace

std::string VarintField(int number, uint64_t value) { return Tag(number, 0) + Varint(value); }
std::string BytesField(int number, const std::string& bytes) {
  return Tag(number, 2) + Varint(bytes.size()) + bytes;
}
std::string DoubleField(int number, double value) {
  return Tag(number, 1) + LittleEndian(std::bit_cast<uint64_t>(value), 8);
}
std::string FloatField(int number, float value) {
  return Tag(number, 5) + LittleEndian(std::bit_cast<uint32_t>(value), 4);
}

vistreo::pirrel::Variable* AddVariable(vistreo::pirrel::Transform* transform, int id,
                                       vistreo::pirrel::VariableType type) {
  vistreo::pirrel::Variable* variable = transform->add_variables();
  variable->set_id(id);
  variable->set_variable_type(type);
  return variable;
}

void AddType(vistreo::pirrel::Transform* transform, int id, vistreo::pirrel::TypeKind kind) {
  vistreo::pirrel::Type* type = transform->add_types();
  type->set_id(id);
  type->set_kind(kind);
}

void SetPath(vistreo::pirrel::Value* value, int variable, std::initializer_list<int> tags) {
  vistreo::pirrel::VariableValue* read = value->mutable_variable_value();
  read->set_variable_id(variable);
  // With no tags the variable is read whole. Steps are appended, so a second call on the same
  // value would lengthen its path.
  for (int tag : tags) read->add_steps()->set_field_tag(tag);
}

vistreo::pirrel::Value* AddField(vistreo::pirrel::MessageValue* message, int tag) {
  vistreo::pirrel::MessageValueField* field = message->add_fields();
  field->set_field_tag(tag);
  return field->mutable_value();
}

vistreo::pirrel::Transform DoublingTransform(int levels) {
  vistreo::pirrel::Transform transform;
  AddVariable(&transform, 1, vistreo::pirrel::PIRREL_VARIABLE_TYPE_INPUT);
  // With zero levels the output reads the input directly. With three it holds 2 * 2 * 2 = 8 copies
  // of it.
  int previous = 1;
  for (int i = 0; i < levels; ++i) {
    vistreo::pirrel::Variable* level =
        AddVariable(&transform, 10 + i, vistreo::pirrel::PIRREL_VARIABLE_TYPE_INTERMEDIATE);
    vistreo::pirrel::MessageValue* message = level->mutable_value()->mutable_message_value();
    SetPath(AddField(message, 1), previous, {});
    // Adds a second field entry with the same tag; it does not replace the first.
    SetPath(AddField(message, 1), previous, {});
    previous = 10 + i;
  }
  SetPath(AddVariable(&transform, 2, vistreo::pirrel::PIRREL_VARIABLE_TYPE_OUTPUT)->mutable_value(),
          previous, {});
  return transform;
}

vistreo::pirrel::Transform LookupsInALoop(LookupKind kind) {
  vistreo::pirrel::Transform transform;
  AddVariable(&transform, 1, vistreo::pirrel::PIRREL_VARIABLE_TYPE_INPUT);
  vistreo::pirrel::MessageValue* out =
      AddVariable(&transform, 2, vistreo::pirrel::PIRREL_VARIABLE_TYPE_OUTPUT)->mutable_value()->mutable_message_value();
  vistreo::pirrel::MapValue* map = AddField(out, 4)->mutable_map_value();
  map->set_item_variable_id(10);
  map->set_index_variable_id(11);
  map->set_count_variable_id(12);
  SetPath(map->mutable_source(), 1, {2});
  vistreo::pirrel::VariableValue* read =
      AddField(map->mutable_body()->mutable_message_value(), 2)->mutable_variable_value();
  read->set_variable_id(1);
  // The index path is input field 2, the element at variable 11, then its field 2. The key path is
  // input field 3, then the entry whose key is field 1 of the loop item, variable 10.
  if (kind == LookupKind::kIndex) {
    read->add_steps()->set_field_tag(2);
    read->add_steps()->mutable_array_index()->mutable_variable_value()->set_variable_id(11);
    read->add_steps()->set_field_tag(2);
  } else {
    read->add_steps()->set_field_tag(3);
    SetPath(read->add_steps()->mutable_map_key(), 10, {1});
  }
  return transform;
}

std::string EntitiesAndTheirMap(int count) {
  std::string entities, map;
  for (int i = 0; i < count; ++i) {
    const std::string id = "e" + std::to_string(i);
    const std::string title = "Entity " + std::to_string(i);
    // The entity and its map entry have the same payload and differ only in the outer tag. For i =
    // 0 the payload is 4 bytes of id and 10 of title, so they start with 0x12 0x0E and 0x1A 0x0E.
    entities += BytesField(2, BytesField(1, id) + BytesField(2, title));
    map += BytesField(3, BytesField(1, id) + BytesField(2, title));
  }
  return entities + map;
}

std::string LookedUpTitles(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += BytesField(4, BytesField(2, "Entity " + std::to_string(i)));
  return out;
}

}  // namespace vistreo::pirrel::testing
