// platform/tflite/schema.h
//
// Read access to the tables of the model file format (FlatBuffers), written by
// hand from the format's field tables: one accessor struct per table, with the
// fields this interpreter reads and a Verify() that checks exactly those fields
// against the buffer. Nothing else in a model is ever followed, so verifying these
// is what makes reading safe.
//
// Verify first, then read unchecked: FlatBufferModel verifies the whole root before
// anyone calls an accessor.
#pragma once

#include <flatbuffers/flatbuffers.h>

#include <cstdint>

namespace tflite::schema {

// vtable slot of field id n.
constexpr flatbuffers::voffset_t Slot(int id) {
  return static_cast<flatbuffers::voffset_t>(4 + 2 * id);
}

template <typename T>
using Vector = flatbuffers::Vector<T>;
template <typename T>
using TableVector = flatbuffers::Vector<flatbuffers::Offset<T>>;

// Field ids.
namespace field {
enum Model : int { kVersion = 0, kOperatorCodes = 1, kSubgraphs = 2, kDescription = 3, kBuffers = 4 };
enum SubGraph : int { kTensors = 0, kInputs = 1, kOutputs = 2, kOperators = 3, kName = 4 };
enum Tensor : int {
  kShape = 0, kType = 1, kBuffer = 2, kTensorName = 3, kQuantization = 4, kIsVariable = 5,
  kSparsity = 6, kExternalBuffer = 10,
};
enum Buffer : int { kData = 0, kOffset = 1, kSize = 2 };
enum Operator : int {
  kOpcodeIndex = 0, kOpInputs = 1, kOpOutputs = 2, kBuiltinOptionsType = 3, kBuiltinOptions = 4,
  kCustomOptions = 5, kCustomOptionsFormat = 6, kLargeCustomOptionsOffset = 9,
  kBuiltinOptions2Type = 11,
};
enum OperatorCode : int { kDeprecatedBuiltinCode = 0, kCustomCode = 1, kCodeVersion = 2, kBuiltinCode = 3 };
enum Quantization : int { kMin = 0, kMax = 1, kScale = 2, kZeroPoint = 3, kDetailsType = 4, kQuantizedDimension = 6 };
}  // namespace field

// Tensor types of the file.
enum TensorType : int8_t {
  TensorType_FLOAT32 = 0, TensorType_FLOAT16 = 1, TensorType_INT32 = 2, TensorType_UINT8 = 3,
  TensorType_INT64 = 4, TensorType_STRING = 5, TensorType_BOOL = 6, TensorType_INT16 = 7,
  TensorType_INT8 = 9,
};

// Option table types of the builtin-options union.
enum BuiltinOptions : uint8_t {
  BuiltinOptions_NONE = 0,
  BuiltinOptions_SVDFOptions = 6,
  BuiltinOptions_FullyConnectedOptions = 8,
  BuiltinOptions_SoftmaxOptions = 9,
  BuiltinOptions_ConcatenationOptions = 10,
  BuiltinOptions_AddOptions = 11,
  BuiltinOptions_ReshapeOptions = 17,
  BuiltinOptions_MulOptions = 21,
};

struct Buffer : private flatbuffers::Table {
  const Vector<uint8_t>* data() const { return GetPointer<const Vector<uint8_t>*>(Slot(field::kData)); }
  uint64_t offset() const { return GetField<uint64_t>(Slot(field::kOffset), 0); }
  uint64_t size() const { return GetField<uint64_t>(Slot(field::kSize), 0); }
  bool Verify(flatbuffers::Verifier& v) const;
};

struct QuantizationParameters : private flatbuffers::Table {
  const Vector<float>* scale() const { return GetPointer<const Vector<float>*>(Slot(field::kScale)); }
  const Vector<int64_t>* zero_point() const {
    return GetPointer<const Vector<int64_t>*>(Slot(field::kZeroPoint));
  }
  uint8_t details_type() const { return GetField<uint8_t>(Slot(field::kDetailsType), 0); }
  int32_t quantized_dimension() const {
    return GetField<int32_t>(Slot(field::kQuantizedDimension), 0);
  }
  bool Verify(flatbuffers::Verifier& v) const;
};

struct Tensor : private flatbuffers::Table {
  const Vector<int32_t>* shape() const { return GetPointer<const Vector<int32_t>*>(Slot(field::kShape)); }
  int8_t type() const { return GetField<int8_t>(Slot(field::kType), 0); }
  uint32_t buffer() const { return GetField<uint32_t>(Slot(field::kBuffer), 0); }
  const flatbuffers::String* name() const {
    return GetPointer<const flatbuffers::String*>(Slot(field::kTensorName));
  }
  const QuantizationParameters* quantization() const {
    return GetPointer<const QuantizationParameters*>(Slot(field::kQuantization));
  }
  bool is_variable() const { return GetField<uint8_t>(Slot(field::kIsVariable), 0) != 0; }
  bool has_sparsity() const { return CheckField(Slot(field::kSparsity)); }
  uint32_t external_buffer() const { return GetField<uint32_t>(Slot(field::kExternalBuffer), 0); }
  bool Verify(flatbuffers::Verifier& v) const;
};

struct Operator : private flatbuffers::Table {
  uint32_t opcode_index() const { return GetField<uint32_t>(Slot(field::kOpcodeIndex), 0); }
  const Vector<int32_t>* inputs() const { return GetPointer<const Vector<int32_t>*>(Slot(field::kOpInputs)); }
  const Vector<int32_t>* outputs() const { return GetPointer<const Vector<int32_t>*>(Slot(field::kOpOutputs)); }
  uint8_t builtin_options_type() const { return GetField<uint8_t>(Slot(field::kBuiltinOptionsType), 0); }
  // The options table; read only through the typed accessors below.
  const flatbuffers::Table* builtin_options() const {
    return GetPointer<const flatbuffers::Table*>(Slot(field::kBuiltinOptions));
  }
  const Vector<uint8_t>* custom_options() const {
    return GetPointer<const Vector<uint8_t>*>(Slot(field::kCustomOptions));
  }
  int8_t custom_options_format() const { return GetField<int8_t>(Slot(field::kCustomOptionsFormat), 0); }
  uint64_t large_custom_options_offset() const {
    return GetField<uint64_t>(Slot(field::kLargeCustomOptionsOffset), 0);
  }
  uint8_t builtin_options_2_type() const { return GetField<uint8_t>(Slot(field::kBuiltinOptions2Type), 0); }
  bool Verify(flatbuffers::Verifier& v) const;
};

struct OperatorCode : private flatbuffers::Table {
  int8_t deprecated_builtin_code() const { return GetField<int8_t>(Slot(field::kDeprecatedBuiltinCode), 0); }
  const flatbuffers::String* custom_code() const {
    return GetPointer<const flatbuffers::String*>(Slot(field::kCustomCode));
  }
  int32_t version() const { return GetField<int32_t>(Slot(field::kCodeVersion), 1); }
  int32_t builtin_code() const { return GetField<int32_t>(Slot(field::kBuiltinCode), 0); }
  // The real code for files from before and after the 32-bit field existed.
  int32_t code() const {
    int32_t old_code = deprecated_builtin_code();
    int32_t new_code = builtin_code();
    return old_code > new_code ? old_code : new_code;
  }
  bool Verify(flatbuffers::Verifier& v) const;
};

struct SubGraph : private flatbuffers::Table {
  const TableVector<Tensor>* tensors() const { return GetPointer<const TableVector<Tensor>*>(Slot(field::kTensors)); }
  const Vector<int32_t>* inputs() const { return GetPointer<const Vector<int32_t>*>(Slot(field::kInputs)); }
  const Vector<int32_t>* outputs() const { return GetPointer<const Vector<int32_t>*>(Slot(field::kOutputs)); }
  const TableVector<Operator>* operators() const {
    return GetPointer<const TableVector<Operator>*>(Slot(field::kOperators));
  }
  bool Verify(flatbuffers::Verifier& v) const;
};

struct Model : private flatbuffers::Table {
  // Whether the version field is present (the vtable reaches past its header).
  bool has_version() const { return CheckField(Slot(field::kVersion)); }
  uint32_t version() const { return GetField<uint32_t>(Slot(field::kVersion), 0); }
  const TableVector<OperatorCode>* operator_codes() const {
    return GetPointer<const TableVector<OperatorCode>*>(Slot(field::kOperatorCodes));
  }
  const TableVector<SubGraph>* subgraphs() const {
    return GetPointer<const TableVector<SubGraph>*>(Slot(field::kSubgraphs));
  }
  const TableVector<Buffer>* buffers() const { return GetPointer<const TableVector<Buffer>*>(Slot(field::kBuffers)); }
  bool Verify(flatbuffers::Verifier& v) const;
};

// Option tables: each is read through a typed view once its union type is known
// and the table has been verified as that type.
struct FullyConnectedOptions : private flatbuffers::Table {
  int8_t fused_activation_function() const { return GetField<int8_t>(Slot(0), 0); }
  int8_t weights_format() const { return GetField<int8_t>(Slot(1), 0); }
  bool keep_num_dims() const { return GetField<uint8_t>(Slot(2), 0) != 0; }
  bool asymmetric_quantize_inputs() const { return GetField<uint8_t>(Slot(3), 0) != 0; }
  bool Verify(flatbuffers::Verifier& v) const;
};

struct SVDFOptions : private flatbuffers::Table {
  int32_t rank() const { return GetField<int32_t>(Slot(0), 0); }
  int8_t fused_activation_function() const { return GetField<int8_t>(Slot(1), 0); }
  bool asymmetric_quantize_inputs() const { return GetField<uint8_t>(Slot(2), 0) != 0; }
  bool Verify(flatbuffers::Verifier& v) const;
};

struct ReshapeOptions : private flatbuffers::Table {
  const Vector<int32_t>* new_shape() const { return GetPointer<const Vector<int32_t>*>(Slot(0)); }
  bool Verify(flatbuffers::Verifier& v) const;
};

struct ConcatenationOptions : private flatbuffers::Table {
  int32_t axis() const { return GetField<int32_t>(Slot(0), 0); }
  int8_t fused_activation_function() const { return GetField<int8_t>(Slot(1), 0); }
  bool Verify(flatbuffers::Verifier& v) const;
};

// AddOptions and MulOptions: fused activation first (AddOptions also has
// pot_scale_int16, default true).
struct ActivationOptions : private flatbuffers::Table {
  int8_t fused_activation_function() const { return GetField<int8_t>(Slot(0), 0); }
  bool pot_scale_int16() const { return GetField<uint8_t>(Slot(1), 1) != 0; }
  bool Verify(flatbuffers::Verifier& v) const;
};

struct SoftmaxOptions : private flatbuffers::Table {
  float beta() const { return GetField<float>(Slot(0), 0.0f); }
  bool Verify(flatbuffers::Verifier& v) const;
};

// Verifies the options table of an operator as the type its union says, for the
// option types this interpreter reads; other types are never followed.
bool VerifyBuiltinOptions(flatbuffers::Verifier& v, const flatbuffers::Table* options,
                          uint8_t type);

template <typename Options>
const Options* OptionsAs(const flatbuffers::Table* options) {
  return reinterpret_cast<const Options*>(options);
}

}  // namespace tflite::schema
