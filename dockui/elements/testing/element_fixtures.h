// Fixtures for element tests: transforms written as text against the engine's
// schema (encoded with protoc), and small element and command builders.
#pragma once

#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>

#include <string>
#include <utility>
#include <vector>

#include "dockui/protocol/testing/protoc_tool.h"
#include "vistreo/elements/command.pb.h"
#include "vistreo/elements/component_type.pb.h"
#include "vistreo/elements/element.pb.h"
#include "vistreo/elements/template_config.pb.h"

namespace dockui::elements::testing {

// A transform of one input whose output is `outputValue` (a Value in text).
inline std::string Transform(const std::string& outputValue) {
  static dockui::protocol::testing::ProtocTool* engine = new dockui::protocol::testing::ProtocTool({EXPRCORE_PROTO_ROOT});
  return engine->encode("vistreo.pirrel.Transform",
                        "variables { id: 1 variable_type: PIRREL_VARIABLE_TYPE_INPUT }\n"
                        "variables { id: 2 variable_type: PIRREL_VARIABLE_TYPE_OUTPUT value { " +
                            outputValue + " } }",
                        {"vistreo/pirrel/transform.proto"});
}
// `bytes` as a quoted text-format string.
inline std::string Quoted(const std::string& bytes) {
  static const char kDigits[] = "01234567";
  std::string out = "\"";
  for (unsigned char c : bytes) {
    out += '\\';
    out += kDigits[c >> 6];
    out += kDigits[(c >> 3) & 7];
    out += kDigits[c & 7];
  }
  return out + "\"";
}
// One length-delimited field: tag, length, bytes (numbers below 16).
inline std::string Field(int number, const std::string& bytes) {
  std::string out(1, static_cast<char>((number << 3) | 2));
  for (size_t n = bytes.size(); ; n >>= 7) {
    if (n < 0x80) {
      out += static_cast<char>(n);
      break;
    }
    out += static_cast<char>((n & 0x7f) | 0x80);
  }
  return out + bytes;
}
// The output is always the message `bytes` (a constant holding one value).
inline std::string ConstantTransform(const std::string& bytes) {
  return Transform("constant_value { value: " + Quoted(Field(1, bytes)) + " }");
}
// The output is the input.
inline const std::string& IdentityTransform() {
  static const std::string bytes = Transform("variable_value { variable_id: 1 }");
  return bytes;
}
// The engine fails (an unknown variable).
inline const std::string& FailingTransform() {
  static const std::string bytes = Transform("variable_value { variable_id: 9 }");
  return bytes;
}

inline void AddUnknown(google::protobuf::Message& message, int number, const std::string& bytes) {
  message.GetReflection()->MutableUnknownFields(&message)->AddLengthDelimited(number, bytes);
}


inline std::string UnknownValue(const google::protobuf::Message& message, int number) {
  const auto& fields = message.GetReflection()->GetUnknownFields(message);
  for (int i = 0; i < fields.field_count(); ++i) {
    if (fields.field(i).number() == number) return fields.field(i).length_delimited();
  }
  return {};
}

inline vistreo::elements::Command MakeCommand(int number, const google::protobuf::Message& payload) {
  vistreo::elements::Command command;
  AddUnknown(command, number, payload.SerializeAsString());
  return command;
}

// A component element expanded by `transform`, with its model's field 1
// holding `input` (when not empty) and an entities configuration binding
// `mappings` (identifier, field) into result field `resultField`.
class ComponentSpec {
 public:
  ComponentSpec& transform(std::string bytes) { transform_ = std::move(bytes); return *this; }
  ComponentSpec& input(std::string bytes) { input_ = std::move(bytes); return *this; }
  ComponentSpec& bind(std::string identifier, int field) { mappings_.emplace_back(std::move(identifier), field); return *this; }
  ComponentSpec& resultField(int field) { resultField_ = field; return *this; }
  // A template of the provider in place of the transform.
  ComponentSpec& uri(std::string identifier) { uri_ = std::move(identifier); return *this; }
  // What the model's result field holds as sent.
  ComponentSpec& resultBytes(std::string bytes) { resultBytes_ = std::move(bytes); return *this; }

  std::string transform_;
  std::string input_;
  std::vector<std::pair<std::string, int>> mappings_;
  int resultField_ = 0;
  std::string uri_;
  std::string resultBytes_;
};
vistreo::elements::Element MakeComponent(const ComponentSpec& spec);

// `levels` containers each inside the one before, their directions
// alternating between row (the outermost) and column, each holding a sized
// box of 10 by 10 before the next container: the shape whose layout costs
// most for its depth. Its elements nest `levels + 1` deep.
vistreo::elements::Element AlternatingNesting(int levels);

}  // namespace dockui::elements::testing
