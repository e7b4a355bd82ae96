// speechfront/jni/endpointer_result_fields.h
//
// What VeltraEndpointer$VeltraEndpointerResult shows, one row per field: the
// audio bytes consumed and the endpointer frame of the last call that completed
// one (everything 0 after creation and reset). The rows drive the look-up of the
// fields when an endpointer is made and every write into its result object; the
// tests check the Java class's declared fields against them. A new field of the
// result is a row here and its test case.
#pragma once

#include <cstdint>

#include "speechfront/endpointer/endpointer.h"
#include "speechfront/jni/jni_util.h"

namespace speech_fendle {

struct EndpointerShown {
  int64_t total_bytes;  // since creation or the last reset
  EndpointerStepResult frame;
};

inline constexpr char kEndpointerResultClass[] = "VeltraEndpointer$VeltraEndpointerResult";
// The class's own name, as the field errors give it.
inline constexpr char kEndpointerResultOwner[] = "VeltraEndpointerResult";

inline constexpr JavaFieldRow<EndpointerShown> kEndpointerResultRows[] = {
    {"bytesConsumed", JavaFieldType::kInt,
     [](const EndpointerShown& s) -> int64_t { return s.total_bytes; }},
    {"eventTimestampMs", JavaFieldType::kLong,
     [](const EndpointerShown& s) -> int64_t { return s.frame.event_timestamp_ms; }},
    {"endpointerEvent", JavaFieldType::kInt,
     [](const EndpointerShown& s) -> int64_t { return s.frame.event; }},
};

}  // namespace speech_fendle
