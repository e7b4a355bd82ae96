// exprcore/ffi/foreign_function_registry.h
//
// ForeignFunctionRegistry: the native functions a transform can call by name
// through an FFIValue. A function takes the serialized input message and writes
// the serialized output message; failures are statuses (code 3 for the core set).
// Names match exactly; registering a name twice keeps the first function.
//
// Example:
//   ForeignFunctionRegistry registry;
//   RegisterCoreFunctions(&registry, /*delegate=*/nullptr);
//   std::string out;
//   absl::Status s = (*registry.Lookup("base64_encode"))(input, &out);
#pragma once

#include <functional>
#include <string>
#include "absl/strings/string_view.h"

#include "absl/container/flat_hash_map.h"
#include "absl/status/status.h"
#include "exprcore/wire/wire_field_set.h"

namespace vistreo::pirrel {

namespace ffi_core {
class Variadic;
}

using ForeignFunction = std::function<absl::Status(ByteView input, std::string* output)>;

// Receives the arguments of "console_log" calls.
class LoggingDelegate {
 public:
  virtual ~LoggingDelegate() = default;
  virtual void Log(const ffi_core::Variadic& arguments) = 0;
};

class ForeignFunctionRegistry {
 public:
  // Inserts unless `name` is present.
  void Register(absl::string_view name, ForeignFunction function);
  // The function, or null.
  const ForeignFunction* Lookup(absl::string_view name) const;
  size_t size() const { return functions_.size(); }
  void Clear() { functions_.clear(); }

 private:
  absl::flat_hash_map<std::string, ForeignFunction> functions_;
};

// Installs the nine core functions, in their fixed order, insert-unless-present;
// "console_log" is bound to `delegate` (null: it does nothing).
void RegisterCoreFunctions(ForeignFunctionRegistry* registry, LoggingDelegate* delegate);

}  // namespace vistreo::pirrel
