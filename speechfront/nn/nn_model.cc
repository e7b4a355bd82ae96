/*
 * Builds what network evaluation runs on: an NnModel from a decoded config, an NnInputView
 * describing how frames are stacked, and an NnRuntime with the mutable buffers. CreateNnModel
 * derives each quantized layer's geometry and then checks the reads and writes of its kernels,
 * which lets those run without bounds checks. CreateNnRuntime takes a finished model, sizes the
 * buffers from the same fields and works out how long each layer waits before its first output.
 * Embedded models are loaded once to learn their sizes and again for each runtime. Memory comes
 * from the arena; only the interpreter has to be released separately.
 */
#include "speechfront/nn/nn_model.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "speechfront/data/fendle_log.h"
#include "speechfront/nn/nn_geometry.h"

namespace speech_fendle {
namespace {

// Matches the highest case in ApplyOutputFunction; a new output function needs both changed.
constexpr int64_t kMaxOutputFunction = 5;

// A count of 0 gives null, which callers cannot tell from a failed allocation. CreateNnRuntime
// therefore asks for at least one element where a count may be 0.
template <typename T>
T* AllocateZeroed(SpeechArena& arena, int64_t count) {
  if (count <= 0) return nullptr;
  return static_cast<T*>(arena.Allocate(16, static_cast<size_t>(count) * sizeof(T), true));
}

// Checks a 64-bit result before it is narrowed into one of the layer's 16-bit fields.
bool FitsInt16(int64_t value) { return value >= INT16_MIN && value <= INT16_MAX; }

// Unsigned 32-bit division with a zero divisor giving 0.
int64_t DivideOrZero(int64_t a, int64_t b) {
  // Both operands are cut to 32 unsigned bits, so a negative divisor turns into a huge one: -2
  // acts as 4294967294 and gives 0 for any smaller a.
  const uint32_t divisor = static_cast<uint32_t>(b);
  return divisor == 0 ? 0 : static_cast<uint32_t>(a) / divisor;
}

// Dividing the stride by the weight width gives the step from one weight row to the next in
// values: 64 with 2-byte weights is 32. An unknown width is logged and gives 0 instead of failing
// the layer here.
int32_t RowAdvance(const NnLayer& layer) {
  switch (layer.bytes_per_weight) {
    case 1: case 2: case 4: case 8:
      return layer.weights_stride / layer.bytes_per_weight;
    default:
      LogError("Invalid bytes_per_weight: %d is not a nice power of two.\n",
               layer.bytes_per_weight);
      return 0;
  }
}

// Distance between the starts of neighbouring patches in the first layer's input. 0 stands for row
// geometry, which makes a convolution gather its patches itself. Patches that overlap in columns
// share stored columns, so the step is stride_cols padded columns: 8 patch rows and a column
// stride of 2 give 16. Otherwise each patch has its own padded copy.
int64_t RowStride(const NnLayer& first) {
  if (first.input_rows != 0) return 0;
  if (first.stride_cols < first.patch_cols) {
    return int64_t{RoundUp8(first.patch_rows)} * first.stride_cols;
  }
  return RoundUp8(first.patch_size);
}

// Whether the layer's kernel walks output rows, and so reads output_rows: a
// convolution over rows (every inner one, and a first one whose patches are not
// read a row stride apart) and max pooling over input rows. The last layer is
// always evaluated as fully connected, and the other kinds never look at rows.
bool ReadsRowCount(const NnLayer& layer, bool last) {
  if (last) return false;
  // RowStride reads the patch fields and input_rows of the layer, so DeriveGeometry has to store
  // those before it asks this.
  if (layer.filter_type == kConvolution) return layer.index != 0 || RowStride(layer) == 0;
  if (layer.filter_type == kMaxPool) return layer.index != 0 && layer.input_rows != 0;
  return false;
}

// Fills the patch geometry of a quantized layer; false when a derived value does
// not fit its field. A row count that nothing reads is kept as derived, even when
// a patch taller than the rows makes it negative.
bool DeriveGeometry(const LayerConfig& config, int32_t stacker_step, bool last, NnLayer& layer) {
  // A nonzero value is the side of a square patch and overrides the rows, columns and strides in
  // patch_info. The stride equals the side, so such patches do not overlap, and a layer marked
  // fully connected turns into a locally connected one.
  const int d = static_cast<uint8_t>(config.patch_dimension_DEPRECATED);
  const TwoDPatchConfig& patch = config.patch_info;
  if (d != 0) {
    if (layer.filter_type == kFullyConnected) layer.filter_type = kLocallyConnected;
    layer.patch_rows = layer.patch_cols = layer.stride_rows = layer.stride_cols =
        static_cast<uint8_t>(d);
  } else if (layer.filter_type != kFullyConnected) {
    // The config stores these as signed bytes, and the cast reads them as 0 to 255.
    layer.patch_rows = static_cast<uint8_t>(patch.patch_rows);
    layer.patch_cols = static_cast<uint8_t>(patch.patch_cols);
    layer.stride_rows = static_cast<uint8_t>(patch.stride_rows);
    layer.stride_cols = static_cast<uint8_t>(patch.stride_cols);
  } else {
    // A fully connected layer without a patch has no geometry. Its patch fields stay zero, which
    // NnInputSize and PatchBytes rely on.
    return true;
  }
  if (layer.filter_type != kGroupedElementwise) {
    const int64_t patch_size =
        d != 0 ? int64_t{d} * d : int64_t{layer.patch_rows} * layer.patch_cols;
    const int64_t n = patch.patch_node_depth;
    // A given node depth fixes the patch count through the outputs: 32 outputs at depth 4 are 8
    // patches. Without one, the inputs fix it: 128 inputs in patches of 64 are 2 patches, and 16
    // outputs then mean a depth of 8.
    const int64_t patch_count = n != 0 ? DivideOrZero(layer.output_dimension, n)
                                       : DivideOrZero(layer.input_dimension, patch_size);
    const int64_t node_depth =
        n != 0 ? n
               : DivideOrZero(layer.output_dimension,
                              DivideOrZero(layer.input_dimension, patch_size));
    layer.input_rows = patch.input_rows;
    layer.padding_type = patch.padding_type;
    int64_t output_rows = 0;
    const int64_t rows = layer.input_rows;
    const int64_t stride = layer.stride_rows;
    // A stride of 0 produces no rows rather than dividing by zero.
    if (layer.padding_type == 0) {
      // Only patches lying fully inside the rows count: 10 rows, patch 3 and stride 2 give 7 / 2 +
      // 1 = 4.
      output_rows = stride == 0 ? 0 : (rows - layer.patch_rows) / stride + 1;
      layer.pad_top = 0;
    } else if (layer.padding_type == 1) {
      // The row count depends on the stride alone: 10 rows give 10 at stride 1 and 5 at stride 2.
      // pad_top is the smaller half of the missing rows; a patch of 3 at stride 1 lacks 2 rows and
      // gets 1 on top.
      output_rows = stride == 0 ? 0 : (rows + stride - 1) / stride;
      layer.pad_top = stride == 0 ? 0
                                  : static_cast<uint8_t>(
                                        (layer.patch_rows - 1 - ((rows - 1) % stride)) / 2);
    }
    int64_t count = patch_count;
    if (layer.input_rows != 0) {
      // With row geometry output_rows takes over the part of the patch count. Pooling then keeps a
      // count of 1, and a convolution uses the field for its number of filters, one per weight
      // row: 96 weights with a stride of 24 are 4 filters.
      if (layer.filter_type == kMaxPool) count = 1;
      if (layer.filter_type == kConvolution) {
        count = DivideOrZero(layer.weights_size, layer.weights_stride);
      }
    }
    // This has to come before the casts below, which would silently turn 40000 into a negative
    // count. A negative depth is refused because it would act as a size.
    if (!FitsInt16(patch_size) || !FitsInt16(count) || !FitsInt16(node_depth) || node_depth < 0) {
      LogError("Layer %d has a patch geometry its fields cannot hold.\n", layer.index);
      return false;
    }
    layer.patch_size = static_cast<int16_t>(patch_size);
    layer.patch_count = static_cast<int16_t>(count);
    layer.node_depth = static_cast<int16_t>(node_depth);
    // Tested only where a kernel walks the rows, and after the fields above are stored, since
    // ReadsRowCount looks at them.
    if (ReadsRowCount(layer, last) && (!FitsInt16(output_rows) || output_rows < 0)) {
      LogError("Layer %d has a patch geometry its fields cannot hold.\n", layer.index);
      return false;
    }
    layer.output_rows = static_cast<int16_t>(output_rows);
  }
  // The number of rows that enter per call is the feature stacker's step. Only the first layer
  // gets it, because only LayerFromFeatures has a streaming kernel. A step beyond 16 bits rejects
  // the model.
  if (layer.index == 0 && layer.filter_type == kStreamingConvolution) {
    if (!FitsInt16(stacker_step)) return false;
    layer.step = static_cast<int16_t>(stacker_step);
  }
  return true;
}

// Checks every read and write of the quantized layers against the arrays and
// buffers they address, and sizes the scratch.
bool CheckQuantizedModel(NnModel& model) {
  const int64_t row_stride = RowStride(model.layers[0]);
  // The stride is kept as an unsigned 16-bit field, so a longer one must be refused before the
  // cast.
  if (row_stride > UINT16_MAX) {
    LogError("Layer 0's rows of %lld values are too long.\n", static_cast<long long>(row_stride));
    return false;
  }
  // Stored before the loop because KernelAccess takes it for layer 0.
  model.row_stride = static_cast<uint16_t>(row_stride);
  const int64_t input_values = RoundUp8(NnInputSize(model));
  int64_t scratch = 0;
  int64_t buffer = 0;
  const uint32_t last = model.num_layers - 1;
  for (uint32_t i = 0; i < model.num_layers; ++i) {
    const NnLayer& layer = model.layers[i];
    // The last layer is measured as fully connected whatever its filter_type says, just as
    // EvaluateQuantized computes it.
    const LayerAccess access =
        i == last ? LastLayerAccess(layer) : KernelAccess(layer, i == 0, model.row_stride);
    // The capacity counts the array as padded to a multiple of 8 weights: 60 one-byte weights give
    // 64. A null array has capacity 0, so it passes only for a layer that reads no weights.
    const int64_t weights =
        layer.weights == nullptr
            ? 0
            : RoundUpTo(layer.weights_size, 8) * layer.bytes_per_weight;
    // Kernels read biases as 32-bit values, so the capacity is counted in those: 10 biases of 4
    // bytes are 10, but 10 of 2 bytes only 5.
    const int64_t biases = layer.biases == nullptr
                               ? 0
                               : int64_t{layer.biases_size} * layer.bytes_per_bias / 4;
    const int64_t input_capacity = i == 0 ? input_values : RoundUp8(layer.input_dimension);
    if (access.weight_bytes > weights) {
      LogError("Layer %u reads %lld weight bytes, but has %lld.\n", i,
               static_cast<long long>(access.weight_bytes), static_cast<long long>(weights));
      return false;
    }
    // A missing array is accepted here because Bias answers 0 for it.
    if (access.bias_count > 0 && layer.biases != nullptr && access.bias_count > biases) {
      LogError("Layer %u reads %lld biases, but has %lld.\n", i,
               static_cast<long long>(access.bias_count), static_cast<long long>(biases));
      return false;
    }
    if (access.input_values > input_capacity) {
      LogError("Layer %u reads %lld input values, but its input holds %lld.\n", i,
               static_cast<long long>(access.input_values),
               static_cast<long long>(input_capacity));
      return false;
    }
    scratch = std::max(scratch, access.scratch_bytes);
    // The last layer writes to runtime.outputs, which is sized from its own output_dimension, so
    // no following input has to be checked.
    if (i == last) break;
    const NnLayer& next = model.layers[i + 1];
    // Outputs land at in(i+1) - out(i) x max(1, delay(i+1) - counter): that offset
    // must stay inside the next layer's input for every counter it can reach.
    const int64_t out = layer.output_dimension;
    const int64_t in = next.input_dimension;
    if (out > in) {
      LogError("Layer index %d has an output dimension %d, which is greater than the input "
               "dimension %d of the subsequent layer\n",
               static_cast<int>(i), layer.output_dimension, next.input_dimension);
      return false;
    }
    int64_t offset = 0;
    if (out < in) {
      // The offset is smallest when the most runs are still to come. From counter 0 that is the
      // delay, so delay x outputs must fit the input. The negative counters set by CreateNnRuntime
      // start at delay - in / out, which makes at most in / out runs and so fits as well.
      if (out * std::max<int64_t>(1, next.delay_before_output) > in) {
        LogError("Layer %u's %lld outputs per run do not fit the %lld inputs of layer %u.\n", i,
                 static_cast<long long>(out), static_cast<long long>(in), i + 1);
        return false;
      }
      // The last run before the next layer fires has the largest offset. With 12 inputs and 4
      // outputs it is 8, which leaves room for exactly 4 values.
      offset = in - out;
    }
    // Writes stay below in(i+1), so the buffer's padding stays zero.
    if (offset + access.output_values > in) {
      LogError("Layer %u writes %lld values, but layer %u's input holds %lld.\n", i,
               static_cast<long long>(offset + access.output_values), i + 1,
               static_cast<long long>(in));
      return false;
    }
    buffer += RoundUp8(next.input_dimension);
  }
  // The margin of 8 leaves room for rounding the sizes up to a multiple of 8 without overflowing
  // 32 bits.
  if (buffer > INT32_MAX - 8 || scratch > INT32_MAX - 8) {
    LogError("The network's buffers of %lld bytes are too large.\n",
             static_cast<long long>(buffer + scratch));
    return false;
  }
  // Rounded up to a multiple of 8: 13 becomes 16, and 0 stays 0, which makes CreateNnRuntime leave
  // out the scratch.
  model.scratch_bytes = static_cast<int32_t>((scratch + 7) & ~int64_t{7});
  return true;
}

// Copies the layer fields into arena memory, derives the geometry layer by layer, then checks the
// network as a whole. A failure at any step returns false and leaves the model partly filled, so
// the caller must drop it.
bool CreateQuantizedModel(int32_t stacker_step, const NeuralNetConfig& config, NnModel& model,
                          SpeechArena& arena) {
  model.num_layers = static_cast<uint32_t>(config.num_layers);
  model.weight_type = static_cast<uint8_t>(config.weight_type);
  model.bias_type = static_cast<uint8_t>(config.bias_type);
  model.flags = static_cast<uint32_t>(config.flags);
  // The float is truncated to an integer, so a fraction is lost: 2.9 becomes 2.
  model.output_scale = static_cast<uint32_t>(TruncToInt64(config.model_output_scale));
  model.model_type = kQuantizedModel;
  // The evaluator treats the first and the last layer differently and passes data between them
  // through a buffer, so one layer cannot be run.
  if (config.num_layers < 2 || config.layers == nullptr) {
    LogError("A network needs at least two layers, not %d.\n", config.num_layers);
    return false;
  }
  model.layers = AllocateZeroed<NnLayer>(arena, config.num_layers);
  if (model.layers == nullptr) return false;
  for (int32_t c = 0; c < config.num_layers; ++c) {
    const LayerConfig& from = config.layers[c];
    NnLayer& layer = model.layers[c];
    layer.weights_size = from.weights_size;
    // Only the pointer is taken, here and for the biases, so the bytes the config points into must
    // outlive the model.
    layer.weights = from.weights;
    layer.biases_size = from.biases_size;
    layer.biases = from.biases;
    layer.output_scale = from.output_scale;
    layer.input_dimension = from.input_dimension;
    layer.output_dimension = from.output_dimension;
    layer.weights_stride = from.weights_stride;
    layer.bytes_per_weight = from.bytes_per_weight;
    layer.bytes_per_bias = from.bytes_per_bias;
    layer.activation_type = from.activation_type;
    layer.delay_before_output = from.delay_before_output;
    layer.filter_type = from.filter_type;
    layer.use_partial_input = from.use_partial_input;
    // Must be set before DeriveGeometry, which treats layer 0 differently.
    layer.index = c;
    if (stacker_step > 1 && layer.delay_before_output != 0) {
      LogError("Layer %d requires a delay_before_output, but this is only supported with "
               "stacker_step of 1\n",
               c);
      return false;
    }
    // The later arithmetic and the extent checks assume non-negative sizes, so negative ones are
    // refused before anything is derived from them.
    if (layer.input_dimension < 0 || layer.output_dimension < 0 || layer.weights_size < 0 ||
        layer.biases_size < 0 || layer.weights_stride < 0 || layer.bytes_per_bias < 0) {
      LogError("Layer %d has a negative size or dimension.\n", c);
      return false;
    }
    if (!DeriveGeometry(from, stacker_step, c == config.num_layers - 1, layer)) return false;
    layer.row_advance = RowAdvance(layer);
  }
  return CheckQuantizedModel(model);
}

// Fills two descriptor layers, one for the input and one for the output, from the sizes the loaded
// model reports. The weights stay inside the external model, so none of the quantized checks
// apply.
bool CreateEmbeddedModel(const NeuralNetConfig& config, NnModel& model, SpeechArena& arena) {
  if (config.num_layers != 2 || config.layers == nullptr) {
    LogError("An embedded model needs 2 layers, not %d.\n", config.num_layers);
    return false;
  }
  model = NnModel{};
  model.model_type = config.model_type;
  model.output_scale = static_cast<uint32_t>(TruncToInt64(config.model_output_scale));
  model.num_state_tensors = config.num_state_tensors;
  model.external_model = config.external_model;
  model.external_model_size = config.external_model_size;
  model.num_layers = 2;
  model.layers = AllocateZeroed<NnLayer>(arena, 2);
  if (model.layers == nullptr) return false;

  // This handle only serves to read sizes and is destroyed below; CreateNnRuntime loads its own. A
  // missing model takes the same error path as one that fails to load.
  ModelHandle* handle =
      config.external_model == nullptr
          ? nullptr
          : LoadModel(config.external_model, static_cast<size_t>(config.external_model_size),
                      config.num_state_tensors);
  if (handle == nullptr) {
    LogError("The embedded model cannot be loaded.\n");
    return false;
  }
  int32_t count = 0, width = 0;
  InputSize(handle, 0, &count, &width);
  model.layers[0].input_dimension = count;
  const int real_outputs = RealOutputCount(handle, config.num_state_tensors);
  int32_t outputs = 0;
  // Two outputs besides the state are treated as one list: sizes 3 and 5 make 8 scores. count can
  // be reused here because the input size is already stored.
  if (real_outputs == 1 || real_outputs == 2) {
    OutputSize(handle, 0, &outputs, &width);
    if (real_outputs == 2) {
      OutputSize(handle, 1, &count, &width);
      outputs += count;
    }
  }
  // Comes before the output check so that the handle is also released when the model is refused.
  DestroyModel(handle);
  if (real_outputs != 1 && real_outputs != 2) {
    LogError("An embedded model needs one or two outputs besides its state, not %d.\n",
             real_outputs);
    return false;
  }
  model.layers[1].output_dimension = outputs;
  for (int i = 0; i < 2; ++i) {
    model.layers[i].output_scale = config.layers[i].output_scale;
    model.layers[i].bytes_per_weight = 1;
    model.layers[i].bytes_per_bias = 4;
    model.layers[i].index = i;
  }
  // Only the first layer's delay is kept, so NnDecimation reports that one. EvaluateEmbedded does
  // not count it.
  model.layers[0].delay_before_output = config.layers[0].delay_before_output;
  return true;
}

}  // namespace

int64_t TruncToInt64(float value) {
  // The bounds lie just inside the 64-bit range, because converting a float beyond it is
  // undefined. Written as a negated test, the comparison also catches NaN.
  if (!(value > -9.2e18f && value < 9.2e18f)) return 0;
  return static_cast<int64_t>(value);
}

// Describes the window of frames that makes up one network input and, for patched first layers,
// how patches are laid out in it. Without an input config the context comes from the front end,
// with a step of 1 and a single channel.
NnInputView* CreateNnInputView(const FrontendToNNInputConfig* input,
                               const FrontendConfig& frontend, std::array<uint8_t, 4> patch,
                               SpeechArena& arena) {
  auto* view = static_cast<NnInputView*>(arena.Allocate(16, sizeof(NnInputView), true));
  if (view == nullptr) return nullptr;
  *view = NnInputView{};
  if (input != nullptr) {
    const FrontendToNNInputStackerConfig& stacker = input->stacker;
    view->left = stacker.stacked_frame_left_context;
    view->right = stacker.stacked_frame_right_context;
    view->process_steps = stacker.process_steps;
    view->rewind_steps = stacker.rewind_steps;
    view->num_input_channels = static_cast<uint8_t>(input->num_nn_input_channels);
    view->step = std::max<int32_t>(1, stacker.stacked_frame_step);
  } else {
    view->left = static_cast<int16_t>(frontend.stacker_left_context);
    view->right = static_cast<int16_t>(frontend.stacker_right_context);
    view->rewind_steps = 0;
    view->process_steps = 1;
    view->num_input_channels = 1;
    view->step = 1;
  }
  // A first byte of 0 means the first layer has no patches, so the view goes without a layout. It
  // also ensures that patch_rows is nonzero in the division further down.
  if (patch[0] == 0) return view;
  auto* layout = static_cast<PatchLayout*>(arena.Allocate(16, sizeof(PatchLayout), true));
  if (layout == nullptr) return nullptr;
  *layout = PatchLayout{};
  layout->patch_rows = patch[0];
  layout->patch_cols = patch[1];
  layout->stride_rows = patch[2];
  layout->stride_cols = patch[3];
  view->patch_layout = layout;
  // Frames in the window, counting the current one: 20 to the left and 10 to the right make 31.
  const int32_t w = int32_t{view->left} + view->right + 1;
  const bool disjoint =
      layout->patch_rows == layout->stride_rows && layout->patch_cols == layout->stride_cols;
  // Only patches that tile the window, or that span its full height, get the derived fields. For
  // other shapes just the four copied bytes are set and the rest stays 0.
  if (layout->patch_cols == 0 || !(disjoint || layout->patch_rows == w)) return view;
  // Full-height patches whose column stride differs from their width are stored as single columns,
  // so overlapping patches can share them. RowStride's step of stride_cols padded columns fits
  // this form. The change is made in the layout only; the model keeps its own patch shape.
  if (layout->patch_rows == w && layout->patch_cols != layout->stride_cols) {
    layout->patch_cols = 1;
    layout->stride_rows = static_cast<uint8_t>(w);
    layout->stride_cols = 1;
  }
  const int32_t channels = frontend.filterbank_config.channels;
  // With 40 channels and 8 columns per patch there are 5 patches side by side. Leftover channels
  // that do not fill a patch are dropped.
  layout->column_count = static_cast<uint8_t>(
      layout->patch_cols == 0 ? 0 : std::max(channels, 0) / layout->patch_cols);
  layout->padded_patch_size =
      static_cast<int16_t>(RoundUp8(int32_t{layout->patch_rows} * layout->patch_cols));
  layout->patch_row_size =
      static_cast<int16_t>(int32_t{layout->padded_patch_size} * layout->column_count);
  // Whole patches only: 31 frames with 8 patch rows give 3.
  layout->row_count = static_cast<uint8_t>(w < 0 ? 0 : w / layout->patch_rows);
  return view;
}

// The order is the one CreateNnInputView expects for its patch argument. A fully connected first
// layer without patches, or an embedded model, gives zeros and so no patch layout.
std::array<uint8_t, 4> PatchBytes(const NnModel& model) {
  if (model.num_layers == 0 || model.layers == nullptr) return {0, 0, 0, 0};
  const NnLayer& first = model.layers[0];
  return {first.patch_rows, first.patch_cols, first.stride_rows, first.stride_cols};
}

// Finds the widest reach over the views, so one frame history can serve them together. No views
// gives -1 on both sides.
NnContext ContextBounds(const NnInputView* const* views, int count) {
  NnContext bounds{-1, -1};
  for (int i = 0; i < count; ++i) {
    const NnInputView& v = *views[i];
    // Rewinding looks further back: left 10, step 3 and 2 rewind steps reach 16 frames. On the
    // right, 5 frames with 4 process steps reach 5 + (4 - 2 - 1) x 3 = 8. A negative right reach
    // counts as 0.
    const int64_t left = int64_t{v.left} + int64_t{v.step} * v.rewind_steps;
    const int64_t right = std::max<int64_t>(
        0, int64_t{v.right} + (int64_t{v.process_steps} - v.rewind_steps - 1) * v.step);
    bounds.max_left = static_cast<int32_t>(std::max<int64_t>(bounds.max_left, left));
    bounds.max_right = static_cast<int32_t>(std::max<int64_t>(bounds.max_right, right));
  }
  return bounds;
}

// Uses the caller's memory when given and takes it from the arena otherwise. On failure it returns
// null, but memory passed in may already be overwritten.
NnModel* CreateNnModel(int32_t stacker_step, const NeuralNetConfig& config, NnModel* memory,
                       SpeechArena& arena) {
  NnModel* model = memory;
  if (model == nullptr) {
    model = static_cast<NnModel*>(arena.Allocate(16, sizeof(NnModel), true));
    if (model == nullptr) return nullptr;
  }
  *model = NnModel{};
  const int32_t type = config.model_type;
  // Leaves 0, 2 and 3, which is what lets the code further on treat each nonzero type as embedded.
  if (type == 1 || type > kEmbeddedModelAlternate || type < 0) {
    LogError("Invalid model type: %d\n", type);
    return nullptr;
  }
  const bool ok = type == kQuantizedModel ? CreateQuantizedModel(stacker_step, config, *model, arena)
                                          : CreateEmbeddedModel(config, *model, arena);
  if (!ok) return nullptr;
  // ApplyOutputFunction does nothing for a value it does not know, which would leave old scores
  // standing, so such a config is refused here.
  if (config.output_function < 0 || config.output_function > kMaxOutputFunction) {
    LogError("Unknown network output function %d\n", config.output_function);
    return nullptr;
  }
  model->output_function = static_cast<uint32_t>(config.output_function);
  return model;
}

// Evaluation calls per score once the network has warmed up, as the delays multiply: 2 and 3 give
// 6. Testing after each factor stops the product before it can overflow 64 bits.
int32_t NnDecimation(const NnModel& model) {
  int64_t product = 1;
  for (uint32_t i = 0; i < model.num_layers; ++i) {
    product *= std::max<int64_t>(1, model.layers[i].delay_before_output);
    if (product > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(product);
}

int32_t NnOutputCount(const NnModel& model) {
  return model.num_layers == 0 ? 0 : model.layers[model.num_layers - 1].output_dimension;
}

int32_t NnInputSize(const NnModel& model) {
  if (model.num_layers == 0) return 0;
  const NnLayer& first = model.layers[0];
  // Without patches, or with row geometry, the values are contiguous and the declared dimension
  // holds. Otherwise each patch is padded on its own, so 5 patches of 60 values take 5 x 64 = 320.
  if (first.patch_size == 0 || first.input_rows != 0) return first.input_dimension;
  const int64_t size = int64_t{RoundUp8(first.patch_size)} * first.patch_count;
  // The limit leaves room for the callers' rounding up to a multiple of 8.
  return size > INT32_MAX - 8 ? INT32_MAX - 8 : static_cast<int32_t>(std::max<int64_t>(size, 0));
}

int32_t NnInputPadded(const NnModel& model) { return RoundUp8(NnInputSize(model)); }

// Takes the buffers from the arena, works out the warm-up counters and ends with a reset. A null
// result after an allocation failure or a bad config leaves nothing to destroy, because the
// interpreter is loaded last.
NnRuntime* CreateNnRuntime(const NnInputView& view, const NnModel& model, SpeechArena& arena) {
  auto* runtime = static_cast<NnRuntime*>(arena.Allocate(16, sizeof(NnRuntime), true));
  if (runtime == nullptr || model.num_layers == 0) return nullptr;
  *runtime = NnRuntime{};
  const uint32_t n = model.num_layers;
  runtime->output_count = NnOutputCount(model);
  runtime->num_layers = static_cast<uint16_t>(n);
  runtime->model_type = model.model_type;
  runtime->num_state_tensors = model.num_state_tensors;
  const bool embedded = model.model_type != kQuantizedModel;
  if (embedded) {
    // Embedded models do not use the layer buffer, but a size of 0 would make its allocation look
    // failed.
    runtime->buffer_bytes = 1;
  } else {
    for (uint32_t i = 0; i + 1 < n; ++i) {
      const NnLayer& a = model.layers[i];
      const NnLayer& b = model.layers[i + 1];
      if (a.output_dimension > b.input_dimension) {
        LogError("Layer index %d has an output dimension %d, which is greater than the input "
                 "dimension %d of the subsequent layer\n",
                 static_cast<int>(i), a.output_dimension, b.input_dimension);
        return nullptr;
      }
      runtime->buffer_bytes += RoundUp8(b.input_dimension);
    }
    runtime->scratch_bytes = model.scratch_bytes;
    runtime->row_stride = model.row_stride;
  }
  // Outputs hold two tensors' worth for embedded models (ReadOutputs writes both).
  const int64_t outputs = std::max<int64_t>(runtime->output_count, 1);
  runtime->outputs = AllocateZeroed<int32_t>(arena, outputs);
  runtime->buffer = AllocateZeroed<int8_t>(arena, RoundUp8(runtime->buffer_bytes));
  runtime->layer_inputs = AllocateZeroed<int8_t*>(arena, std::max<int64_t>(n - 1, 1));
  runtime->counters = AllocateZeroed<int16_t>(arena, n);
  runtime->initial_counters = AllocateZeroed<int16_t>(arena, n);
  runtime->float_outputs = AllocateZeroed<float>(arena, outputs);
  runtime->scores = AllocateZeroed<uint16_t>(arena, outputs);
  if (runtime->outputs == nullptr || runtime->buffer == nullptr ||
      runtime->layer_inputs == nullptr || runtime->counters == nullptr ||
      runtime->initial_counters == nullptr || runtime->float_outputs == nullptr ||
      runtime->scores == nullptr) {
    return nullptr;
  }
  if (runtime->scratch_bytes > 0) {
    runtime->scratch = AllocateZeroed<uint8_t>(arena, runtime->scratch_bytes);
    if (runtime->scratch == nullptr) return nullptr;
  }
  if (!embedded) {
    // layer_inputs[i] is the input of layer i + 1. The slots follow one another, each as long as
    // its padded input dimension, which is the sum taken for buffer_bytes above.
    runtime->layer_inputs[0] = runtime->buffer;
    for (uint32_t i = 1; i + 1 < n; ++i) {
      runtime->layer_inputs[i] =
          runtime->layer_inputs[i - 1] + RoundUp8(model.layers[i].input_dimension);
    }
    const NnLayer& first = model.layers[0];
    if (first.delay_before_output != 0 && first.use_partial_input != 1) {
      // Makes the first output wait until the window is full: delay 1, left 2 and right 1 start at
      // -3, so the fourth call is the first to pass. A result of 1 or more means the delay is
      // longer than the window. With use_partial_input set to 1 the counter starts at 0 instead.
      const int32_t initial = first.delay_before_output - view.left - view.right - 1;
      if (initial >= 1) {
        LogError("Invalid initial delay generated - invalid stacker config?\n");
        return nullptr;
      }
      runtime->initial_counters[0] = static_cast<int16_t>(std::max(initial, INT16_MIN + 0));
    }
    for (uint32_t j = 1; j < n; ++j) {
      const NnLayer& before = model.layers[j - 1];
      const NnLayer& layer = model.layers[j];
      // No outputs would mean a division by zero below, and a layer that accepts partial input has
      // no extra wait.
      if (before.output_dimension == 0 || layer.use_partial_input == 1) continue;
      // Runs of the layer before that fill this input once. With 12 inputs, 4 outputs and delay 1
      // the counter starts at -2, so the layer first fires on the third run and then on each one.
      const int32_t g = layer.input_dimension / before.output_dimension;
      // Each run must fill a whole share of the input, or OutputOffset would not end exactly at
      // its end.
      if (layer.input_dimension % before.output_dimension != 0) {
        LogError("Layer index %d's output dimension (%d) is not a divisor of the subsequent "
                 "layer's input dimension (%d)\n",
                 static_cast<int>(j - 1), before.output_dimension, layer.input_dimension);
        return nullptr;
      }
      runtime->initial_counters[j] =
          static_cast<int16_t>(std::max(layer.delay_before_output - g, INT16_MIN + 0));
    }
  } else {
    // Each runtime owns an interpreter, since state is held there, and the model bytes are read
    // again at this point, so they must still be available.
    runtime->interpreter = LoadModel(model.external_model,
                                     static_cast<size_t>(model.external_model_size),
                                     model.num_state_tensors);
    if (runtime->interpreter == nullptr) {
      LogError("The embedded model cannot be loaded.\n");
      return nullptr;
    }
  }
  // Copies the initial counters into the live ones, so it has to follow the loop that computes
  // them.
  ResetNnRuntime(*runtime);
  return runtime;
}

// Returns the runtime to the start of a stream, with empty layer inputs and the warm-up waits in
// force again. The sizes repeat those in CreateNnRuntime and must change with them.
void ResetNnRuntime(NnRuntime& runtime) {
  const int64_t outputs = std::max(runtime.output_count, 1);
  std::memset(runtime.outputs, 0, static_cast<size_t>(outputs) * sizeof(int32_t));
  std::memset(runtime.buffer, 0, static_cast<size_t>(RoundUp8(runtime.buffer_bytes)));
  std::memset(runtime.float_outputs, 0, static_cast<size_t>(outputs) * sizeof(float));
  std::memset(runtime.scores, 0, static_cast<size_t>(outputs) * sizeof(uint16_t));
  std::memcpy(runtime.counters, runtime.initial_counters, runtime.num_layers * sizeof(int16_t));
  if (runtime.interpreter != nullptr) ResetVariables(runtime.interpreter);
}

// Releases the interpreter only; the struct and its buffers belong to the arena. Clearing the
// pointer keeps a second call from destroying the same handle again.
void DestroyNnRuntime(NnRuntime* runtime) {
  if (runtime == nullptr) return;
  DestroyModel(runtime->interpreter);
  runtime->interpreter = nullptr;
}

// Clears the state tensors of an embedded model and nothing else: counters, outputs and scores
// stay as they are. For a quantized model it does nothing; ResetNnRuntime is what empties its
// buffers.
void ClearNnState(const NnModel& model, NnRuntime& runtime) {
  if (model.model_type == kQuantizedModel || runtime.interpreter == nullptr) return;
  ClearState(runtime.interpreter, model.num_state_tensors);
}

}  // namespace speech_fendle
