// platform/tflite/op_resolver.h
//
// OpResolver: finds the kernel registration for an operator of a model, builtin
// ones by code and version, custom ones by name and version.
// MutableOpResolver keeps registrations added for version ranges.
//
// Example:
//   MutableOpResolver resolver;
//   resolver.AddBuiltin(BuiltinOperator_FULLY_CONNECTED,
//                       BuiltinKernel(BuiltinOperator_FULLY_CONNECTED), 1, 9);
//   resolver.AddCustom("Svdf3D", Register_SVDF_3D());
//   resolver.FindOp(BuiltinOperator_FULLY_CONNECTED, 10);  // none: version not added
#pragma once

#include <map>
#include <string>
#include <utility>

#include "platform/tflite/builtin_op.h"
#include "platform/tflite/common.h"

namespace tflite {

class OpResolver {
 public:
  virtual ~OpResolver() = default;
  virtual const TfLiteRegistration* FindOp(int32_t builtin_code, int version) const = 0;
  virtual const TfLiteRegistration* FindOp(const char* custom_name, int version) const = 0;
};

class MutableOpResolver : public OpResolver {
 public:
  // Registers `registration` for every version from min to max (a copy of it per
  // version, with the code or name and the version filled in). A later
  // registration of the same code and version replaces the earlier one.
  void AddBuiltin(BuiltinOperator op, const TfLiteRegistration* registration,
                  int min_version = 1, int max_version = 1);
  void AddCustom(const char* name, const TfLiteRegistration* registration, int min_version = 1,
                 int max_version = 1);

  const TfLiteRegistration* FindOp(int32_t builtin_code, int version) const override;
  const TfLiteRegistration* FindOp(const char* custom_name, int version) const override;

  // Distinct (operator, version) pairs registered, builtin and custom.
  size_t BuiltinCount() const { return builtins_.size(); }
  size_t CustomCount() const { return customs_.size(); }

 private:
  std::map<std::pair<int32_t, int>, TfLiteRegistration> builtins_;
  std::map<std::pair<std::string, int>, TfLiteRegistration> customs_;
  std::map<std::string, std::string> custom_names_;  // keeps custom_name pointers valid
};

}  // namespace tflite
