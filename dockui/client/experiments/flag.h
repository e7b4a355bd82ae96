// dockui/client/experiments/flag.h
//
// Experiment flag values: the shared vocabulary of the experiments service and
// the code that declares flags.
// - Flag (orrindale.ferrane.services.experiments): one flag value, a oneof over
//   bool, int64, double, string and bytes (a serialized message).
// - Flag_Value and whichValue(): the kind of value a Flag holds, with its text
//   form "Flag_Value.<case>".
// - defaultFlag(): the one shared, frozen Flag without a value.
// - asType(): a Flag read as the type of a flag declaration; any value that is
//   missing or of another kind reads as the declaration's default, except
//   bytes (a message) for a flag that is not a message flag: a TypeError.
// - FlagMap: a table of flag values by name.
//
// A flag declaration is anything with name() and defaultValue() (ExperimentFlag
// of the visual elements, or a test's own); its type is that of its default:
// bool, int64_t, double, std::string, a protobuf message or a ferrane::Ref of one.
//
// Example:
//   Flag flag;
//   flag.set_intvalue(5);
//   asType(flag, BoolFlag::ofBool("Area__switch", true));  // true: not a bool
//   flag.set_boolvalue(false);
//   asType(flag, BoolFlag::ofBool("Area__switch", true));  // false
#pragma once

#include <google/protobuf/message.h>

#include <concepts>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>

#include "dockui/framework/ref.h"
#include "orrindale/ferrane/services/experiments/flag.pb.h"

namespace ferrane::experiments {

using Flag = ::orrindale::ferrane::services::experiments::Flag;

// The kinds of value, in the order of the oneof's fields.
enum class Flag_Value { boolValue, intValue, doubleValue, stringValue, bytesValue, notSet };

// The kind of `flag`'s value; notSet when no field is set.
Flag_Value whichValue(const Flag& flag);

// "Flag_Value.boolValue" ... "Flag_Value.notSet".
std::string_view toString(Flag_Value value);

// The shared frozen Flag without a value, made at its first use.
const Ref<Flag>& defaultFlag();

// A flag declaration: a name and a default value whose type is the flag's.
template <class D>
concept FlagDeclaration = requires(const D& flag) {
  { flag.name() } -> std::convertible_to<std::string_view>;
  flag.defaultValue();
};

template <class D>
using FlagValueType = std::remove_cvref_t<decltype(std::declval<const D&>().defaultValue())>;

namespace internal {

template <class T>
struct IsRef : std::false_type {};
template <class M>
struct IsRef<Ref<M>> : std::true_type {};

// Parses `bytes` into `target` after clearing it; logs the WARNING and returns
// false when they are not a serialized message of its type.
bool ReadMessageFlag(std::string_view name, const std::string& bytes, google::protobuf::Message& target);
// The TypeError of bytes read for a declaration that is not a message flag.
[[noreturn]] void ThrowNotAMessageFlag(std::string_view name);

}  // namespace internal

// asType()
//
// The value of `value` for the declaration `flag`: the bool, the 64-bit
// integer, the double or the text when that is the declaration's type; bytes
// parsed into a fresh message of the default's type (an empty message for empty
// bytes); the declared default for a value of another kind, for no value, and
// for bytes that do not parse (logged at WARNING on "flag_map" on each read).
// Bytes read for a declaration that is not a message flag throw a
// toolkit::TypeError: the declaration and the server disagree on what the
// flag is.
template <FlagDeclaration D>
FlagValueType<D> asType(const Flag& value, const D& flag) {
  using T = FlagValueType<D>;
  switch (whichValue(value)) {
    case Flag_Value::boolValue:
      if constexpr (std::is_same_v<T, bool>) return value.boolvalue();
      break;
    case Flag_Value::intValue:
      if constexpr (std::is_same_v<T, int64_t>) return value.intvalue();
      break;
    case Flag_Value::doubleValue:
      if constexpr (std::is_same_v<T, double>) return value.doublevalue();
      break;
    case Flag_Value::stringValue:
      if constexpr (std::is_same_v<T, std::string>) return value.stringvalue();
      break;
    case Flag_Value::bytesValue:
      if constexpr (std::is_base_of_v<google::protobuf::Message, T>) {
        T message;
        if (internal::ReadMessageFlag(flag.name(), value.bytesvalue(), message)) return message;
      } else if constexpr (internal::IsRef<T>::value) {
        T message = flag.defaultValue().copy();
        if (internal::ReadMessageFlag(flag.name(), value.bytesvalue(), *message.mutate())) return message;
      } else {
        // Bytes are a serialized message: a declaration whose default is no
        // message cannot take them, and that is a fault, not a value to hide.
        internal::ThrowNotAMessageFlag(flag.name());
      }
      break;
    case Flag_Value::notSet:
      break;
  }
  return flag.defaultValue();
}

// FlagMap: flag values by name, empty when made.
class FlagMap {
 public:
  const std::map<std::string, Ref<Flag>>& flags() const { return flags_; }
  // Replaces the whole table by `flags`.
  void setFlags(const std::map<std::string, Ref<Flag>>& flags);

 private:
  std::map<std::string, Ref<Flag>> flags_;
};

}  // namespace ferrane::experiments
