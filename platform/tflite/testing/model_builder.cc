/*
 * Collects tensor, operator and operator code descriptions, then serializes them into one
 * FlatBuffers model with a single subgraph. The Add calls return list positions, and those
 * positions are the indices that operators and the graph's input and output lists use in the file.
 * Build works from the leaves up, because FlatBuffers does not allow a vector, string or table to
 * be started while another table is open. Option writers are closures that run only during Build,
 * against its builder.
 */
#include "platform/tflite/testing/model_builder.h"

#include <cstring>

namespace tflite::testing {
namespace {

using flatbuffers::FlatBufferBuilder;
using flatbuffers::Offset;
using schema::Slot;

// Copies the values in the host's byte order. The empty case skips memcpy because data() may then
// be null.
template <typename T>
std::vector<uint8_t> BytesOf(const std::vector<T>& values) {
  std::vector<uint8_t> bytes(values.size() * sizeof(T));
  if (!bytes.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

}  // namespace

// The extra block means that even empty input has storage to point at; 32 bytes take 3 blocks.
// size_ keeps the exact byte count, without the padding.
AlignedBytes::AlignedBytes(const std::vector<uint8_t>& bytes)
    : blocks_(bytes.size() / 16 + 1), size_(bytes.size()) {
  if (!bytes.empty()) std::memcpy(blocks_.data(), bytes.data(), bytes.size());
}

std::vector<uint8_t> FloatBytes(const std::vector<float>& values) { return BytesOf(values); }
std::vector<uint8_t> Int32Bytes(const std::vector<int32_t>& values) { return BytesOf(values); }
std::vector<uint8_t> Int16Bytes(const std::vector<int16_t>& values) { return BytesOf(values); }
std::vector<uint8_t> Int8Bytes(const std::vector<int8_t>& values) { return BytesOf(values); }

// Entries are appended without merging duplicates, so adding the same code twice gives two
// indices.
int ModelBuilder::AddOperatorCode(int32_t builtin_code, int version) {
  codes_.push_back({builtin_code, "", version});
  return static_cast<int>(codes_.size() - 1);
}

// Every custom entry carries the same builtin number, so the name is what tells them apart.
int ModelBuilder::AddCustomCode(const std::string& name, int version) {
  codes_.push_back({32, name, version});
  return static_cast<int>(codes_.size() - 1);
}

int ModelBuilder::AddTensor(TensorSpec spec) {
  tensors_.push_back(std::move(spec));
  return static_cast<int>(tensors_.size() - 1);
}

void ModelBuilder::AddOperator(OperatorSpec op) { operators_.push_back(std::move(op)); }

std::vector<uint8_t> ModelBuilder::Build(const FileOptions& file) const {
  FlatBufferBuilder fbb;

  // Buffers: entry 0 is the empty sentinel, then one per constant tensor.
  std::vector<Offset<void>> buffers;
  // Stays 0 for tensors without data, which makes them refer to the empty sentinel buffer.
  std::vector<uint32_t> buffer_of(tensors_.size(), 0);
  auto add_buffer = [&](const std::vector<uint8_t>* data) {
    Offset<flatbuffers::Vector<uint8_t>> vector;
    if (data != nullptr) {
      // The padding is computed for a vector of exactly this length, so this call must come
      // directly before CreateVector. It puts the first data byte, not the length prefix, on a
      // 16-byte boundary.
      fbb.ForceVectorAlignment(data->size(), 1, 16);
      vector = fbb.CreateVector(*data);
    }
    auto start = fbb.StartTable();
    if (data != nullptr) fbb.AddOffset(Slot(schema::field::kData), vector);
    buffers.push_back(Offset<void>(fbb.EndTable(start)));
  };
  // Must be the first buffer added, since index 0 has to mean no data.
  add_buffer(nullptr);
  for (size_t i = 0; i < tensors_.size(); ++i) {
    if (tensors_[i].data.empty()) continue;
    // The size before the append is the new buffer's index. If only tensors 1 and 3 hold data,
    // they get buffers 1 and 2.
    buffer_of[i] = static_cast<uint32_t>(buffers.size());
    add_buffer(&tensors_[i].data);
  }

  std::vector<Offset<void>> tensors;
  for (size_t i = 0; i < tensors_.size(); ++i) {
    const TensorSpec& t = tensors_[i];
    auto shape = fbb.CreateVector(t.shape);
    auto name = fbb.CreateString(t.name);
    Offset<void> quantization;
    // Either list alone is enough to produce the table; the other is then written as an empty
    // vector.
    if (!t.scales.empty() || !t.zero_points.empty()) {
      auto scales = fbb.CreateVector(t.scales);
      auto zero_points = fbb.CreateVector(t.zero_points);
      auto start = fbb.StartTable();
      fbb.AddOffset(Slot(schema::field::kScale), scales);
      fbb.AddOffset(Slot(schema::field::kZeroPoint), zero_points);
      fbb.AddElement<int32_t>(Slot(schema::field::kQuantizedDimension), t.quantized_dimension, 0);
      quantization = Offset<void>(fbb.EndTable(start));
    }
    auto start = fbb.StartTable();
    fbb.AddOffset(Slot(schema::field::kShape), shape);
    // AddElement leaves out a value equal to the default given as its last argument, and a reader
    // supplies that default. The defaults here must therefore agree with the reader's.
    fbb.AddElement<int8_t>(Slot(schema::field::kType), t.type, 0);
    fbb.AddElement<uint32_t>(Slot(schema::field::kBuffer), buffer_of[i], 0);
    fbb.AddOffset(Slot(schema::field::kTensorName), name);
    if (!quantization.IsNull()) fbb.AddOffset(Slot(schema::field::kQuantization), quantization);
    fbb.AddElement<uint8_t>(Slot(schema::field::kIsVariable), t.is_variable ? 1 : 0, 0);
    tensors.push_back(Offset<void>(fbb.EndTable(start)));
  }

  std::vector<Offset<void>> operators;
  for (const OperatorSpec& op : operators_) {
    auto inputs = fbb.CreateVector(op.inputs);
    auto outputs = fbb.CreateVector(op.outputs);
    Offset<void> options;
    // The writer builds its own table in the same builder, so it has to finish before the operator
    // table starts.
    if (op.options) options = op.options(fbb);
    Offset<flatbuffers::Vector<uint8_t>> custom;
    if (!op.custom_options.empty()) custom = fbb.CreateVector(op.custom_options);
    auto start = fbb.StartTable();
    // The index is written unchecked; a negative one becomes a large unsigned value.
    fbb.AddElement<uint32_t>(Slot(schema::field::kOpcodeIndex),
                             static_cast<uint32_t>(op.opcode_index), 0);
    fbb.AddOffset(Slot(schema::field::kOpInputs), inputs);
    fbb.AddOffset(Slot(schema::field::kOpOutputs), outputs);
    fbb.AddElement<uint8_t>(Slot(schema::field::kBuiltinOptionsType), op.options_type, 0);
    if (!options.IsNull()) fbb.AddOffset(Slot(schema::field::kBuiltinOptions), options);
    if (!custom.IsNull()) fbb.AddOffset(Slot(schema::field::kCustomOptions), custom);
    operators.push_back(Offset<void>(fbb.EndTable(start)));
  }

  auto tensor_vector = fbb.CreateVector(tensors);
  auto input_vector = fbb.CreateVector(inputs_);
  auto output_vector = fbb.CreateVector(outputs_);
  auto operator_vector = fbb.CreateVector(operators);
  auto graph_name = fbb.CreateString("main");
  auto graph_start = fbb.StartTable();
  fbb.AddOffset(Slot(schema::field::kTensors), tensor_vector);
  fbb.AddOffset(Slot(schema::field::kInputs), input_vector);
  fbb.AddOffset(Slot(schema::field::kOutputs), output_vector);
  fbb.AddOffset(Slot(schema::field::kOperators), operator_vector);
  fbb.AddOffset(Slot(schema::field::kName), graph_name);
  std::vector<Offset<void>> graphs = {Offset<void>(fbb.EndTable(graph_start))};

  std::vector<Offset<void>> codes;
  for (const Code& code : codes_) {
    Offset<flatbuffers::String> custom;
    if (!code.custom.empty()) custom = fbb.CreateString(code.custom);
    auto start = fbb.StartTable();
    // A code of 150 is stored as 127 in this field and as 150 in the 32-bit field; a code of 40 is
    // stored as 40 in both.
    fbb.AddElement<int8_t>(Slot(schema::field::kDeprecatedBuiltinCode),
                           static_cast<int8_t>(code.builtin < 127 ? code.builtin : 127), 0);
    if (!custom.IsNull()) fbb.AddOffset(Slot(schema::field::kCustomCode), custom);
    fbb.AddElement<int32_t>(Slot(schema::field::kCodeVersion), code.version, 1);
    fbb.AddElement<int32_t>(Slot(schema::field::kBuiltinCode), code.builtin, 0);
    codes.push_back(Offset<void>(fbb.EndTable(start)));
  }

  auto code_vector = fbb.CreateVector(codes);
  auto graph_vector = fbb.CreateVector(graphs);
  auto buffer_vector = fbb.CreateVector(buffers);
  auto description = fbb.CreateString("built by the test model writer");
  auto root = fbb.StartTable();
  if (file.write_version) {
    // Without forced defaults a version of 0 would be dropped, and the file would look the same as
    // one written without a version.
    fbb.ForceDefaults(true);
    fbb.AddElement<uint32_t>(Slot(schema::field::kVersion), file.version, 0);
    fbb.ForceDefaults(false);
  }
  fbb.AddOffset(Slot(schema::field::kOperatorCodes), code_vector);
  fbb.AddOffset(Slot(schema::field::kSubgraphs), graph_vector);
  fbb.AddOffset(Slot(schema::field::kDescription), description);
  fbb.AddOffset(Slot(schema::field::kBuffers), buffer_vector);
  // FlatBuffers file identifiers are exactly four characters long.
  fbb.Finish(Offset<void>(fbb.EndTable(root)), file.identifier);
  // The builder owns its buffer and is destroyed on return, so the bytes are copied out.
  return std::vector<uint8_t>(fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize());
}

namespace {

// Writes one option table whose fields are all 1-, 4-byte scalars or vectors.
template <typename Fill>
OptionsWriter Table(Fill fill) {
  // Captures fill by value because the closure runs later, in Build, after the arguments of the
  // function that made it are gone.
  return [fill](FlatBufferBuilder& fbb) {
    return fill(fbb);
  };
}

}  // namespace

OptionsWriter FullyConnectedOptions(int8_t activation, bool keep_num_dims, int8_t weights_format) {
  return Table([=](FlatBufferBuilder& fbb) {
    auto start = fbb.StartTable();
    fbb.AddElement<int8_t>(Slot(0), activation, 0);
    // Slot numbers follow the table's field order, which differs from the parameter order: the
    // weights format comes before keep_num_dims.
    fbb.AddElement<int8_t>(Slot(1), weights_format, 0);
    fbb.AddElement<uint8_t>(Slot(2), keep_num_dims ? 1 : 0, 0);
    return Offset<void>(fbb.EndTable(start));
  });
}

OptionsWriter SvdfOptions(int32_t rank, int8_t activation) {
  return Table([=](FlatBufferBuilder& fbb) {
    auto start = fbb.StartTable();
    fbb.AddElement<int32_t>(Slot(0), rank, 0);
    fbb.AddElement<int8_t>(Slot(1), activation, 0);
    return Offset<void>(fbb.EndTable(start));
  });
}

OptionsWriter ReshapeOptions(std::vector<int32_t> new_shape) {
  return Table([=](FlatBufferBuilder& fbb) {
    // The vector has to be complete before the table starts. The lambda holds its own copy of
    // new_shape.
    auto shape = fbb.CreateVector(new_shape);
    auto start = fbb.StartTable();
    fbb.AddOffset(Slot(0), shape);
    return Offset<void>(fbb.EndTable(start));
  });
}

OptionsWriter ConcatenationOptions(int32_t axis, int8_t activation) {
  return Table([=](FlatBufferBuilder& fbb) {
    auto start = fbb.StartTable();
    fbb.AddElement<int32_t>(Slot(0), axis, 0);
    fbb.AddElement<int8_t>(Slot(1), activation, 0);
    return Offset<void>(fbb.EndTable(start));
  });
}

// One writer can serve both add and mul because each keeps its activation in slot 0.
OptionsWriter ActivationOptions(int8_t activation) {
  return Table([=](FlatBufferBuilder& fbb) {
    auto start = fbb.StartTable();
    fbb.AddElement<int8_t>(Slot(0), activation, 0);
    return Offset<void>(fbb.EndTable(start));
  });
}

OptionsWriter SoftmaxOptions(float beta) {
  return Table([=](FlatBufferBuilder& fbb) {
    auto start = fbb.StartTable();
    // A beta of 0 equals the default and is left out of the file.
    fbb.AddElement<float>(Slot(0), beta, 0.0f);
    return Offset<void>(fbb.EndTable(start));
  });
}

// StartMap returns the builder's stack position, and EndMap gathers everything pushed since then
// into the map. fill must therefore add only keyed values and close any nested map or vector it
// opens. Finish needs exactly one root value, which here is the map.
std::vector<uint8_t> FlexMap(const std::function<void(flexbuffers::Builder&)>& fill) {
  flexbuffers::Builder builder;
  size_t start = builder.StartMap();
  fill(builder);
  builder.EndMap(start);
  builder.Finish();
  return builder.GetBuffer();
}

}  // namespace tflite::testing
