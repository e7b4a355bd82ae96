// Parsing of the builtin option tables into the kernels' parameter records.
#pragma once

#include <string>

#include "platform/tflite/common.h"
#include "platform/tflite/schema.h"

namespace tflite::internal {

struct ParsedOptions {
  void* data = nullptr;
  void (*free)(void*) = nullptr;
};

// Fills `parsed` for the operators whose options the kernels read; false with
// `error` set when the options cannot be used (a wrong table type, an unknown
// fused activation, an unsupported weights format, too many dimensions).
bool ParseBuiltinOptions(int32_t code, const schema::Operator& op, ParsedOptions* parsed,
                         std::string* error);

}  // namespace tflite::internal
