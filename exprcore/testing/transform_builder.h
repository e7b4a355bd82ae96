// exprcore/testing/transform_builder.h
//
// Small helpers for writing wire bytes and building transforms with the generated
// message classes, shared by the tests, the fuzz targets, the benchmarks and the
// device-check driver.
//
// Example:
//   Transform t;
//   AddVariable(&t, 1, PIRREL_VARIABLE_TYPE_INPUT);
//   SetPath(AddVariable(&t, 2, PIRREL_VARIABLE_TYPE_OUTPUT)->mutable_value(), 1, {3});
//   std::string input = BytesField(3, "x");  // "\x1a\x01x"
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "vistreo/pirrel/transform.pb.h"

namespace vistreo::pirrel::testing {

// Serialized fields.
std::string VarintField(int number, uint64_t value);
std::string BytesField(int number, const std::string& bytes);
std::string DoubleField(int number, double value);
std::string FloatField(int number, float value);

vistreo::pirrel::Variable* AddVariable(vistreo::pirrel::Transform* transform, int id,
                                       vistreo::pirrel::VariableType type);
void AddType(vistreo::pirrel::Transform* transform, int id, vistreo::pirrel::TypeKind kind);
// Makes `value` read `variable`, walking the field tags in order.
void SetPath(vistreo::pirrel::Value* value, int variable, std::initializer_list<int> tags);
// Adds a field to a message value and returns the field's value.
vistreo::pirrel::Value* AddField(vistreo::pirrel::MessageValue* message, int tag);

// Input variable 1, then `levels` intermediate variables (ids 10, 11, ...), each
// a message whose field 1 holds the previous one twice, and output variable 2
// reading the last: what it builds doubles with every level.
vistreo::pirrel::Transform DoublingTransform(int levels);

// Look-ups inside a loop. The input holds `count` entities in field 2, entity i
// being {1: "e<i>", 2: "Entity <i>"}, then a map in field 3 from each id to its
// title (entries {1: id, 2: title}). The transform maps over the entities into
// output field 4, one message {2: title} each, the title read again for each
// entity: through its index in the input's list, or through its id in the map.
enum class LookupKind { kIndex, kMapKey };
vistreo::pirrel::Transform LookupsInALoop(LookupKind kind);
std::string EntitiesAndTheirMap(int count);
// What LookupsInALoop outputs for EntitiesAndTheirMap(count).
std::string LookedUpTitles(int count);

}  // namespace vistreo::pirrel::testing
