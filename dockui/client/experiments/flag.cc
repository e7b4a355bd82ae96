/*
 * Classifies flag values and supplies the non-template half of asType(): parsing message bytes,
 * and throwing when a declaration cannot take them. whichValue() maps the generated oneof case to
 * Flag_Value, on which asType() then switches.
 */
#include "dockui/client/experiments/flag.h"

#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace ferrane::experiments {

Flag_Value whichValue(const Flag& flag) {
  switch (flag.value_case()) {
    case Flag::kBoolValue:
      return Flag_Value::boolValue;
    case Flag::kIntValue:
      return Flag_Value::intValue;
    case Flag::kDoubleValue:
      return Flag_Value::doubleValue;
    case Flag::kStringValue:
      return Flag_Value::stringValue;
    case Flag::kBytesValue:
      return Flag_Value::bytesValue;
    case Flag::VALUE_NOT_SET:
      break;
  }
  return Flag_Value::notSet;
}

std::string_view toString(Flag_Value value) {
  switch (value) {
    case Flag_Value::boolValue:
      return "Flag_Value.boolValue";
    case Flag_Value::intValue:
      return "Flag_Value.intValue";
    case Flag_Value::doubleValue:
      return "Flag_Value.doubleValue";
    case Flag_Value::stringValue:
      return "Flag_Value.stringValue";
    case Flag_Value::bytesValue:
      return "Flag_Value.bytesValue";
    case Flag_Value::notSet:
      break;
  }
  return "Flag_Value.notSet";
}

const Ref<Flag>& defaultFlag() { return Ref<Flag>::DefaultInstance(); }

namespace internal {

bool ReadMessageFlag(std::string_view name, const std::string& bytes, google::protobuf::Message& target) {
  // Without this, fields of a copied default would survive the merge: a default of 9 s 4 ns and
  // bytes for 3 s would read as 3 s 4 ns.
  target.Clear();
  // After a failure target may be partly filled, so callers must discard it.
  if (target.MergeFromString(bytes)) return true;
  toolkit::Logger::Get("flag_map").warning("Flag \"" + std::string(name) + "\" could not be deserialized");
  return false;
}

void ThrowNotAMessageFlag(std::string_view name) {
  throw toolkit::TypeError("Flag \"" + std::string(name) + "\" holds a serialized message, but is not a message flag");
}

}  // namespace internal

void FlagMap::setFlags(const std::map<std::string, Ref<Flag>>& flags) {
  // emplace() keeps an existing entry, so old values would win if the table were not emptied
  // first.
  flags_.clear();
  for (const auto& [name, flag] : flags) flags_.emplace(name, flag);
}

}  // namespace ferrane::experiments
