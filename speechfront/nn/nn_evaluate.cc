/*
 * Runs a prepared network on one input window and turns the last layer's sums into scores. On the
 * quantized path, each layer writes signed bytes into the next layer's slot in
 * runtime.layer_inputs, and runtime.counters decides at each layer whether the call goes on or
 * stops with null. The embedded path hands the window to the interpreter instead. Both end in
 * ApplyOutputFunction, which reads runtime.outputs and fills scores and float_outputs. Counters
 * and layer inputs carry over between calls, so one runtime must see its frames in order. The
 * kernels do no bounds checks and rely on CheckQuantizedModel having accepted the model.
 */
#include "speechfront/nn/nn_evaluate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "speechfront/nn/nn_geometry.h"

namespace speech_fendle {
namespace {

// 32-bit two's-complement wrap of an exact 64-bit value: the tables below are
// written for 32-bit arithmetic, and products may pass through values outside it.
constexpr int32_t W(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// __builtin_clz is undefined for 0, hence the separate case. 65536 gives 17, which is how the
// tables below pick their segment.
int SignificantBits(uint32_t v) { return v == 0 ? 0 : 32 - __builtin_clz(v); }

// ---- Dot products ----------------------------------------------------------

// Dot products run over exactly n values. The data files pad weight rows and the
// inter-layer buffers with zeros up to the group size, so stopping at n gives the
// sums a read over whole groups would, without reaching past the arrays.
template <typename X>
int64_t DotScalar(const int8_t* w, const X* x, int64_t n) {
  // The sum stays exact in 64 bits and is wrapped to 32 only by the callers, so the order of the
  // additions cannot change the result. One product is at most 128 x 32768, which fits the 32-bit
  // multiplication.
  int64_t sum = 0;
  for (int64_t i = 0; i < n; ++i) sum += int32_t{w[i]} * x[i];
  return sum;
}

// kLanes independent sums over whole groups, then the tail.
template <typename X, int kLanes>
int64_t DotGrouped(const int8_t* w, const X* x, int64_t n) {
  // With n = 10 and 4 lanes, whole is 8: indices 0 to 7 go through the lanes and 8 and 9 are added
  // to lane 0. An n below kLanes runs the tail loop alone.
  const int64_t whole = n / kLanes * kLanes;
  int64_t lane[kLanes] = {};
  for (int64_t i = 0; i < whole; i += kLanes) {
    for (int j = 0; j < kLanes; ++j) lane[j] += int32_t{w[i + j]} * x[i + j];
  }
  for (int64_t i = whole; i < n; ++i) lane[0] += int32_t{w[i]} * x[i];
  int64_t sum = 0;
  for (int j = 0; j < kLanes; ++j) sum += lane[j];
  return sum;
}

constexpr auto DotFeaturesScalar = DotScalar<int16_t>;
constexpr auto DotFeaturesGrouped = DotGrouped<int16_t, 4>;
constexpr auto DotActivationsScalar = DotScalar<int8_t>;
constexpr auto DotActivationsGrouped = DotGrouped<int8_t, 8>;

using FeatureDot = int64_t (*)(const int8_t*, const int16_t*, int64_t);
using ActivationDot = int64_t (*)(const int8_t*, const int8_t*, int64_t);

// A layer without a bias array adds zero. CheckQuantizedModel lets a null array through because of
// this, so the two must stay in step.
int32_t Bias(const NnLayer& layer, int64_t k) {
  return layer.biases == nullptr ? 0 : layer.biases[k];
}

// Requantisation of a hidden layer's accumulator into a signed byte.
int8_t Quantize(int64_t accumulator, const NnLayer& layer) {
  // The accumulator wraps to 32 bits before the activation, then is divided toward zero and
  // clamped. With ReLU and a scale of 100, 1250 gives 12, 20000 gives 200 and so 127, and -1250
  // gives 0. Dividing in 64 bits keeps INT32_MIN / -1 from overflowing.
  const int64_t a = Activate(W(accumulator), layer.activation_type);
  // A scale of 0 silences the layer instead of dividing by zero.
  if (layer.output_scale == 0) return 0;
  const int64_t q = a / layer.output_scale;
  return static_cast<int8_t>(std::clamp<int64_t>(q, -128, 127));
}

// ---- Kernels shared by both input widths -------------------------------------

// Convolution over rows: the input is patch_cols columns of input_rows rows of
// node_depth values; each output row gathers a zero-padded patch in the scratch.
template <typename T, typename Dot>
void ConvolveRows(const T* x, const NnLayer& layer, int8_t* out, T* patch, Dot dot) {
  const int64_t nd = layer.node_depth;
  const int64_t rows = layer.input_rows;
  for (int64_t m = 0; m < layer.output_rows; ++m) {
    // First input row under the patch; it is negative while the patch hangs over the top padding.
    // With stride 2 and pad_top 1, output row 0 starts at input row -1, which is filled with
    // zeros.
    const int64_t s = m * layer.stride_rows - layer.pad_top;
    T* to = patch;
    for (int64_t c = 0; c < layer.patch_cols; ++c) {
      // The patch is gathered column by column with the rows of a column next to each other, so
      // the weights must be laid out in that order too.
      for (int64_t i = 0; i < layer.patch_rows; ++i, to += nd) {
        const int64_t row = s + i;
        if (row < 0 || row >= rows) {
          std::memset(to, 0, static_cast<size_t>(nd) * sizeof(T));
        } else {
          std::memcpy(to, x + (c * rows + row) * nd, static_cast<size_t>(nd) * sizeof(T));
        }
      }
    }
    for (int64_t f = 0; f < layer.patch_count; ++f) {
      const int8_t* w = layer.weights + f * layer.row_advance;
      // The dot product covers row_advance values, not the patch's own length, and KernelAccess
      // sizes the scratch for the larger of the two. The filters of one output row lie side by
      // side, so patch_count acts as the node depth of the result.
      out[m * layer.patch_count + f] =
          Quantize(Bias(layer, f) + dot(w, patch, layer.row_advance), layer);
    }
  }
}

// Patches read from `x + r * stride`; shared weights use one row set for all.
template <typename T, typename Dot>
void LocallyConnected(const T* x, const NnLayer& layer, int64_t stride, bool shared,
                      int8_t* out, Dot dot) {
  const int64_t nd = layer.node_depth;
  for (int64_t r = 0; r < layer.patch_count; ++r) {
    const T* row = x + r * stride;
    for (int64_t j = 0; j < nd; ++j) {
      // Unshared weights and biases hold nd rows per patch: with nd = 4, patch 2 and node 1 use
      // row 9. Shared ones use row 1 for that node in each patch.
      const int64_t unit = shared ? j : r * nd + j;
      const int64_t acc =
          layer.patch_size <= 0
              ? Bias(layer, unit)
              : Bias(layer, unit) + dot(layer.weights + unit * layer.row_advance, row,
                                        layer.patch_size);
      out[r * nd + j] = Quantize(acc, layer);
    }
  }
}

// Row k of the weights starts at k x row_advance, which may be more than input_dimension when rows
// are padded. A layer without inputs outputs its quantized biases.
template <typename T, typename Dot>
void FullyConnected(const T* x, const NnLayer& layer, int8_t* out, Dot dot) {
  for (int64_t k = 0; k < layer.output_dimension; ++k) {
    const int64_t acc =
        layer.input_dimension < 1
            ? Bias(layer, k)
            : Bias(layer, k) + dot(layer.weights + k * layer.row_advance, x,
                                   layer.input_dimension);
    out[k] = Quantize(acc, layer);
  }
}

// The input is weights_stride groups of n values, and output k combines element k of each group
// with that element's own weight. With n = 3 and two groups, output 1 is bias 1 plus x[1] x w[1]
// plus x[4] x w[4]. Here weights_stride is a group count, not a row length.
template <typename T>
void GroupedElementwise(const T* x, const NnLayer& layer, int8_t* out) {
  const int64_t n = layer.output_dimension;
  for (int64_t k = 0; k < n; ++k) {
    int64_t acc = Bias(layer, k);
    for (int64_t g = 0; g < layer.weights_stride; ++g) {
      acc += int32_t{x[k + g * n]} * layer.weights[k + g * n];
    }
    out[k] = Quantize(acc, layer);
  }
}

// Pools without weights or requantisation. With row geometry it first takes the maximum across
// columns into the scratch, then across the rows of each window, so each row's column maximum is
// computed once even when windows overlap.
void MaxPool(const int8_t* x, const NnLayer& layer, int8_t* out, int8_t* scratch) {
  const int64_t nd = layer.node_depth;
  if (layer.input_rows != 0) {
    const int64_t rows = layer.input_rows;
    for (int64_t i = 0; i < rows * nd; ++i) {
      int8_t best = INT8_MIN;
      for (int64_t c = 0; c < layer.patch_cols; ++c) best = std::max(best, x[c * rows * nd + i]);
      scratch[i] = best;
    }
    for (int64_t m = 0; m < layer.output_rows; ++m) {
      const int64_t s = m * layer.stride_rows - layer.pad_top;
      // The window is clipped to the real rows rather than padded, because a padding zero would
      // beat negative activations. Start -1 with 3 patch rows covers rows 0 and 1. A window left
      // empty gives -128.
      const int64_t from = std::max<int64_t>(s, 0);
      const int64_t to = std::min<int64_t>(s + layer.patch_rows, rows);
      for (int64_t d = 0; d < nd; ++d) {
        int8_t best = INT8_MIN;
        for (int64_t r = from; r < to; ++r) best = std::max(best, scratch[r * nd + d]);
        out[m * nd + d] = best;
      }
    }
    return;
  }
  // Without row geometry the input is a plain list of columns, and patch l starts at column l x
  // stride_cols.
  for (int64_t l = 0; l < layer.patch_count; ++l) {
    for (int64_t d = 0; d < nd; ++d) {
      int8_t best = INT8_MIN;
      for (int64_t c = 0; c < layer.patch_cols; ++c) {
        best = std::max(best, x[(l * layer.stride_cols + c) * nd + d]);
      }
      out[l * nd + d] = best;
    }
  }
}

// The first layer's streaming convolution: the block of patch_count rows per
// filter moves by `step` rows, and only the rows that entered are computed.
void StreamingConvolution(const int16_t* x, const NnLayer& layer, int64_t row_stride,
                          int8_t* out, FeatureDot dot) {
  const int64_t pc = layer.patch_count;
  const int64_t block = pc * layer.node_depth;
  const int64_t s = layer.step;
  if (s <= 0 || block <= 0) return;
  // The block is stored filter by filter, so one move by s shifts the rows of all filters. The
  // last s places of a filter then hold the next filter's old rows until the loop below overwrites
  // them. This needs out to still hold the previous call's block.
  if (s < block) std::memmove(out, out + s, static_cast<size_t>(block - s));
  for (int64_t f = 0; f < layer.node_depth; ++f) {
    const int8_t* w = layer.weights + f * layer.row_advance;
    // With patch_count 4 and step 1 just row 3 is computed; a step of 4 or more recomputes the
    // four rows.
    for (int64_t r = std::max<int64_t>(pc - s, 0); r < pc; ++r) {
      const int64_t acc = layer.patch_size <= 0
                              ? Bias(layer, f)
                              : Bias(layer, f) + dot(w, x + r * row_stride, layer.patch_size);
      out[f * pc + r] = Quantize(acc, layer);
    }
  }
}

// ---- Network ------------------------------------------------------------------

// Where layer i's new outputs go in layer i + 1's input.
int64_t OutputOffset(const NnModel& model, const NnRuntime& runtime, uint32_t i) {
  const NnLayer& a = model.layers[i];
  const NnLayer& b = model.layers[i + 1];
  if (a.output_dimension >= b.input_dimension) return 0;
  // The counter is read before layer i + 1 counts this run. With 12 inputs, 4 outputs and a delay
  // of 3, counters 0, 1 and 2 give offsets 0, 4 and 8, so the runs fill the input from front to
  // back. A negative starting counter works the same way: delay 1 and counter -2 also give offset
  // 0.
  const int64_t runs = std::max<int64_t>(1, int64_t{b.delay_before_output} - runtime.counters[i + 1]);
  return b.input_dimension - a.output_dimension * runs;
}

// Drops the inputs layer d has consumed from its buffer.
void ShiftConsumed(const NnModel& model, NnRuntime& runtime, uint32_t d) {
  const NnLayer& a = model.layers[d - 1];
  const NnLayer& b = model.layers[d];
  if (a.output_dimension >= b.input_dimension) return;
  // With 12 inputs, 4 outputs and delay 1, the newest 8 values move to the front and the next run
  // lands at offset 8. With delay 3 the 12 values are used up and nothing is kept. This must run
  // after layer d has read its input and before the layer below writes again.
  const int64_t moved = int64_t{a.output_dimension} * std::max<int64_t>(1, b.delay_before_output);
  const int64_t count = b.input_dimension - moved;
  if (count <= 0) return;
  int8_t* buffer = runtime.layer_inputs[d - 1];
  std::memmove(buffer, buffer + moved, static_cast<size_t>(count));
}

// Counts one run of layer i, also when it returns false. A delay of 3 passes on each third run,
// and 0 or 1 passes on each run once the counter has reached 0. A negative initial counter
// lengthens the first wait only, since the reset goes to 0.
bool CounterElapsed(const NnModel& model, NnRuntime& runtime, uint32_t i) {
  runtime.counters[i] = static_cast<int16_t>(runtime.counters[i] + 1);
  if (runtime.counters[i] < model.layers[i].delay_before_output) return false;
  runtime.counters[i] = 0;
  return true;
}

// The first layer whose delay has not elapsed ends the call. What the layers before it wrote stays
// in the buffers for later calls, and the layers after it do not count this frame. Set-up requires
// at least two layers, so last is 1 or more.
const uint16_t* EvaluateQuantized(const int16_t* input, const NnModel& model, NnRuntime& runtime) {
  const uint32_t last = model.num_layers - 1;
  if (!CounterElapsed(model, runtime, 0)) return nullptr;
  LayerFromFeatures(input, model.layers[0], runtime.row_stride,
                    runtime.layer_inputs[0] + OutputOffset(model, runtime, 0), runtime.scratch);
  for (uint32_t d = 1; d < last; ++d) {
    if (!CounterElapsed(model, runtime, d)) return nullptr;
    LayerFromActivations(runtime.layer_inputs[d - 1], model.layers[d],
                         runtime.layer_inputs[d] + OutputOffset(model, runtime, d),
                         runtime.scratch);
    // The shift waits until layer d has read its whole input, and is skipped when the layer did
    // not run, because its input is then still filling.
    ShiftConsumed(model, runtime, d);
  }
  if (!CounterElapsed(model, runtime, last)) return nullptr;
  const NnLayer& layer = model.layers[last];
  const int8_t* x = runtime.layer_inputs[last - 1];
  for (int64_t k = 0; k < layer.output_dimension; ++k) {
    const int64_t acc =
        layer.input_dimension < 1
            ? Bias(layer, k)
            : Bias(layer, k) + DotActivationsGrouped(layer.weights + k * layer.row_advance, x,
                                                     layer.input_dimension);
    // The last layer keeps its 32-bit sums. Its output_scale is not applied here but goes to the
    // output function, which divides or multiplies by it as the function requires.
    runtime.outputs[k] = Activate(W(acc), layer.activation_type);
  }
  ShiftConsumed(model, runtime, last);
  ApplyOutputFunction(model.output_function, layer.output_scale, runtime);
  return runtime.scores;
}

// The two layers of an embedded model are only descriptors: layer 0 holds the input size and
// scale, layer 1 the scale for the output function. A failing runner step returns null before the
// scores are recomputed. Delays are not counted on this path.
const uint16_t* EvaluateEmbedded(const int16_t* input, const NnModel& model, NnRuntime& runtime) {
  ModelHandle* interpreter = runtime.interpreter;
  if (!SetInput(interpreter, input, model.layers[0].input_dimension,
                model.layers[0].output_scale)) {
    return nullptr;
  }
  CopyState(interpreter, 1, model.num_state_tensors);
  if (!Invoke(interpreter)) return nullptr;
  if (!ReadOutputs(interpreter, runtime.outputs, model.num_state_tensors,
                   static_cast<float>(model.output_scale))) {
    return nullptr;
  }
  ApplyOutputFunction(model.output_function, model.layers[1].output_scale, runtime);
  return runtime.scores;
}

// Unsigned (d x 65536) / a, formed in 64 bits when d >= 65536; 0 when a = 0.
uint32_t ToQ16(uint32_t d, uint32_t a) {
  // The result is the quotient in Q16: d = 3 and a = 2 give 98304, which is 1.5. From d = 65536
  // on, the shift would push bits out of 32, hence the wider form.
  if (a == 0) return 0;
  if (d >= 65536) return static_cast<uint32_t>((uint64_t{d} << 16) / a);
  return (d << 16) / a;
}

// The range tests come before the cast because converting a float that does not fit is undefined.
// 0.5 gives 16384, and 1.0 is held at 32767, the top of the Q15 range used here.
uint16_t ScoreOfProbability(float p) {
  const float scaled = p * 32768.0f;
  if (!(scaled > 0.0f)) return 0;  // NaN included
  if (scaled >= 32768.0f) return 32767;
  return static_cast<uint16_t>(scaled);
}

}  // namespace

int32_t Activate(int32_t x, int32_t activation_type) {
  if (activation_type == 0) return std::max(x, 0);
  if (activation_type == 2) {
    // Negating in 64 bits keeps INT32_MIN from overflowing.
    return x > 0 ? x : static_cast<int32_t>(-((-int64_t{x}) / 5));
  }
  return x;
}

void LayerFromFeatures(const int16_t* input, const NnLayer& layer, uint16_t row_stride,
                       int8_t* output, uint8_t* scratch, KernelForm form) {
  const FeatureDot dot = form == KernelForm::kScalar ? DotFeaturesScalar : DotFeaturesGrouped;
  switch (layer.filter_type) {
    case kFullyConnected:
      FullyConnected(input, layer, output, dot);
      break;
    case kLocallyConnected:
      LocallyConnected(input, layer, row_stride, false, output, dot);
      break;
    case kConvolution:
      // A first-layer convolution with a row stride finds its patches already laid out in the
      // input and shares one weight set among them. Stride 0 means row geometry, where patches are
      // gathered in the scratch. KernelAccess makes the same choice and must be changed together
      // with this.
      if (row_stride >= 1) {
        LocallyConnected(input, layer, row_stride, true, output, dot);
      } else {
        ConvolveRows(input, layer, output, reinterpret_cast<int16_t*>(scratch), dot);
      }
      break;
    case kStreamingConvolution:
      StreamingConvolution(input, layer, row_stride, output, dot);
      break;
    case kGroupedElementwise:
      GroupedElementwise(input, layer, output);
      break;
    // Kinds without a 16-bit kernel, such as max pooling, leave the output untouched; KernelAccess
    // reports zero extents for them.
    default:
      break;
  }
}

void LayerFromActivations(const int8_t* input, const NnLayer& layer, int8_t* output,
                          uint8_t* scratch, KernelForm form) {
  const ActivationDot dot =
      form == KernelForm::kScalar ? DotActivationsScalar : DotActivationsGrouped;
  switch (layer.filter_type) {
    case kFullyConnected:
      FullyConnected(input, layer, output, dot);
      break;
    case kLocallyConnected:
      // Inner layers place patches at multiples of 16 values: a patch of 10 values advances by 16.
      // KernelAccess uses the same rounding to bound the input.
      LocallyConnected(input, layer, RoundUpTo(layer.patch_size, 16), false, output, dot);
      break;
    case kConvolution:
      ConvolveRows(input, layer, output, reinterpret_cast<int8_t*>(scratch), dot);
      break;
    case kMaxPool:
      MaxPool(input, layer, output, reinterpret_cast<int8_t*>(scratch));
      break;
    case kGroupedElementwise:
      GroupedElementwise(input, layer, output);
      break;
    default:
      break;
  }
}

const uint16_t* EvaluateNetwork(const int16_t* input, const NnModel& model, NnRuntime& runtime) {
  // CreateNnModel accepts only types 0, 2 and 3, so whatever is not quantized here is an embedded
  // model with an interpreter.
  if (model.model_type == kQuantizedModel) return EvaluateQuantized(input, model, runtime);
  return EvaluateEmbedded(input, model, runtime);
}

// Functions 0, 1 and 3 produce Q15 scores with floats between 0 and 1. Functions 2, 4 and 5 keep a
// signed value, whose low 16 bits go into the unsigned score, so readers must know the function to
// interpret it.
void ApplyOutputFunction(uint32_t function, int32_t a, NnRuntime& runtime) {
  const int32_t n = runtime.output_count;
  const int32_t* outputs = runtime.outputs;
  uint16_t* scores = runtime.scores;
  float* floats = runtime.float_outputs;
  if (n <= 0) return;
  switch (function) {
    case 0: {  // float softmax
      const float scale = static_cast<float>(a);
      // Subtracting the largest value first keeps each exponent at or below 0, so with a nonzero
      // scale exp cannot overflow and the sum is at least 1. The floats hold the unnormalised
      // terms until that sum is known.
      float top = static_cast<float>(outputs[0]) / scale;
      for (int32_t k = 1; k < n; ++k) top = std::max(top, static_cast<float>(outputs[k]) / scale);
      float sum = 0.0f;
      for (int32_t k = 0; k < n; ++k) {
        floats[k] = std::exp(static_cast<float>(outputs[k]) / scale - top);
        sum += floats[k];
      }
      for (int32_t k = 0; k < n; ++k) {
        floats[k] /= sum;
        scores[k] = ScoreOfProbability(floats[k]);
      }
      break;
    }
    case 1: {  // fixed softmax
      const int32_t top = *std::max_element(outputs, outputs + n);
      const auto exp_of = [&](int32_t k) {
        // Unsigned subtraction gives the right distance even when the two values are further apart
        // than a signed 32-bit integer can hold.
        const uint32_t d = static_cast<uint32_t>(top) - static_cast<uint32_t>(outputs[k]);
        return static_cast<uint32_t>(ExpQ25(ToQ16(d, static_cast<uint32_t>(a))));
      };
      uint32_t sum = 0;
      for (int32_t k = 0; k < n; ++k) sum += exp_of(k);
      // Dropping 15 bits from the Q25 sum makes the quotient below Q15. Two equal outputs sum to
      // 67108864, which becomes 2048, and 33554432 / 2048 is 16384, or 0.5. A single output would
      // reach 32768 and is capped.
      sum >>= 15;
      for (int32_t k = 0; k < n; ++k) {
        scores[k] = static_cast<uint16_t>(sum == 0 ? 0 : std::min<uint32_t>(exp_of(k) / sum, 32767));
        floats[k] = static_cast<float>(scores[k]) / 32768.0f;
      }
      break;
    }
    case 2:  // clamp
      for (int32_t k = 0; k < n; ++k) {
        // An output of -300 with scale 2 gives -150, clamped to -128; the score stores that as
        // 65408 while the float stays -128.
        const int64_t v = a == 0 ? 0 : std::clamp<int64_t>(int64_t{outputs[k]} / a, -128, 127);
        scores[k] = static_cast<uint16_t>(v);
        floats[k] = static_cast<float>(v);
      }
      break;
    case 3:  // fixed sigmoid
      for (int32_t k = 0; k < n; ++k) {
        // Negating as unsigned keeps INT32_MIN defined. The sign travels separately, because the
        // table takes a magnitude.
        const uint32_t magnitude =
            outputs[k] < 0 ? 0u - static_cast<uint32_t>(outputs[k]) : static_cast<uint32_t>(outputs[k]);
        const int32_t s = SigmoidQ25(ToQ16(magnitude, static_cast<uint32_t>(a)), outputs[k] < 0);
        // Q25 to Q15: an output equal to the scale gives 24530255 and a score of 23955, about
        // 0.731. The cap matters for large outputs, where the table returns exactly 1.0.
        scores[k] = static_cast<uint16_t>(std::min<int64_t>((int64_t{32768} * s) >> 25, 32767));
        floats[k] = static_cast<float>(scores[k]) / 32768.0f;
      }
      break;
    case 4:  // copy
      for (int32_t k = 0; k < n; ++k) {
        // Only the low 16 bits survive, and the float is read back from them, so both agree: 70000
        // becomes 4464.
        scores[k] = static_cast<uint16_t>(outputs[k]);
        floats[k] = static_cast<float>(static_cast<int16_t>(scores[k]));
      }
      break;
    case 5:  // scale
      for (int32_t k = 0; k < n; ++k) {
        // The product is formed unsigned so that it wraps instead of overflowing, then keeps its
        // low 16 bits.
        scores[k] = static_cast<uint16_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(outputs[k]));
        floats[k] = static_cast<float>(static_cast<int16_t>(scores[k]));
      }
      break;
    default:
      break;
  }
}

// Each segment covers the arguments with one bit length and has its own polynomial. The constants
// depend on the wraps and arithmetic shifts exactly as placed, so terms must not be regrouped. For
// 65536 the length is 17 and x is 0, which leaves 12343986, or 0.3679 in Q25.
int32_t ExpQ25(uint32_t value) {
  const int64_t g = value;
  switch (SignificantBits(value)) {
    case 0: return 33554432;
    case 1: return 33553920;
    case 2: case 3: return W(33554432 - 512 * g);
    case 4: return 33554430 + (W(-2047 * g) >> 2);
    case 5: return W(67108859 + (W(-16377 * g) >> 4)) >> 1;
    case 6: return W(134217698 + (W(-32745 * g) >> 4)) >> 2;
    case 7: return 33521680 + (W(8376385 - 130881 * g) >> 8);
    case 8: return 33488960 + (W(16728193 - 130689 * g) >> 8);
    case 9: return 33423616 + (W(2134966529 - 8339713 * g) >> 14);
    case 10: return 33552401 + (W(-64773 * g) >> 7);
    case 11: return 33546371 + (W(-64019 * g) >> 7);
    case 12: return 33522677 + (W(-500303 * g) >> 10);
    case 13: return 31521472 + (W(1955639296 - 477451 * g) >> 10);
    case 14: return 29611682 + (W(445374464 - 54367 * g) >> 7);
    case 15: {
      // From here on the offset into the segment is cut to a few bits before it is squared, so
      // runs of 512 neighbouring arguments share one result in this segment.
      const int32_t x = W(g - 16384) >> 9;
      return W(26132218 + int64_t{x} * ((W(22581 * int64_t{x}) >> 4) - 225799));
    }
    case 16: {
      const int32_t x = W(g - 32768) >> 11;
      return W(20351792 + int64_t{x} * (15640 * int64_t{x} - 750737));
    }
    case 17: {
      const int32_t x = W(g - 65536) >> 11;
      return W(12343986 + int64_t{x} * (7620 * int64_t{x} - 487683));
    }
    case 18: {
      const int32_t x = W(g - 131072) >> 11;
      return W(4541099 + int64_t{x} * ((W(7669 * int64_t{x}) >> 3) - 122704));
    }
    case 19: {
      const int32_t x = W(g - 262144) >> 13;
      return W(614571 + int64_t{x} * (589 * int64_t{x} - 37708));
    }
    case 20: return W(11256 - int64_t{W(g - 524288) >> 18} * 11252);
    // Arguments from 1048576 on, that is 16.0 and above, give 0.
    default: return 0;
  }
}

// An argument of 0 gives exactly one half. The signs have separate tables; at 65536 they give
// 24530255 and 9024177, which add up to 1.0.
int32_t SigmoidQ25(uint32_t value, bool negative) {
  const int64_t t = value;
  const int bits = SignificantBits(value);
  if (bits == 0) return 16777216;
  if (!negative) {
    switch (bits) {
      case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9:
        return W(16777216 + 128 * t);
      case 10: return 16777220 + (W(1048527 * t) >> 13);
      case 11: return 16777232 + (W(1048431 * t) >> 13);
      case 12: return 16777345 + (W(523989 * t) >> 12);
      case 13: return 17301333 + (W(523095 * (t - 4096)) >> 12);
      case 14: return 17824429 + (W(259771 * (t - 8192)) >> 11);
      case 15: return 18863513 + (W(63211 * (t - 16384)) >> 9);
      case 16: return 20886269 + (W(56937 * (t - 32768)) >> 9);
      case 17: {
        const int64_t x = W(t - 65536) >> 10;
        return W(24530255 + x * (107946 - 460 * x));
      }
      case 18: {
        const int64_t x = W(t - 131072) >> 8;
        return W(29554646 + x * (W(51408 + (W(-3109 * x) >> 6)) >> 2));
      }
      case 19: {
        const int64_t x = W(t - 262144) >> 8;
        return 32951939 + (W(x * (18508 - 9 * x)) >> 4);
      }
      // From 8.0 up to 16.0 the result is one constant just below 1.0, and beyond that exactly
      // 1.0.
      case 20: return 33553021;
      default: return 33554432;
    }
  }
  switch (bits) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9:
      return W(16777216 - 128 * t);
    case 10: return 16711680 + (W(67105785 + (W(-1048527 * t) >> 3)) >> 10);
    case 11: return 16777200 + (W(-1048431 * t) >> 13);
    case 12: return 16777087 + (W(-523989 * t) >> 12);
    case 13: return 16252075 + (W(2141556736 - 523095 * t) >> 12);
    case 14: return 15729971 + (W(2127003648 - 259771 * t) >> 11);
    case 15: return 14690919 + (W(63211 * (16384 - t)) >> 9);
    case 16: return 12668163 + (W(56937 * (32768 - t)) >> 9);
    case 17: {
      const int64_t x = W(t - 65536) >> 10;
      return W(9024177 + x * (460 * x - 107946));
    }
    case 18: {
      const int64_t x = W(t - 131072) >> 12;
      return W(3999786 + x * (3109 * x - 205634));
    }
    case 19: {
      const int64_t x = W(t - 262144) >> 4;
      return 603517 + (W(x * (W(578 * x - 18952533) >> 7) + 121) >> 11);
    }
    // The shift leaves 0 or 1, so this segment has two values, 11252 and 4.
    case 20: return W(11252 - 11248 * int64_t{W(t - 524288) >> 18});
    default: return 0;
  }
}

}  // namespace speech_fendle
