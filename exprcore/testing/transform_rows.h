// exprcore/testing/transform_rows.h
//
// Table-driven transform tests: each row is a transform written as protobuf text,
// an input message (raw bytes), and the expected outcome: output bytes (compared
// exactly, or as protoc --decode_raw / --decode text) or a code with the exact
// error message. Each row is encoded with protoc --encode and run through the
// dlopen'ed PirrelProcess; the callback must run exactly once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exprcore/testing/pirrel_library.h"
#include "exprcore/testing/transform_builder.h"

namespace vistreo::pirrel::testing {

// Type ids equal to their kind numbers, so that `type_id: 5` reads as int32.
extern const char kScalarTypes[];

// A transform with input variable 1 and output variable 2 whose value is
// `output_value` (the inside of a Value); `more` adds types and variables.
std::string OneInOneOut(const std::string& output_value, const std::string& more = "");
// A message value whose field `tag` is `value`: how a scalar result is seen.
std::string Wrap(const std::string& value, int tag = 1);
// A constant made of these serialized fields.
std::string Const(const std::string& serialized_fields);
std::string ConstVarint(uint64_t value);
std::string ConstString(const std::string& text);
std::string ConstDouble(double value);
std::string ConstFloat(float value);
// A protobuf text string literal holding these bytes.
std::string Quoted(const std::string& bytes);
// A list value of these values.
std::string List(std::initializer_list<std::string> values);
// The context of an error raised while field 1 of an untyped message is filled.
extern const char kInField1[];
// The input bytes of a message of the test schema (cards.proto) written as text.
std::string Input(const std::string& type, const std::string& text);
// protoc --decode_raw output with all whitespace runs collapsed to one space.
std::string RawText(const std::string& bytes);

struct Expect {
  enum Kind { kBytes, kRaw, kDecoded, kError } kind;
  int32_t code = 0;
  std::string text;  // bytes, raw text, decoded text or error message
  std::string type;  // for kDecoded
};
Expect Bytes(const std::string& bytes);
Expect Raw(const std::string& collapsed_text);
Expect Decoded(const std::string& type, const std::string& collapsed_text);
Expect Error(int32_t code, const std::string& message);
// A processor error: "transform_processor:<line>: Pirrel Transform Processor: <text>".
Expect ProcessorError(int line, const std::string& text);

struct Row {
  std::string name;
  std::string transform;  // text of vistreo.pirrel.Transform
  std::string input;      // raw bytes
  Expect expect;
};

PirrelCallResult RunTransformText(const std::string& transform_text, const std::string& input);
void CheckRow(const Row& row);
void CheckRows(const std::vector<Row>& rows);

}  // namespace vistreo::pirrel::testing
