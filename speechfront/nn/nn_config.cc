/*
 * Describes the network and input-stacker configuration structs as compile-time tables, with no
 * code that runs. Each row ties a field number to a struct member, its type, and whether it is
 * required or has a default; a spec then joins a struct's rows with its name. Rows for nested
 * structs refer to the inner spec, so the definitions run from the innermost struct outwards and
 * must keep that order.
 */
#include "speechfront/nn/nn_config.h"

#include <cstddef>

namespace speech_fendle {
namespace {

// Every row has a default of 0, so none of these fields has to be present.
constexpr FieldSpec kTwoDPatchFields[] = {
    SF_FIELD(TwoDPatchConfig, 1, patch_rows, kInt8, Default(0)),
    SF_FIELD(TwoDPatchConfig, 2, patch_cols, kInt8, Default(0)),
    SF_FIELD(TwoDPatchConfig, 3, stride_rows, kInt8, Default(0)),
    SF_FIELD(TwoDPatchConfig, 4, stride_cols, kInt8, Default(0)),
    SF_FIELD(TwoDPatchConfig, 5, patch_node_depth, kInt16, Default(0)),
    SF_FIELD(TwoDPatchConfig, 6, input_rows, kInt16, Default(0)),
    SF_FIELD(TwoDPatchConfig, 7, padding_type, kEnum8, Default(0)),
};

}  // namespace

constexpr StructSpec kTwoDPatchConfigSpec =
    SF_STRUCT(TwoDPatchConfig, "TwoDPatchConfig", kTwoDPatchFields);

namespace {

// The array rows name other fields by number: weights takes its length from 254 and its element
// width from 7, biases from 253 and 8. Renumbering one of those fields means changing the array
// row that points to it.
constexpr FieldSpec kLayerFields[] = {
    SF_FIELD(LayerConfig, 254, weights_size, kInt32, kRequired),
    SF_FIELD(LayerConfig, 253, biases_size, kInt32, kRequired),
    SF_FIELD(LayerConfig, 7, bytes_per_weight, kInt8, kRequired),
    SF_FIELD(LayerConfig, 8, bytes_per_bias, kInt8, kRequired),
    SF_ARRAY(LayerConfig, 1, weights, 254, 7, 1, 16, true, kRequired),
    SF_ARRAY(LayerConfig, 2, biases, 253, 8, 1, 16, true, kRequired),
    SF_FIELD(LayerConfig, 3, output_scale, kInt32, kRequired),
    SF_FIELD(LayerConfig, 4, input_dimension, kInt32, kRequired),
    SF_FIELD(LayerConfig, 5, output_dimension, kInt32, kRequired),
    SF_FIELD(LayerConfig, 6, weights_stride, kInt32, kRequired),
    SF_FIELD(LayerConfig, 9, activation_type, kEnum8, Default(0)),
    SF_FIELD(LayerConfig, 10, patch_dimension_DEPRECATED, kInt8, Default(0)),
    SF_FIELD(LayerConfig, 11, patch_size_NOT_USED, kInt16, Default(0)),
    SF_FIELD(LayerConfig, 12, num_patches_NOT_USED, kInt16, Default(0)),
    SF_FIELD(LayerConfig, 13, patch_node_depth_NOT_USED, kInt16, Default(0)),
    SF_FIELD(LayerConfig, 14, filter_type, kEnum8, Default(0)),
    SF_INLINE(LayerConfig, 15, patch_info, kTwoDPatchConfigSpec, kNoDefault),
    SF_FIELD(LayerConfig, 16, delay_before_output, kInt16, Default(0)),
    SF_FIELD(LayerConfig, 17, use_partial_input, kInt32, Default(0)),
};

}  // namespace

// Has to precede kNeuralNetFields, whose layers row uses it for the elements.
constexpr StructSpec kLayerConfigSpec = SF_STRUCT(LayerConfig, "LayerConfig", kLayerFields);

namespace {

// The layers row takes its count from field 1, num_layers. external_model takes its length from
// field 248 and has 0 where the weights row names a width field. Both external_model_size and
// num_state_tensors default to 0, while model_output_scale has the only nonzero default, 1.0.
constexpr FieldSpec kNeuralNetFields[] = {
    SF_FIELD(NeuralNetConfig, 1, num_layers, kInt32, kRequired),
    SF_STRUCT_ARRAY(NeuralNetConfig, 2, layers, kLayerConfigSpec, 1, kRequired),
    SF_FIELD(NeuralNetConfig, 3, weight_type, kInt8, kRequired),
    SF_FIELD(NeuralNetConfig, 4, bias_type, kInt8, kRequired),
    SF_FIELD(NeuralNetConfig, 5, flags, kInt32, kRequired),
    SF_FIELD(NeuralNetConfig, 6, model_type, kEnum8, Default(0)),
    SF_FIELD(NeuralNetConfig, 248, external_model_size, kInt32, Default(0)),
    SF_ARRAY(NeuralNetConfig, 7, external_model, 248, 0, 1, 16, false, kNoDefault),
    SF_FIELD(NeuralNetConfig, 8, model_output_scale, kFloat, Default(1.0f)),
    SF_FIELD(NeuralNetConfig, 9, output_function, kEnum32, Default(0)),
    SF_FIELD(NeuralNetConfig, 10, num_state_tensors, kInt32, Default(0)),
};

// Both context sizes are required, since no default is given for them. Of the optional rows,
// process_steps defaults to 1 and the other two to 0.
constexpr FieldSpec kStackerFields[] = {
    SF_FIELD(FrontendToNNInputStackerConfig, 1, stacked_frame_left_context, kInt16, kRequired),
    SF_FIELD(FrontendToNNInputStackerConfig, 2, stacked_frame_right_context, kInt16, kRequired),
    SF_FIELD(FrontendToNNInputStackerConfig, 3, stacked_frame_step, kInt32, Default(0)),
    SF_FIELD(FrontendToNNInputStackerConfig, 4, rewind_steps, kInt32, Default(0)),
    SF_FIELD(FrontendToNNInputStackerConfig, 5, process_steps, kInt32, Default(1)),
};

}  // namespace

// The one spec here built with the header macro and a magic number; the layer and patch structs
// nested in it use the plain form.
constexpr StructSpec kNeuralNetConfigSpec =
    SF_STRUCT_HEADER(NeuralNetConfig, "NeuralNetConfig", true, kNeuralNetConfigMagic, false, 0,
                     kNeuralNetFields);
constexpr StructSpec kFrontendToNNInputStackerConfigSpec = SF_STRUCT(
    FrontendToNNInputStackerConfig, "FrontendToNNInputStackerConfig", kStackerFields);

namespace {

// The stacker is embedded through its own spec and is required, while the channel count falls back
// to 1.
constexpr FieldSpec kInputFields[] = {
    SF_INLINE(FrontendToNNInputConfig, 1, stacker, kFrontendToNNInputStackerConfigSpec, kRequired),
    SF_FIELD(FrontendToNNInputConfig, 2, num_nn_input_channels, kInt8, Default(1)),
};

}  // namespace

constexpr StructSpec kFrontendToNNInputConfigSpec =
    SF_STRUCT(FrontendToNNInputConfig, "FrontendToNNInputConfig", kInputFields);

}  // namespace speech_fendle
