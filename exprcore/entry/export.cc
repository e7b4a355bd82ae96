// The library's one export, with C linkage under its plain name.
#include <cstdint>

#include "exprcore/entry/pirrel_process.h"

extern "C" __attribute__((visibility("default"))) void PirrelProcess(
    const uint8_t* transform, int32_t transform_length, const uint8_t* input,
    int32_t input_length, void (*callback)(int32_t, const uint8_t*, int32_t)) {
  vistreo::pirrel::RunPirrelProcess(transform, transform_length, input, input_length, callback);
}
