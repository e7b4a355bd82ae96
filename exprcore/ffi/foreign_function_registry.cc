/*
 * Keeps foreign functions by name and fills a registry with the core set.
 */
#include "exprcore/ffi/foreign_function_registry.h"

#include "exprcore/ffi/core_functions.h"

namespace vistreo::pirrel {

void ForeignFunctionRegistry::Register(absl::string_view name, ForeignFunction function) {
  // try_emplace keeps the first entry: registering a name again changes nothing, so a replacement
  // for a core function must be registered before RegisterCoreFunctions runs.
  functions_.try_emplace(name, std::move(function));
}

const ForeignFunction* ForeignFunctionRegistry::Lookup(absl::string_view name) const {
  auto it = functions_.find(name);
  // The pointer refers to the entry inside the registry, so it must not outlive it.
  return it == functions_.end() ? nullptr : &it->second;
}

void RegisterCoreFunctions(ForeignFunctionRegistry* registry, LoggingDelegate* delegate) {
  namespace b64 = ffi_core::base64;
  registry->Register("base64_encode", b64::Encode);
  registry->Register("base64_decode", b64::Decode);
  registry->Register("web_safe_base64_encode", b64::WebSafeEncode);
  registry->Register("web_safe_base64_encode_with_padding", b64::WebSafeEncodeWithPadding);
  registry->Register("web_safe_base64_decode", b64::WebSafeDecode);
  registry->Register("cast_bytes_to_string", b64::CastBytesToString);
  registry->Register("cast_string_to_bytes", b64::CastStringToBytes);
  registry->Register("utf8_character_count", ffi_core::utf8::CharacterCount);
  // Captures the bare pointer, so a non-null delegate must outlive every call; with null, logging
  // succeeds and does nothing.
  registry->Register("console_log", [delegate](ByteView input, std::string* output) {
    return ffi_core::console::ConsoleLog(delegate, input, output);
  });
}

}  // namespace vistreo::pirrel
