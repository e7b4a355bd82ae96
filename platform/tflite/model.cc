/*
 * Turns caller-owned bytes into a FlatBufferModel through checks that run from the cheapest to the
 * full table walk; the first failure is reported and yields null.
 */
#include "platform/tflite/model.h"

#include "platform/tflite/schema.h"

namespace tflite {

std::unique_ptr<FlatBufferModel> FlatBufferModel::VerifyAndBuildFromBuffer(
    const void* data, size_t size, ErrorReporter* reporter) {
  if (reporter == nullptr) reporter = DefaultErrorReporter();
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (bytes == nullptr || size < 8) {
    reporter->Report("The model is %zu bytes, too short for a model file.", size);
    return nullptr;
  }
  if (size >= kMaxModelBytes) {
    reporter->Report("The model is %zu bytes, more than this interpreter reads.", size);
    return nullptr;
  }
  // The identifier occupies bytes 4 to 7, so this read depends on the 8-byte minimum checked
  // above.
  if (!flatbuffers::BufferHasIdentifier(bytes, "TFL3")) {
    reporter->Report("The model's file identifier is not TFL3.");
    return nullptr;
  }
  flatbuffers::Verifier verifier(bytes, size);
  if (!verifier.VerifyBuffer<schema::Model>("TFL3")) {
    reporter->Report("The model is not a valid model file: its tables do not verify.");
    return nullptr;
  }
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<FlatBufferModel>(
      new FlatBufferModel(bytes, size, flatbuffers::GetRoot<schema::Model>(bytes), reporter));
}

}  // namespace tflite
