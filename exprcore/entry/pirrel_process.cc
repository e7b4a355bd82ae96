#include "exprcore/entry/pirrel_process.h"

#include <memory>
#include <optional>
#include <string>

#include "absl/strings/str_cat.h"
#include "base/status/status.h"
#include "exprcore/processor/run_budget.h"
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
                 int32_t input_length, std::optional<RunLimits> limits, std::string* output) {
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
  // Made before the processor, so that its arena and every nested run draw on
  // it, and destroyed after it.
  RunBudget budget(limits.has_value()
                       ? *limits
                       : RunLimits::For(static_cast<size_t>(transform_length),
                                        static_cast<size_t>(input_length)));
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

void RunPirrelProcessWithLimits(const uint8_t* transform, int32_t transform_length,
                                const uint8_t* input, int32_t input_length,
                                std::optional<RunLimits> limits, PirrelCallback callback) {
  if (callback == nullptr) return;
  std::string output;
  absl::Status status;
  // Nothing the run raises may leave the call: the callback is called once, on
  // every path, and the caller's thread goes on.
  try {
    status = Run(transform, transform_length, input, input_length, limits, &output);
  } catch (...) {
    try {
      status = StatusOfCurrentException("PirrelProcess");
    } catch (...) {
      // Not even the status could be made: report with text that needs no memory.
      static constexpr char kNoMemory[] = "PirrelProcess ran out of memory.";
      callback(static_cast<int32_t>(absl::StatusCode::kResourceExhausted),
               reinterpret_cast<const uint8_t*>(kNoMemory), sizeof(kNoMemory) - 1);
      return;
    }
  }
  if (!status.ok()) output.clear();
  ReportOutcome(status, output, callback);
}

void RunPirrelProcess(const uint8_t* transform, int32_t transform_length, const uint8_t* input,
                      int32_t input_length, PirrelCallback callback) {
  RunPirrelProcessWithLimits(transform, transform_length, input, input_length, std::nullopt,
                             callback);
}

}  // namespace vistreo::pirrel
