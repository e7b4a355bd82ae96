// speechfront/nn/nn_geometry.h
//
// How far each layer kernel reaches into its weights, biases, input, output and
// scratch, computed in 64 bits from the layer's geometry. The model set-up checks
// these extents against what the data file and the runtime provide, so the
// kernels themselves run unchecked. Each case mirrors its kernel in
// nn_evaluate.cc.
#pragma once

#include <algorithm>
#include <cstdint>

#include "speechfront/nn/nn_model.h"

namespace speech_fendle {

struct LayerAccess {
  int64_t weight_bytes = 0;
  int64_t bias_count = 0;
  int64_t input_values = 0;
  int64_t output_values = 0;
  int64_t scratch_bytes = 0;
};

// Float to integer, truncating; values no 64-bit integer holds (NaN included)
// give 0.
int64_t TruncToInt64(float value);

inline int64_t RoundUpTo(int64_t value, int64_t multiple) {
  return value <= 0 ? 0 : (value + multiple - 1) / multiple * multiple;
}

// `rows` weight rows of a dot product of `length` values.
inline int64_t RowsExtent(int64_t rows, int64_t advance, int64_t length) {
  if (rows <= 0 || length <= 0) return 0;
  return (rows - 1) * advance + length;
}

// Layer 0 (16-bit input) or an inner layer (8-bit input).
inline LayerAccess KernelAccess(const NnLayer& layer, bool first, int64_t row_stride) {
  LayerAccess a;
  const int64_t value_bytes = first ? 2 : 1;
  const int64_t advance = layer.row_advance;
  const int64_t ps = layer.patch_size;
  const int64_t pc = layer.patch_count;
  const int64_t nd = layer.node_depth;
  const bool conv = layer.filter_type == kConvolution && (!first || row_stride == 0);
  switch (layer.filter_type) {
    case kFullyConnected:
      a.weight_bytes = RowsExtent(layer.output_dimension, advance, layer.input_dimension);
      a.bias_count = layer.output_dimension;
      a.input_values = layer.input_dimension;
      a.output_values = layer.output_dimension;
      break;
    case kLocallyConnected:
    case kConvolution:
      if (conv) {
        const int64_t patch = int64_t{layer.patch_cols} * layer.patch_rows * nd;
        a.weight_bytes = RowsExtent(pc, advance, advance);
        a.bias_count = pc;
        a.input_values = layer.output_rows > 0 ? int64_t{layer.patch_cols} * layer.input_rows * nd : 0;
        a.output_values = int64_t{layer.output_rows} * pc;
        a.scratch_bytes = std::max(patch, advance) * value_bytes;
        break;
      }
      {
        const bool shared = layer.filter_type == kConvolution;
        a.weight_bytes = RowsExtent(shared ? nd : pc * nd, advance, ps);
        a.bias_count = shared ? nd : pc * nd;
        const int64_t stride = first ? row_stride : RoundUpTo(ps, 16);
        a.input_values = ps > 0 && pc > 0 && nd > 0 ? (pc - 1) * stride + ps : 0;
        a.output_values = pc * nd;
      }
      break;
    case kStreamingConvolution:
      if (!first) break;
      a.weight_bytes = RowsExtent(nd, advance, ps);
      a.bias_count = nd;
      a.input_values = ps > 0 && pc > 0 && nd > 0 ? (pc - 1) * row_stride + ps : 0;
      a.output_values = pc * nd;
      break;
    case kGroupedElementwise: {
      const int64_t span = int64_t{std::max(layer.weights_stride, 0)} * layer.output_dimension;
      a.weight_bytes = span;
      a.bias_count = layer.output_dimension;
      a.input_values = span;
      a.output_values = layer.output_dimension;
      break;
    }
    case kMaxPool:
      if (first) break;
      if (layer.input_rows != 0) {
        a.input_values = int64_t{layer.patch_cols} * layer.input_rows * nd;
        a.scratch_bytes = int64_t{layer.input_rows} * nd;
        a.output_values = int64_t{layer.output_rows} * nd;
      } else {
        a.input_values = pc > 0 && layer.patch_cols > 0
                             ? ((pc - 1) * layer.stride_cols + layer.patch_cols) * nd
                             : 0;
        a.output_values = pc * nd;
      }
      break;
    default:
      break;
  }
  if (a.input_values < 0) a.input_values = 0;
  if (a.output_values < 0) a.output_values = 0;
  return a;
}

// The last layer: a fully connected layer over 8-bit inputs into 32-bit sums.
inline LayerAccess LastLayerAccess(const NnLayer& layer) {
  LayerAccess a;
  a.weight_bytes = RowsExtent(layer.output_dimension, layer.row_advance, layer.input_dimension);
  a.bias_count = layer.output_dimension;
  a.input_values = layer.input_dimension;
  a.output_values = layer.output_dimension;
  return a;
}

}  // namespace speech_fendle
