// Model files, whole, as byte changes to a valid model, or built from a short
// description of a graph: verified, built, allocated and run without reading or
// writing outside any buffer, and each in bounded time.
//
// An input that begins with 'G' describes a graph. Each count below is a power
// of two whose exponent a byte gives: bytes below 0xE0 give 0 to 3, so that
// most descriptions stay small and quick, and 0xE0 + e gives e, up to the
// count's largest. Four header bytes give the depth and the units of a shared
// int8 constant [units, depth] (2^24 elements at most together), the graph
// input's type (int8 or float, [1, depth]) and the constant's bytes; then each
// record of five bytes adds operators: an operator kind, a repeat count (up to
// 2^14), a count of extra inputs (one less than a power of two, up to 2^21), a
// count of outputs (up to 2^15) and wiring flags (read the previous operator's
// output or the graph input, the shared constant as second input, the
// operator's own last output as its last input, int8 outputs). So a graph of
// thousands of operators over one large constant, or an operator with lists of
// millions of tensors, is one mutation away. A reader whose checks grow faster
// than the model, or whose count of an invoke's work falls short of what the
// invoke does, shows here as a timeout (see the target's limits); a model past
// the model-wide budget that allocates, as a crash.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/log/log.h"
#include "platform/tflite/builtin_op.h"
#include "platform/tflite/interpreter.h"
#include "platform/tflite/kernel_util.h"
#include "platform/tflite/testing/model_builder.h"
#include "platform/tflite/testing/sample_models.h"

