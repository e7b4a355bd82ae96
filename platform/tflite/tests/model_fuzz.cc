// Model files, whole or as byte changes to a valid model: verified, built,
// allocated and run without reading or writing outside any buffer.
#include <cstring>
#include <vector>

#include "platform/log/log.h"
#include "platform/tflite/builtin_op.h"
#include "platform/tflite/interpreter.h"
#include "platform/tflite/testing/model_builder.h"
#include "platform/tflite/testing/sample_models.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (platform::log::SetSink([](auto, auto, auto) {}), true);
  static const std::vector<uint8_t> base = tflite::testing::KeywordSpottingModel();
  static tflite::MutableOpResolver* resolver = [] {
    auto* r = new tflite::MutableOpResolver;
    for (int code = 0; code < 130; ++code) {
      r->AddBuiltin(static_cast<tflite::BuiltinOperator>(code), tflite::BuiltinKernel(code), 1, 4);
    }
    return r;
  }();
  (void)quiet;
  // Inputs that do not look like a model are (offset, byte) changes to the base.
  std::vector<uint8_t> bytes;
  if (size >= 8 && std::memcmp(data + 4, "TFL3", 4) == 0) {
    bytes.assign(data, data + size);
  } else {
    bytes = base;
    for (size_t i = 0; i + 2 < size; i += 3) {
      bytes[((data[i] << 8) | data[i + 1]) % bytes.size()] ^= data[i + 2];
    }
  }
  tflite::testing::AlignedBytes aligned(bytes);
  auto model = tflite::FlatBufferModel::VerifyAndBuildFromBuffer(aligned.data(), bytes.size());
  if (model == nullptr) return 0;
  std::unique_ptr<tflite::Interpreter> interpreter;
  if (tflite::InterpreterBuilder(*model, *resolver)(&interpreter) != kTfLiteOk) return 0;
  if (interpreter->AllocateTensors() != kTfLiteOk) return 0;
  interpreter->Invoke();
  return 0;
}
