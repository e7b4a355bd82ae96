#include "exprcore/entry/pirrel_process.h"

#include <memory>
#include <string>

#include "absl/strings/str_cat.h"
#include "base/status.h"
#include "exprcore/processor/transform_processor.h"
#include "vistreo/pirrel/transform.pb.h"

namespace vistreo::pirrel {
namespace {

// Checks one argument buffer; the error names the entry point and the argument.
absl::Status CheckBuffer(const char* what, const uint8_t* data, int32_t length) {
  if (length < 0) {
    return absl::InvalidArgumentError(
        absl::StrCat("PirrelProcess received a negative ", what, " length: ", length, "."));
  }
  if (data == nullptr && length > 0) {
    return absl::InvalidArgumentError(
        absl::StrCat("PirrelProcess received a null ", what, " with length ", length, "."));
  }
  return absl::OkStatus();
}

absl::Status Run(const uint8_t* transform_bytes, int32_t transform_length, const uint8_t* input,
                 int32_t input_length, std::string* output) {
  if (absl::Status s = CheckBuffer("transform", transform_bytes, transform_length); !s.ok()) {
    return s;
  }
  if (absl::Status s = CheckBuffer("input", input, input_length); !s.ok()) return s;
  // (null, 0) is an empty buffer; give it an address so no library sees a null.
  static constexpr uint8_t kEmpty[1] = {0};
  if (transform_bytes == nullptr) transform_bytes = kEmpty;
  if (input == nullptr) input = kEmpty;

  auto transform = std::make_unique<Transform>();
  if (!transform->ParseFromArray(transform_bytes, transform_length)) {
    return absl::InvalidArgumentError("PirrelProcess could not deserialize the transform.");
  }
  TransformProcessor processor(std::move(transform), nullptr, 0, ForeignFunctionRegistry());
  const ByteView inputs[] = {
      ByteView(reinterpret_cast<const char*>(input), static_cast<size_t>(input_length))};
  std::string* outputs[] = {output};
  return processor.Process(inputs, outputs);
}

}  // namespace

void ReportOutcome(const absl::Status& status, const std::string& output,
                   PirrelCallback callback) {
  if (status.ok()) {
    callback(0, reinterpret_cast<const uint8_t*>(output.data()),
             static_cast<int32_t>(output.size()));
    return;
  }
  const absl::string_view message = status.message();
  callback(base::ExportedCode(status),
           message.empty() ? nullptr : reinterpret_cast<const uint8_t*>(message.data()),
           static_cast<int32_t>(message.size()));
}

void RunPirrelProcess(const uint8_t* transform, int32_t transform_length, const uint8_t* input,
                      int32_t input_length, PirrelCallback callback) {
  if (callback == nullptr) return;
  std::string output;
  const absl::Status status = Run(transform, transform_length, input, input_length, &output);
  ReportOutcome(status, output, callback);
}

}  // namespace vistreo::pirrel