namespace {

using tflite::testing::ModelBuilder;
using tflite::testing::Op;
using tflite::testing::OperatorSpec;
using tflite::testing::Tensor;
namespace schema = tflite::schema;

// What a description may build: enough for every class above, and a bounded
// cost of building it.
constexpr size_t kMostTensors = size_t{1} << 16;
constexpr size_t kMostListEntries = size_t{1} << 22;
constexpr size_t kMostOperators = size_t{1} << 15;
// The most work (as the interpreter counts it) of a model the target runs:
// some seconds under the fuzzer's sanitizers.
constexpr int64_t kMostWorkRun = int64_t{1} << 22;

// The exponent a description byte gives a count (see the top of the file).
int Exponent(uint8_t byte, int most) { return byte < 0xE0 ? byte % 4 : std::min(byte - 0xE0, most); }

struct Kind {
  tflite::BuiltinOperator op;
  uint8_t options_type;
  tflite::testing::OptionsWriter options;
};

const std::vector<Kind>& Kinds() {
  using namespace tflite;
  using namespace tflite::testing;
  static const std::vector<Kind> kinds = {
      {BuiltinOperator_FULLY_CONNECTED, schema::BuiltinOptions_FullyConnectedOptions, FullyConnectedOptions()},
      {BuiltinOperator_SVDF, schema::BuiltinOptions_SVDFOptions, SvdfOptions(1)},
      {BuiltinOperator_ADD, schema::BuiltinOptions_AddOptions, ActivationOptions(0)},
      {BuiltinOperator_MUL, schema::BuiltinOptions_MulOptions, ActivationOptions(1)},
      {BuiltinOperator_CONCATENATION, schema::BuiltinOptions_ConcatenationOptions, ConcatenationOptions(-1)},
      {BuiltinOperator_RESHAPE, schema::BuiltinOptions_ReshapeOptions, ReshapeOptions({-1})},
      {BuiltinOperator_SOFTMAX, schema::BuiltinOptions_SoftmaxOptions, SoftmaxOptions(1.0f)},
      {BuiltinOperator_RELU, schema::BuiltinOptions_NONE, nullptr},
      {BuiltinOperator_TANH, schema::BuiltinOptions_NONE, nullptr},
      {BuiltinOperator_LOGISTIC, schema::BuiltinOptions_NONE, nullptr},
      {BuiltinOperator_QUANTIZE, schema::BuiltinOptions_NONE, nullptr},
      {BuiltinOperator_DEQUANTIZE, schema::BuiltinOptions_NONE, nullptr},
  };
  return kinds;
}

std::vector<uint8_t> GraphFromDescription(const uint8_t* data, size_t size) {
  using schema::TensorType_INT8;
  if (size < 4) return {};
  ModelBuilder b;
  const int depth_log = Exponent(data[0], 24);
  const int units_log = std::min(Exponent(data[1], 24), 24 - depth_log);
  const int depth = 1 << depth_log, units = 1 << units_log;
  const bool int8_input = data[2] % 2 == 0;
  auto int8_tensor = [](std::vector<int> shape) {
    return Tensor(std::move(shape)).Type(TensorType_INT8).Scales({0.05f}).ZeroPoints({0});
  };
  const int input = b.AddTensor(int8_input ? int8_tensor({1, depth}) : Tensor({1, depth}));
  const int weights = b.AddTensor(
      int8_tensor({units, depth}).Data(std::vector<uint8_t>(static_cast<size_t>(units) * depth, data[3])));
  std::vector<int> codes;
  for (const Kind& kind : Kinds()) {
    codes.push_back(b.AddOperatorCode(kind.op, kind.op == tflite::BuiltinOperator_DEQUANTIZE ? 2 : 1));
  }
  size_t tensors = 2, entries = 0, operators = 0;
  int previous = input;
  std::vector<int> graph_outputs;
  for (size_t at = 4; at + 5 <= size; at += 5) {
    const uint8_t* r = data + at;
    const Kind& kind = Kinds()[r[0] % Kinds().size()];
    const size_t repeats = size_t{1} << Exponent(r[1], 14);
    const size_t extra_inputs = (size_t{1} << Exponent(r[2], 21)) - 1;
    const size_t outputs = size_t{1} << Exponent(r[3], 15);
    const uint8_t flags = r[4];
    for (size_t k = 0; k < repeats; ++k) {
      if (tensors + outputs > kMostTensors || entries + outputs + extra_inputs + 5 > kMostListEntries ||
          operators + 1 > kMostOperators) {
        break;
      }
      const int source = (flags & 1) != 0 ? previous : input;
      std::vector<int> ins = {source};
      if ((flags & 2) != 0) ins.push_back(weights);
      if (kind.op == tflite::BuiltinOperator_FULLY_CONNECTED) ins.push_back(-1);
      ins.insert(ins.end(), extra_inputs, source);
      std::vector<int> outs;
      for (size_t o = 0; o < outputs; ++o) {
        outs.push_back(b.AddTensor((flags & 8) != 0 ? int8_tensor({1}) : Tensor({1})));
      }
      if ((flags & 4) != 0) ins.back() = outs.back();
      tensors += outputs;
      entries += ins.size() + outs.size();
      ++operators;
      previous = outs.front();
      graph_outputs.push_back(previous);
      const size_t code = static_cast<size_t>(&kind - Kinds().data());
      OperatorSpec op = Op(codes[code], std::move(ins), std::move(outs));
      if (kind.options) op.Options(kind.options_type, kind.options);
      b.AddOperator(std::move(op));
    }
  }
  b.SetInputs({input});
  b.SetOutputs(std::move(graph_outputs));
  return b.Build();
}

}  // namespace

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
  // Inputs that neither look like a model nor describe a graph are (offset,
  // byte) changes to the base.
  std::vector<uint8_t> bytes;
  if (size >= 8 && std::memcmp(data + 4, "TFL3", 4) == 0) {
    bytes.assign(data, data + size);
  } else if (size >= 1 && data[0] == 'G') {
    bytes = GraphFromDescription(data + 1, size - 1);
    if (bytes.empty()) return 0;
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
  // A model past the model-wide budget must not allocate. Models the
  // interpreter counts as cheap are run, so that work it does not count shows
  // as a timeout; dearer ones within the budget are built and allocated only,
  // as their invokes take long under the fuzzer's sanitizers.
  if (interpreter->work_per_invoke() > tflite::kMaxModelWork) __builtin_trap();
  if (interpreter->work_per_invoke() <= kMostWorkRun) interpreter->Invoke();
  return 0;
}
