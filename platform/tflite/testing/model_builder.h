// platform/tflite/testing/model_builder.h
//
// ModelBuilder: writes model files (the FlatBuffers format the interpreter reads)
// for tests, since no converter exists here. Tensors, operator codes, operators
// and the subgraph's inputs and outputs are added in order; Build() returns the
// file bytes.
//
// Example:
//   ModelBuilder b;
//   int in = b.AddTensor(Tensor({1, 3}));
//   int w = b.AddTensor(Tensor({2, 3}).Data(FloatBytes({1, 0, 0, 0, 1, 0})));
//   int out = b.AddTensor(Tensor({1, 2}));
//   int fc = b.AddOperatorCode(BuiltinOperator_FULLY_CONNECTED);
//   b.AddOperator(Op(fc, {in, w, -1}, {out}));
//   b.SetInputs({in});
//   b.SetOutputs({out});
//   std::vector<uint8_t> file = b.Build();
#pragma once

#include <flatbuffers/flatbuffers.h>
#include <flatbuffers/flexbuffers.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/tflite/schema.h"

namespace tflite::testing {

struct TensorSpec {
  std::vector<int> shape;
  int8_t type = schema::TensorType_FLOAT32;
  std::vector<uint8_t> data;  // empty: no constant data
  std::string name;
  bool is_variable = false;
  std::vector<float> scales;  // empty: no quantization table
  std::vector<int64_t> zero_points;
  int quantized_dimension = 0;

  TensorSpec& Type(int8_t value) { type = value; return *this; }
  TensorSpec& Data(std::vector<uint8_t> value) { data = std::move(value); return *this; }
  TensorSpec& Name(std::string value) { name = std::move(value); return *this; }
  TensorSpec& Variable(bool value = true) { is_variable = value; return *this; }
  TensorSpec& Scales(std::vector<float> value) { scales = std::move(value); return *this; }
  TensorSpec& ZeroPoints(std::vector<int64_t> value) { zero_points = std::move(value); return *this; }
  TensorSpec& QuantizedDimension(int value) { quantized_dimension = value; return *this; }
};

// A tensor of this shape (float, no data), to refine with the setters above.
inline TensorSpec Tensor(std::vector<int> shape) {
  TensorSpec spec;
  spec.shape = std::move(shape);
  return spec;
}

using OptionsWriter = std::function<flatbuffers::Offset<void>(flatbuffers::FlatBufferBuilder&)>;

struct OperatorSpec {
  int opcode_index = 0;
  std::vector<int> inputs;
  std::vector<int> outputs;
  uint8_t options_type = schema::BuiltinOptions_NONE;
  OptionsWriter options;                // writes the options table
  std::vector<uint8_t> custom_options;  // flexbuffers bytes

  OperatorSpec& Options(uint8_t type, OptionsWriter writer) {
    options_type = type;
    options = std::move(writer);
    return *this;
  }
  OperatorSpec& Custom(std::vector<uint8_t> bytes) {
    custom_options = std::move(bytes);
    return *this;
  }
};

inline OperatorSpec Op(int opcode_index, std::vector<int> inputs, std::vector<int> outputs) {
  OperatorSpec spec;
  spec.opcode_index = opcode_index;
  spec.inputs = std::move(inputs);
  spec.outputs = std::move(outputs);
  return spec;
}

class ModelBuilder {
 public:
  // A builtin code as files write it: the 8-bit field (127 for larger codes) and
  // the 32-bit field.
  int AddOperatorCode(int32_t builtin_code, int version = 1);
  int AddCustomCode(const std::string& name, int version = 1);
  int AddTensor(TensorSpec spec);
  void AddOperator(OperatorSpec op);
  void SetInputs(std::vector<int> inputs) { inputs_ = std::move(inputs); }
  void SetOutputs(std::vector<int> outputs) { outputs_ = std::move(outputs); }

  struct FileOptions {
    bool write_version = true;
    uint32_t version = 3;
    const char* identifier = "TFL3";
  };
  static FileOptions Version(uint32_t version) {
    FileOptions options;
    options.version = version;
    return options;
  }
  static FileOptions WithoutVersion() {
    FileOptions options;
    options.write_version = false;
    return options;
  }
  std::vector<uint8_t> Build() const { return Build(FileOptions{}); }
  std::vector<uint8_t> Build(const FileOptions& options) const;

 private:
  struct Code {
    int32_t builtin;
    std::string custom;
    int version;
  };
  std::vector<Code> codes_;
  std::vector<TensorSpec> tensors_;
  std::vector<OperatorSpec> operators_;
  std::vector<int> inputs_;
  std::vector<int> outputs_;
};

// AlignedBytes: a copy of model bytes at a 16-byte aligned address, as data
// files keep their embedded models.
class AlignedBytes {
 public:
  explicit AlignedBytes(const std::vector<uint8_t>& bytes);
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(blocks_.data()); }
  size_t size() const { return size_; }

 private:
  struct alignas(16) Block {
    uint8_t bytes[16];
  };
  std::vector<Block> blocks_;
  size_t size_;
};

// Little-endian bytes of typed values, for constant tensors.
std::vector<uint8_t> FloatBytes(const std::vector<float>& values);
std::vector<uint8_t> Int32Bytes(const std::vector<int32_t>& values);
std::vector<uint8_t> Int16Bytes(const std::vector<int16_t>& values);
std::vector<uint8_t> Int8Bytes(const std::vector<int8_t>& values);

// Option tables of the builtin operators (fused activation as the file's enum).
OptionsWriter FullyConnectedOptions(int8_t activation = 0, bool keep_num_dims = false,
                                    int8_t weights_format = 0);
OptionsWriter SvdfOptions(int32_t rank, int8_t activation = 0);
OptionsWriter ReshapeOptions(std::vector<int32_t> new_shape);
OptionsWriter ConcatenationOptions(int32_t axis, int8_t activation = 0);
OptionsWriter ActivationOptions(int8_t activation);  // AddOptions and MulOptions
OptionsWriter SoftmaxOptions(float beta);

// A flexbuffers map for custom options, filled by `fill`.
std::vector<uint8_t> FlexMap(const std::function<void(flexbuffers::Builder&)>& fill);

}  // namespace tflite::testing
