/*
 * Expands a registration into one stored copy per version, so that a lookup is a single exact-key
 * search returning a pointer into the map, or null.
 */
#include "platform/tflite/op_resolver.h"

namespace tflite {

void MutableOpResolver::AddBuiltin(BuiltinOperator op, const TfLiteRegistration* registration,
                                   int min_version, int max_version) {
  if (registration == nullptr) return;
  // Both ends count: 1 to 9 stores nine entries, and a min above max stores none.
  for (int version = min_version; version <= max_version; ++version) {
    TfLiteRegistration copy = *registration;
    copy.builtin_code = op;
    copy.custom_name = nullptr;
    copy.version = version;
    builtins_[{op, version}] = copy;
  }
}

void MutableOpResolver::AddCustom(const char* name, const TfLiteRegistration* registration,
                                  int min_version, int max_version) {
  if (name == nullptr || registration == nullptr) return;
  // emplace leaves an existing entry alone, so registering a name twice keeps one string, and map
  // nodes stay put, so earlier custom_name pointers still hold.
  auto stored = custom_names_.emplace(name, name).first;
  for (int version = min_version; version <= max_version; ++version) {
    TfLiteRegistration copy = *registration;
    copy.builtin_code = BuiltinOperator_CUSTOM;
    copy.custom_name = stored->second.c_str();
    copy.version = version;
    customs_[{stored->second, version}] = copy;
  }
}

const TfLiteRegistration* MutableOpResolver::FindOp(int32_t builtin_code, int version) const {
  auto found = builtins_.find({builtin_code, version});
  return found == builtins_.end() ? nullptr : &found->second;
}

const TfLiteRegistration* MutableOpResolver::FindOp(const char* custom_name, int version) const {
  // A null name cannot form the std::string key.
  if (custom_name == nullptr) return nullptr;
  auto found = customs_.find({custom_name, version});
  return found == customs_.end() ? nullptr : &found->second;
}

}  // namespace tflite
