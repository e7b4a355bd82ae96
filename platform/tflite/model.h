// platform/tflite/model.h
//
// FlatBufferModel: a model file in the caller's memory, verified once over its
// size before anything in it is read. The caller keeps the bytes alive (and
// unchanged) for as long as the model and every interpreter built from it.
// Constant tensor data stays in the caller's buffer; it should start 16-byte
// aligned (data that is not aligned for its type is copied instead).
//
// Example:
//   std::unique_ptr<FlatBufferModel> model =
//       FlatBufferModel::VerifyAndBuildFromBuffer(bytes, size);
//   if (!model) { /* not a valid model file; the reporter says why */ }
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/tflite/error_reporter.h"

namespace tflite {

namespace schema {
struct Model;
}  // namespace schema

// Limits of what a model may ask for: named so that a corrupted file fails with a
// message rather than by exhausting memory.
inline constexpr size_t kMaxModelBytes = size_t{1} << 30;   // a model file
inline constexpr size_t kMaxTensorBytes = size_t{1} << 24;  // one tensor
inline constexpr size_t kMaxArenaBytes = size_t{1} << 26;   // all interpreter-owned tensors
inline constexpr int kMaxTensorRank = 8;

class FlatBufferModel {
 public:
  // Verifies `size` bytes as a model ("TFL3" identifier, every table, vector and
  // string within the buffer); none, after reporting, when they are not one.
  static std::unique_ptr<FlatBufferModel> VerifyAndBuildFromBuffer(
      const void* data, size_t size, ErrorReporter* reporter = DefaultErrorReporter());

  const schema::Model* GetModel() const { return model_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  ErrorReporter* error_reporter() const { return reporter_; }

 private:
  FlatBufferModel(const uint8_t* data, size_t size, const schema::Model* model,
                  ErrorReporter* reporter)
      : data_(data), size_(size), model_(model), reporter_(reporter) {}

  const uint8_t* data_;
  size_t size_;
  const schema::Model* model_;
  ErrorReporter* reporter_;
};

}  // namespace tflite
