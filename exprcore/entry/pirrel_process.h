// exprcore/entry/pirrel_process.h
//
// The engine's way in: a serialized Transform and one serialized input message go
// in; the callback is called exactly once, before the call returns, with code 0
// and the serialized output message, or with a nonzero canonical status code and
// the status message. The bytes handed to the callback belong to the engine, are
// valid only while the callback runs and are not NUL-terminated.
//
// Caller errors are refused with code 3 without running anything: a negative
// length, a null buffer with a positive length, and transform bytes that do not
// decode. A null pointer with length 0 is an empty buffer. A null callback makes
// the call do nothing.
//
// A run is bounded in memory and evaluation steps (RunLimits::For, see
// exprcore/processor/run_budget.h); past a bound, and when memory runs out, the
// callback gets code 8 (RESOURCE_EXHAUSTED) and a message naming the cause. No
// exception leaves the call.
//
// Example:
//   RunPirrelProcess(transform, transform_size, input, input_size,
//                    [](int32_t code, const uint8_t* bytes, int32_t length) { ... });
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "absl/status/status.h"
#include "exprcore/processor/run_budget.h"

namespace vistreo::pirrel {

using PirrelCallback = void (*)(int32_t code, const uint8_t* bytes, int32_t length);

void RunPirrelProcess(const uint8_t* transform, int32_t transform_length, const uint8_t* input,
                      int32_t input_length, PirrelCallback callback);

// The same with the given bounds instead of RunLimits::For(transform_length,
// input_length) when `limits` is set (tests use small ones).
void RunPirrelProcessWithLimits(const uint8_t* transform, int32_t transform_length,
                                const uint8_t* input, int32_t input_length,
                                std::optional<RunLimits> limits, PirrelCallback callback);

// Calls `callback` once for the outcome of a run: (0, output) for OK, else the
// status's canonical code (2 for a raw code outside 0 to 16, and 2 for an error
// whose code reads 0, which must never pass for success) and its message (null
// and 0 when it has none).
void ReportOutcome(const absl::Status& status, const std::string& output,
                   PirrelCallback callback);

}  // namespace vistreo::pirrel
