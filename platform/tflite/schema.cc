/*
 * Checks a model buffer table by table, from Model down through subgraphs to tensors, operators
 * and their options. Each Verify is one && chain whose order matters: a field's offset is proved
 * to lie in the buffer before an accessor follows it. Absent fields pass, and their accessors then
 * return null or a default. This proves where bytes lie, not what they mean: index values, for
 * example, are not compared with the vectors they select from.
 */
#include "platform/tflite/schema.h"

namespace tflite::schema {

using flatbuffers::Verifier;

bool Buffer::Verify(Verifier& v) const {
  return VerifyTableStart(v) && VerifyOffset(v, Slot(field::kData)) && v.VerifyVector(data()) &&
         VerifyField<uint64_t>(v, Slot(field::kOffset), 8) &&
         VerifyField<uint64_t>(v, Slot(field::kSize), 8) && v.EndTable();
}

bool QuantizationParameters::Verify(Verifier& v) const {
  return VerifyTableStart(v) && VerifyOffset(v, Slot(field::kScale)) &&
         v.VerifyVector(scale()) && VerifyOffset(v, Slot(field::kZeroPoint)) &&
         v.VerifyVector(zero_point()) && VerifyField<uint8_t>(v, Slot(field::kDetailsType), 1) &&
         VerifyField<int32_t>(v, Slot(field::kQuantizedDimension), 4) && v.EndTable();
}

// The null test precedes the nested call because quantization is optional and Verify reads through
// its object. Sparsity needs no check here since has_sparsity only looks in the vtable, which
// VerifyTableStart covers.
bool Tensor::Verify(Verifier& v) const {
  return VerifyTableStart(v) && VerifyOffset(v, Slot(field::kShape)) && v.VerifyVector(shape()) &&
         VerifyField<int8_t>(v, Slot(field::kType), 1) &&
         VerifyField<uint32_t>(v, Slot(field::kBuffer), 4) &&
         VerifyOffset(v, Slot(field::kTensorName)) && v.VerifyString(name()) &&
         VerifyOffset(v, Slot(field::kQuantization)) &&
         (quantization() == nullptr || quantization()->Verify(v)) &&
         VerifyField<uint8_t>(v, Slot(field::kIsVariable), 1) &&
         VerifyField<uint32_t>(v, Slot(field::kExternalBuffer), 4) && v.EndTable();
}

// The type byte is checked ahead of VerifyBuiltinOptions because its value picks the layout the
// options table is verified as.
bool Operator::Verify(Verifier& v) const {
  return VerifyTableStart(v) && VerifyField<uint32_t>(v, Slot(field::kOpcodeIndex), 4) &&
         VerifyOffset(v, Slot(field::kOpInputs)) && v.VerifyVector(inputs()) &&
         VerifyOffset(v, Slot(field::kOpOutputs)) && v.VerifyVector(outputs()) &&
         VerifyField<uint8_t>(v, Slot(field::kBuiltinOptionsType), 1) &&
         VerifyOffset(v, Slot(field::kBuiltinOptions)) &&
         VerifyBuiltinOptions(v, builtin_options(), builtin_options_type()) &&
         VerifyOffset(v, Slot(field::kCustomOptions)) && v.VerifyVector(custom_options()) &&
         VerifyField<int8_t>(v, Slot(field::kCustomOptionsFormat), 1) &&
         VerifyField<uint64_t>(v, Slot(field::kLargeCustomOptionsOffset), 8) &&
         VerifyField<uint8_t>(v, Slot(field::kBuiltinOptions2Type), 1) && v.EndTable();
}

// Both code fields are checked because code() reads both and returns the larger: 8 and 0 give 8,
// while 127 and 150 give 150.
bool OperatorCode::Verify(Verifier& v) const {
  return VerifyTableStart(v) && VerifyField<int8_t>(v, Slot(field::kDeprecatedBuiltinCode), 1) &&
         VerifyOffset(v, Slot(field::kCustomCode)) && v.VerifyString(custom_code()) &&
         VerifyField<int32_t>(v, Slot(field::kCodeVersion), 4) &&
         VerifyField<int32_t>(v, Slot(field::kBuiltinCode), 4) && v.EndTable();
}

// VerifyVector must come before VerifyVectorOfTables: the first bounds the array of offsets, the
// second walks that array and calls Verify on each element.
bool SubGraph::Verify(Verifier& v) const {
  return VerifyTableStart(v) && VerifyOffset(v, Slot(field::kTensors)) &&
         v.VerifyVector(tensors()) && v.VerifyVectorOfTables(tensors()) &&
         VerifyOffset(v, Slot(field::kInputs)) && v.VerifyVector(inputs()) &&
         VerifyOffset(v, Slot(field::kOutputs)) && v.VerifyVector(outputs()) &&
         VerifyOffset(v, Slot(field::kOperators)) && v.VerifyVector(operators()) &&
         v.VerifyVectorOfTables(operators()) && v.EndTable();
}

// VerifyBuffer enters here. Nesting counts toward the verifier's depth limit: an operator's
// options are level 4, below Model, SubGraph and Operator, and EndTable gives a level back.
bool Model::Verify(Verifier& v) const {
  return VerifyTableStart(v) && VerifyField<uint32_t>(v, Slot(field::kVersion), 4) &&
         VerifyOffset(v, Slot(field::kOperatorCodes)) && v.VerifyVector(operator_codes()) &&
         v.VerifyVectorOfTables(operator_codes()) && VerifyOffset(v, Slot(field::kSubgraphs)) &&
         v.VerifyVector(subgraphs()) && v.VerifyVectorOfTables(subgraphs()) &&
         VerifyOffset(v, Slot(field::kBuffers)) && v.VerifyVector(buffers()) &&
         v.VerifyVectorOfTables(buffers()) && v.EndTable();
}

// Slots 0 to 3 are vtable offsets 4, 6, 8 and 10; ids and widths must match this struct's
// accessors.
bool FullyConnectedOptions::Verify(Verifier& v) const {
  return VerifyTableStart(v) && VerifyField<int8_t>(v, Slot(0), 1) &&
         VerifyField<int8_t>(v, Slot(1), 1) && VerifyField<uint8_t>(v, Slot(2), 1) &&
         VerifyField<uint8_t>(v, Slot(3), 1) && v.EndTable();
}

bool SVDFOptions::Verify(Verifier& v) const {
  return VerifyTableStart(v) && VerifyField<int32_t>(v, Slot(0), 4) &&
         VerifyField<int8_t>(v, Slot(1), 1) && VerifyField<uint8_t>(v, Slot(2), 1) &&
         v.EndTable();
}

bool ReshapeOptions::Verify(Verifier& v) const {
  return VerifyTableStart(v) && VerifyOffset(v, Slot(0)) && v.VerifyVector(new_shape()) &&
         v.EndTable();
}

bool ConcatenationOptions::Verify(Verifier& v) const {
  return VerifyTableStart(v) && VerifyField<int32_t>(v, Slot(0), 4) &&
         VerifyField<int8_t>(v, Slot(1), 1) && v.EndTable();
}

bool ActivationOptions::Verify(Verifier& v) const {
  return VerifyTableStart(v) && VerifyField<int8_t>(v, Slot(0), 1) &&
         VerifyField<uint8_t>(v, Slot(1), 1) && v.EndTable();
}

bool SoftmaxOptions::Verify(Verifier& v) const {
  return VerifyTableStart(v) && VerifyField<float>(v, Slot(0), 4) && v.EndTable();
}

// Dispatches on the type stored beside the table, not on the operator's code. OptionsAs is an
// unchecked cast, so a reader must pick the struct by this same type.
bool VerifyBuiltinOptions(Verifier& v, const flatbuffers::Table* options, uint8_t type) {
  if (options == nullptr) return true;
  switch (type) {
    case BuiltinOptions_FullyConnectedOptions:
      return OptionsAs<FullyConnectedOptions>(options)->Verify(v);
    case BuiltinOptions_SVDFOptions:
      return OptionsAs<SVDFOptions>(options)->Verify(v);
    case BuiltinOptions_ReshapeOptions:
      return OptionsAs<ReshapeOptions>(options)->Verify(v);
    case BuiltinOptions_ConcatenationOptions:
      return OptionsAs<ConcatenationOptions>(options)->Verify(v);
    case BuiltinOptions_AddOptions:
    case BuiltinOptions_MulOptions:
      return OptionsAs<ActivationOptions>(options)->Verify(v);
    case BuiltinOptions_SoftmaxOptions:
      return OptionsAs<SoftmaxOptions>(options)->Verify(v);
    // A new option type needs its own case before anyone reads it, as unlisted types pass without
    // being followed.
    default:
      return true;  // never read
  }
}

}  // namespace tflite::schema
