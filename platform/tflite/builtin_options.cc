/*
 * Turns an operator's option table from the model into the plain C record its kernel reads. For
 * each operator with options, ParseBuiltinOptions checks the table's type, allocates a zeroed
 * record, and copies the fields over, translating the fused activation last. The record is handed
 * over through ParsedOptions together with the function that frees it. A missing table is not an
 * error: the record then keeps its defaults.
 */
#include "platform/tflite/builtin_options.h"

#include <cstdlib>
#include <new>

#include "platform/tflite/builtin_op.h"

namespace tflite::internal {
namespace {

using schema::BuiltinOptions;

// Maps the stored number case by case instead of casting it, so a value outside 0 to 4, such as 5
// or -1, is reported and leaves *activation unchanged.
bool ParseActivation(int8_t value, TfLiteFusedActivation* activation, std::string* error) {
  switch (value) {
    case 0: *activation = kTfLiteActNone; return true;
    case 1: *activation = kTfLiteActRelu; return true;
    case 2: *activation = kTfLiteActReluN1To1; return true;
    case 3: *activation = kTfLiteActRelu6; return true;
    case 4: *activation = kTfLiteActTanh; return true;
    default:
      *error = "unsupported fused activation " + std::to_string(value);
      return false;
  }
}

// Returns false so that a caller can set the message and fail in one statement.
bool OutOfMemory(std::string* error) {
  *error = "no memory for its options";
  return false;
}

// Zeroed memory gives every field its default: false, 0 or kTfLiteActNone. No constructor runs, so
// Params must be a plain C struct. The block belongs to `parsed` from here on, even if parsing
// fails later, so the holder of `parsed` must release it on both outcomes.
template <typename Params>
Params* Allocate(ParsedOptions* parsed) {
  auto* params = static_cast<Params*>(std::calloc(1, sizeof(Params)));
  parsed->data = params;
  parsed->free = std::free;
  return params;
}

// The options table when the union holds `expected`; none when it holds nothing.
// False for any other table type.
template <typename Options>
bool OptionsOf(const schema::Operator& op, BuiltinOptions expected, const Options** options,
               std::string* error) {
  *options = nullptr;
  uint8_t type = op.builtin_options_type();
  // Succeeds with *options still null; callers must test for that before reading a field.
  if (type == schema::BuiltinOptions_NONE || op.builtin_options() == nullptr) return true;
  // The type tag is the only thing that says which table this is, so it is compared before the
  // table is read as Options.
  if (type != expected) {
    *error = "options of type " + std::to_string(type) + " where type " +
             std::to_string(static_cast<int>(expected)) + " belongs";
    return false;
  }
  *options = schema::OptionsAs<Options>(op.builtin_options());
  return true;
}

}  // namespace

bool ParseBuiltinOptions(int32_t code, const schema::Operator& op, ParsedOptions* parsed,
                         std::string* error) {
  switch (code) {
    case BuiltinOperator_FULLY_CONNECTED: {
      const schema::FullyConnectedOptions* options = nullptr;
      if (!OptionsOf(op, schema::BuiltinOptions_FullyConnectedOptions, &options, error)) return false;
      auto* params = Allocate<TfLiteFullyConnectedParams>(parsed);
      if (params == nullptr) return OutOfMemory(error);
      // Without a table the zeroed record stands: no activation, and both flags false.
      if (options == nullptr) return true;
      // Only format 0 is accepted; any other is refused here, before a kernel could misread the
      // weights.
      if (options->weights_format() != 0) {
        *error = "weights format " + std::to_string(options->weights_format()) + " is not supported";
        return false;
      }
      params->keep_num_dims = options->keep_num_dims();
      params->asymmetric_quantize_inputs = options->asymmetric_quantize_inputs();
      return ParseActivation(options->fused_activation_function(), &params->activation, error);
    }
    case BuiltinOperator_SVDF: {
      const schema::SVDFOptions* options = nullptr;
      if (!OptionsOf(op, schema::BuiltinOptions_SVDFOptions, &options, error)) return false;
      auto* params = Allocate<TfLiteSVDFParams>(parsed);
      if (params == nullptr) return OutOfMemory(error);
      if (options == nullptr) return true;
      params->rank = options->rank();
      params->asymmetric_quantize_inputs = options->asymmetric_quantize_inputs();
      return ParseActivation(options->fused_activation_function(), &params->activation, error);
    }
    case BuiltinOperator_RESHAPE: {
      const schema::ReshapeOptions* options = nullptr;
      if (!OptionsOf(op, schema::BuiltinOptions_ReshapeOptions, &options, error)) return false;
      auto* params = Allocate<TfLiteReshapeParams>(parsed);
      if (params == nullptr) return OutOfMemory(error);
      // Set before the early return, because the zero left by calloc would mean a shape with no
      // dimensions, not a missing one.
      params->num_dimensions = -1;
      if (options == nullptr || options->new_shape() == nullptr) return true;
      const auto* shape = options->new_shape();
      // The record holds a fixed array of 8 ints, so this check must precede the copy loop: a
      // ninth dimension would be written past its end.
      if (shape->size() > TFLITE_RESHAPE_PARAMS_MAX_DIMENSION_COUNT) {
        *error = "a new shape of " + std::to_string(shape->size()) + " dimensions";
        return false;
      }
      // An empty vector gives 0 here, which stays distinct from the -1 of an absent one.
      params->num_dimensions = static_cast<int>(shape->size());
      for (flatbuffers::uoffset_t i = 0; i < shape->size(); ++i) params->shape[i] = shape->Get(i);
      return true;
    }
    case BuiltinOperator_CONCATENATION: {
      const schema::ConcatenationOptions* options = nullptr;
      if (!OptionsOf(op, schema::BuiltinOptions_ConcatenationOptions, &options, error)) return false;
      auto* params = Allocate<TfLiteConcatenationParams>(parsed);
      if (params == nullptr) return OutOfMemory(error);
      if (options == nullptr) return true;
      params->axis = options->axis();
      return ParseActivation(options->fused_activation_function(), &params->activation, error);
    }
    case BuiltinOperator_ADD:
    case BuiltinOperator_MUL: {
      const schema::ActivationOptions* options = nullptr;
      // ADD and MUL are parsed alike but carry different type tags, so the expected tag follows
      // the code; an ADD operator with MUL options is refused.
      BuiltinOptions type = code == BuiltinOperator_ADD ? schema::BuiltinOptions_AddOptions
                                                        : schema::BuiltinOptions_MulOptions;
      if (!OptionsOf(op, type, &options, error)) return false;
      // Both records begin with the activation, so a reader of TfLiteMulParams finds it at the
      // same place.
      auto* params = Allocate<TfLiteAddParams>(parsed);  // TfLiteMulParams is its prefix
      if (params == nullptr) return OutOfMemory(error);
      // This default is true, so calloc's zero does not serve; a table, when present, replaces it
      // below.
      params->pot_scale_int16 = true;
      if (options == nullptr) return true;
      params->pot_scale_int16 = options->pot_scale_int16();
      return ParseActivation(options->fused_activation_function(), &params->activation, error);
    }
    case BuiltinOperator_SOFTMAX: {
      const schema::SoftmaxOptions* options = nullptr;
      if (!OptionsOf(op, schema::BuiltinOptions_SoftmaxOptions, &options, error)) return false;
      auto* params = Allocate<TfLiteSoftmaxParams>(parsed);
      if (params == nullptr) return OutOfMemory(error);
      // A missing table gives a beta of 0, the same as the zeroed record.
      params->beta = options == nullptr ? 0.0f : options->beta();
      return true;
    }
    default:
      // Leaves `parsed` untouched. Success here does not mean that the operator has a kernel;
      // BuiltinKernel decides that.
      return true;
  }
}

}  // namespace tflite::internal
