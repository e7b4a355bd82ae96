/*
 * Builds a runnable graph from a model and executes its kernels one after another. The builder
 * fills the tensor and node tables, rejects inconsistent graphs and runs init last, so a failed
 * build leaves a partial interpreter whose destructor cleans up. Kernels reach the interpreter
 * through the hooks in context_, whose tensor pointer must follow each growth of tensors_. The
 * allocated_ flag gates Invoke and is cleared by resizing; invoking_ blocks resizing and
 * reallocation while kernels run. Names, aligned constants and custom options point into the
 * model's bytes, so the model must outlive the interpreter.
 */
#include "platform/tflite/interpreter.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/tflite/builtin_options.h"
#include "platform/tflite/kernel_util.h"
#include "platform/tflite/schema.h"

namespace tflite {
namespace {

// Tensors a kernel may add to the graph: a corrupted model must not make a
// kernel grow the tensor table without bound.
constexpr int kMaxAddedTensors = 1 << 16;

// Acts as the list of element types a model may use: a type without a case here makes ReadTensor
// refuse the tensor, and *out is left untouched.
bool FromFileType(int8_t type, TfLiteType* out) {
  switch (type) {
    case schema::TensorType_FLOAT32: *out = kTfLiteFloat32; return true;
    case schema::TensorType_INT32: *out = kTfLiteInt32; return true;
    case schema::TensorType_UINT8: *out = kTfLiteUInt8; return true;
    case schema::TensorType_INT64: *out = kTfLiteInt64; return true;
    case schema::TensorType_BOOL: *out = kTfLiteBool; return true;
    case schema::TensorType_INT16: *out = kTfLiteInt16; return true;
    case schema::TensorType_INT8: *out = kTfLiteInt8; return true;
    default: return false;
  }
}

// Bytes of a tensor of these dimensions and type, within the interpreter's
// limits; false for negative dimensions, too many of them, or too many bytes.
bool TensorBytes(const TfLiteIntArray* dims, TfLiteType type, size_t* bytes) {
  if (dims == nullptr || dims->size > kMaxTensorRank) return false;
  uint64_t count = 1;
  for (int i = 0; i < dims->size; ++i) {
    if (dims->data[i] < 0) return false;
    if (__builtin_mul_overflow(count, static_cast<uint64_t>(dims->data[i]), &count)) return false;
    // Checked after each dimension, so the running product stays bounded before it is multiplied
    // by the element size. Float32 dimensions {2, 3} give count 6 and 24 bytes. A zero dimension
    // is allowed and gives 0 bytes, unless the dimensions before it already pass the limit.
    if (count > kMaxTensorBytes) return false;
  }
  uint64_t total = count * TfLiteTypeGetSize(type);
  if (total > kMaxTensorBytes) return false;
  *bytes = static_cast<size_t>(total);
  return true;
}

// Elements of a tensor of these dimensions, saturated at INT64_MAX; 0 for a
// negative dimension (such a tensor is refused when memory is allocated).
int64_t ElementCount(const TfLiteIntArray* dims) {
  if (dims == nullptr) return 0;
  int64_t count = 1;
  for (int i = 0; i < dims->size; ++i) {
    if (dims->data[i] < 0) return 0;
    // Saturating keeps an oversized shape looking expensive instead of wrapping to a small number.
    // Three dimensions of 2147483647 overflow at the third factor and give INT64_MAX, which then
    // pushes the work sum to its ceiling.
    if (__builtin_mul_overflow(count, static_cast<int64_t>(dims->data[i]), &count)) return INT64_MAX;
  }
  return count;
}

void* AllocateZeroed(size_t bytes) {
  // Rounds up to a multiple of the 16-byte alignment, as aligned_alloc may require: 20 bytes
  // become 32. Zero bytes become 16, so that a null result means failure to the callers and not an
  // empty tensor.
  size_t rounded = (bytes + 15) / 16 * 16;
  void* memory = std::aligned_alloc(16, rounded == 0 ? 16 : rounded);
  if (memory != nullptr) std::memset(memory, 0, rounded == 0 ? 16 : rounded);
  return memory;
}

// A missing vector becomes an empty array, which lets callers treat a null result purely as lack
// of memory. The caller owns the array. Values are copied unchecked; the range checks on tensor
// indices come later, in the builder.
TfLiteIntArray* ArrayFrom(const schema::Vector<int32_t>* values) {
  int size = values == nullptr ? 0 : static_cast<int>(values->size());
  TfLiteIntArray* array = TfLiteIntArrayCreate(size);
  if (array == nullptr) return nullptr;
  for (int i = 0; i < size; ++i) array->data[i] = values->Get(static_cast<flatbuffers::uoffset_t>(i));
  return array;
}

// Gives error messages a printable name. A custom name wins over the builtin code, and a null
// registration yields "?".
const char* RegistrationName(const TfLiteRegistration* registration) {
  if (registration == nullptr) return "?";
  if (registration->custom_name != nullptr) return registration->custom_name;
  return BuiltinOperatorName(registration->builtin_code);
}

// Sets every element of a variable tensor to its zero point.
void FillWithZeroPoint(TfLiteTensor& tensor) {
  // Memory does not exist before the first successful allocation, so a reset at that stage does
  // nothing.
  if (tensor.data.raw == nullptr) return;
  std::memset(tensor.data.raw, 0, tensor.bytes);
  const int32_t zero_point = tensor.params.zero_point;
  if (zero_point == 0) return;
  // Turns bytes into elements: an int16 tensor of 6 bytes has 3. The size is replaced by 1 when
  // the type has none, to avoid dividing by zero.
  const size_t count = tensor.bytes / (TfLiteTypeGetSize(tensor.type) == 0 ? 1 : TfLiteTypeGetSize(tensor.type));
  switch (tensor.type) {
    case kTfLiteInt8:
      // One-byte types can be filled by memset, since each byte is a whole element; int16 needs
      // the element loop below because memset would repeat a single byte in both halves.
      std::memset(tensor.data.raw, static_cast<int8_t>(zero_point), count);
      break;
    case kTfLiteUInt8:
      std::memset(tensor.data.raw, static_cast<uint8_t>(zero_point), count);
      break;
    case kTfLiteInt16:
      for (size_t i = 0; i < count; ++i) tensor.data.i16[i] = static_cast<int16_t>(zero_point);
      break;
    default:
      break;
  }
}

}  // namespace

// --- Interpreter -------------------------------------------------------------

Interpreter::Interpreter(ErrorReporter* reporter) : reporter_(reporter) {
  // The static hooks get back to this object through impl_, so the interpreter must stay at one
  // address for its whole life; the deleted copy operations help to keep that true.
  context_.impl_ = this;
  context_.ResizeTensor = ResizeTensorHook;
  context_.ReportError = ReportErrorHook;
  context_.AddTensors = AddTensorsHook;
  context_.AllocatePersistentBuffer = AllocatePersistentBufferHook;
}

// Kernels release their user_data first, while the context, the tensors and their own builtin data
// still exist. Only then are the arrays and buffers they might refer to freed.
Interpreter::~Interpreter() {
  for (Node& node : nodes_) {
    // A build can fail before init has run. Such nodes hold no user_data from a kernel, so their
    // free function must not be called.
    if (node.initialized && node.registration.free != nullptr) {
      node.registration.free(&context_, node.node.user_data);
    }
    if (node.free_builtin_data != nullptr) node.free_builtin_data(node.builtin_data);
    TfLiteIntArrayFree(node.node.inputs);
    TfLiteIntArrayFree(node.node.outputs);
    TfLiteIntArrayFree(node.node.temporaries);
  }
  for (size_t i = 0; i < tensors_.size(); ++i) {
    TfLiteIntArrayFree(tensors_[i].dims);
    // owned_memory_ runs parallel to tensors_. Constant tensors have a null entry there, because
    // their bytes belong to the model or to copied_constants_, and freeing null does nothing.
    std::free(owned_memory_[i]);
  }
  for (void* buffer : persistent_buffers_) std::free(buffer);
}

// Kernels see the tensor table only through this pointer and size. It must run after each change
// to the length of tensors_, since growth can move the elements and leave the old pointer
// dangling.
void Interpreter::SyncContext() {
  context_.tensors = tensors_.data();
  context_.tensors_size = tensors_.size();
}

// Returns null for an index out of range, including the -1 that marks an omitted operator input;
// WorkPerInvoke relies on this to skip such entries.
TfLiteTensor* Interpreter::tensor(int index) {
  if (index < 0 || static_cast<size_t>(index) >= tensors_.size()) return nullptr;
  return &tensors_[index];
}

const TfLiteTensor* Interpreter::tensor(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= tensors_.size()) return nullptr;
  return &tensors_[index];
}

// Two lookups: the position selects an entry of inputs_, and that entry is the tensor's index.
// With inputs_ = {7, 2}, position 1 gives tensor 2, and position 2 gives null.
TfLiteTensor* Interpreter::input_tensor(size_t position) {
  return position < inputs_.size() ? tensor(inputs_[position]) : nullptr;
}

TfLiteTensor* Interpreter::output_tensor(size_t position) {
  return position < outputs_.size() ? tensor(outputs_[position]) : nullptr;
}

void Interpreter::ReportError(const char* format, va_list args) {
  reporter_->Report(format, args);
}

// Appends blank tensors and returns the index of the first: with 10 tensors present, a count of 2
// sets *first to 10 and creates 10 and 11. The kernel is left to set type and shape. The table may
// move, so a kernel must fetch its tensor pointers again after this call.
TfLiteStatus Interpreter::AddTensors(int count, int* first) {
  if (count < 0 || count > kMaxAddedTensors) {
    reporter_->Report("Cannot add %d tensors.", count);
    return kTfLiteError;
  }
  *first = static_cast<int>(tensors_.size());
  for (int i = 0; i < count; ++i) {
    TfLiteTensor added{};
    added.type = kTfLiteNoType;
    added.dims = TfLiteIntArrayCreate(0);
    // AllocateMemory changes this to kTfLiteArenaRw when the tensor receives memory, unless the
    // kernel has chosen another allocation type by then.
    added.allocation_type = kTfLiteMemNone;
    added.name = "";
    tensors_.push_back(added);
    // Keeps owned_memory_ the same length as tensors_; AllocateMemory and the destructor index
    // both with one counter.
    owned_memory_.push_back(nullptr);
  }
  SyncContext();
  return kTfLiteOk;
}

// Takes ownership of new_size on each path: it becomes the tensor's dims on success and is freed
// on refusal, so the caller must not use or free it afterwards. Only the shape and byte count
// change here.
TfLiteStatus Interpreter::ResizeTensor(TfLiteTensor* target, TfLiteIntArray* new_size) {
  const bool ours = target >= tensors_.data() && target < tensors_.data() + tensors_.size();
  size_t bytes = 0;
  TfLiteStatus status = kTfLiteError;
  if (!ours) {
    reporter_->Report("ResizeTensor was given a tensor of another interpreter.");
  } else if (invoking_) {
    reporter_->Report("Tensors cannot be resized during invoke.");
  } else if (target->allocation_type == kTfLiteMmapRo) {
    reporter_->Report("Tensor '%s' is constant and cannot be resized.", target->name);
  } else if (!TensorBytes(new_size, target->type, &bytes)) {
    reporter_->Report("Tensor '%s' cannot take the shape asked for.", target->name);
  } else {
    TfLiteIntArrayFree(target->dims);
    target->dims = new_size;
    target->bytes = bytes;
    // The data pointer still refers to the memory for the old shape, so Invoke must refuse to run
    // until AllocateTensors succeeds again.
    allocated_ = false;
    return kTfLiteOk;
  }
  TfLiteIntArrayFree(new_size);
  return status;
}

// Returns zeroed memory that lives until the interpreter is destroyed; kernels must not free it.
// AllocateTensors does not release buffers from earlier calls. Null means that the request exceeds
// the limit for a tensor or that memory ran out.
void* Interpreter::AllocatePersistentBuffer(size_t bytes) {
  if (bytes > kMaxTensorBytes) return nullptr;
  void* buffer = AllocateZeroed(bytes);
  if (buffer != nullptr) persistent_buffers_.push_back(buffer);
  return buffer;
}

TfLiteStatus Interpreter::AllocateMemory() {
  size_t total = 0;
  for (const TfLiteTensor& t : tensors_) {
    size_t bytes = 0;
    // This pass only adds up sizes, so that a model over the total limit is refused before the
    // first allocation. Shapes that cannot be sized are skipped here and reported by the loop
    // below.
    if (t.allocation_type == kTfLiteMmapRo || !TensorBytes(t.dims, t.type, &bytes)) continue;
    total += bytes;
  }
  if (total > kMaxArenaBytes) {
    reporter_->Report("The model's tensors need %zu bytes, more than this interpreter holds.", total);
    return kTfLiteError;
  }
  for (size_t i = 0; i < tensors_.size(); ++i) {
    TfLiteTensor& t = tensors_[i];
    if (t.allocation_type == kTfLiteMmapRo) continue;
    size_t bytes = 0;
    // Kernels may set a type after resizing: the size is worked out again here.
    if (!TensorBytes(t.dims, t.type, &bytes)) {
      reporter_->Report("Tensor %zu ('%s') has a shape that cannot be allocated.", i, t.name);
      return kTfLiteError;
    }
    if (t.allocation_type == kTfLiteArenaRwPersistent && owned_memory_[i] != nullptr &&
        bytes == t.bytes) {
      continue;
    }
    std::free(owned_memory_[i]);
    // Ordinary arena tensors get fresh memory on each pass, so callers must fetch data pointers
    // and write inputs again after AllocateTensors. The result is stored even when null, which
    // keeps the destructor from freeing the old block a second time.
    owned_memory_[i] = AllocateZeroed(bytes);
    if (owned_memory_[i] == nullptr) {
      reporter_->Report("Out of memory for tensor %zu (%zu bytes).", i, bytes);
      t.data.raw = nullptr;
      return kTfLiteError;
    }
    t.data.raw = owned_memory_[i];
    t.bytes = bytes;
    if (t.allocation_type == kTfLiteMemNone) t.allocation_type = kTfLiteArenaRw;
    // Fresh memory is all zero bytes, which is not the real value zero for a quantized tensor
    // whose zero point differs from 0.
    if (t.is_variable) FillWithZeroPoint(t);
  }
  return kTfLiteOk;
}

// Estimates the cost of one run. A node with work 12, inputs of 4 and 3 elements and an output of
// 3 elements counts 1 + 12 + 4 + 3 + 3 = 23. It must follow prepare, which can set the work, the
// temporaries and the shapes.
int64_t Interpreter::WorkPerInvoke() const {
  int64_t total = 0;
  auto add = [&total](int64_t amount) {
    // A negative amount or an overflow pins the total at INT64_MAX. Later positive amounts
    // overflow again and keep it there, so an absurd model cannot slip under the limit.
    if (amount < 0 || __builtin_add_overflow(total, amount, &total)) total = INT64_MAX;
  };
  auto add_elements = [&](const TfLiteIntArray* list) {
    if (list == nullptr) return;
    for (int k = 0; k < list->size; ++k) {
      const TfLiteTensor* t = tensor(list->data[k]);
      if (t != nullptr) add(ElementCount(t->dims));
    }
  };
  for (const Node& n : nodes_) {
    add(1 + n.node.work);
    add_elements(n.node.inputs);
    add_elements(n.node.outputs);
    add_elements(n.node.temporaries);
  }
  return total;
}

TfLiteStatus Interpreter::AllocateTensors() {
  if (invoking_) return kTfLiteError;
  // Cleared first and set again only at the very end, so that a failure at any step below leaves
  // Invoke refusing to run.
  allocated_ = false;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    Node& n = nodes_[i];
    // prepare may run many times over the life of a node; dropping the earlier temporaries and
    // work lets each run start from the same state.
    TfLiteIntArrayFree(n.node.temporaries);
    n.node.temporaries = TfLiteIntArrayCreate(0);
    n.node.work = 0;
    if (n.registration.prepare != nullptr &&
        n.registration.prepare(&context_, &n.node) != kTfLiteOk) {
      reporter_->Report("Node number %zu (%s) failed to prepare.", i, RegistrationName(&n.registration));
      return kTfLiteError;
    }
  }
  work_per_invoke_ = WorkPerInvoke();
  // Checked before AllocateMemory, so a model that is too expensive is turned away without its
  // tensors being allocated.
  if (work_per_invoke_ > kMaxModelWork) {
    reporter_->Report(
        "One invoke of this model would do %lld operations (multiply-adds and element reads "
        "and writes); this interpreter runs at most %lld.",
        static_cast<long long>(work_per_invoke_), static_cast<long long>(kMaxModelWork));
    return kTfLiteError;
  }
  if (AllocateMemory() != kTfLiteOk) return kTfLiteError;
  allocated_ = true;
  return kTfLiteOk;
}

// Stops at the first kernel that fails, leaving later outputs as they were. A registration without
// an invoke function counts as a failure. The allocated_ flag is kept, so the caller may invoke
// again.
TfLiteStatus Interpreter::Invoke() {
  if (!allocated_) {
    reporter_->Report("Invoke called on an interpreter whose tensors are not allocated.");
    return kTfLiteError;
  }
  // While this is set, ResizeTensor and AllocateTensors refuse to act, which keeps shapes and
  // buffers fixed under a running kernel. Both exits must clear it, or the interpreter could never
  // be resized or reallocated again.
  invoking_ = true;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    Node& n = nodes_[i];
    if (n.registration.invoke == nullptr ||
        n.registration.invoke(&context_, &n.node) != kTfLiteOk) {
      reporter_->Report("Node number %zu (%s) failed to invoke.", i, RegistrationName(&n.registration));
      invoking_ = false;
      return kTfLiteError;
    }
  }
  invoking_ = false;
  return kTfLiteOk;
}

// Covers the variable tensors listed in the model, whose indices the builder collected. Memory and
// shapes stay as they are, so no new AllocateTensors call is needed.
TfLiteStatus Interpreter::ResetVariableTensors() {
  for (int index : variables_) FillWithZeroPoint(tensors_[index]);
  return kTfLiteOk;
}

TfLiteStatus Interpreter::ResizeTensorHook(TfLiteContext* context, TfLiteTensor* tensor,
                                           TfLiteIntArray* new_size) {
  return static_cast<Interpreter*>(context->impl_)->ResizeTensor(tensor, new_size);
}

// A C-style variadic callback cannot pass its arguments on directly, so they travel as a va_list
// to the reporter's virtual overload.
void Interpreter::ReportErrorHook(TfLiteContext* context, const char* format, ...) {
  va_list args;
  va_start(args, format);
  static_cast<Interpreter*>(context->impl_)->ReportError(format, args);
  va_end(args);
}

TfLiteStatus Interpreter::AddTensorsHook(TfLiteContext* context, int count, int* first) {
  return static_cast<Interpreter*>(context->impl_)->AddTensors(count, first);
}

void* Interpreter::AllocatePersistentBufferHook(TfLiteContext* context, size_t bytes) {
  return static_cast<Interpreter*>(context->impl_)->AllocatePersistentBuffer(bytes);
}

// --- InterpreterBuilder ------------------------------------------------------

InterpreterBuilder::InterpreterBuilder(const FlatBufferModel& model, const OpResolver& resolver,
                                       ErrorReporter* reporter)
    : model_(model),
      resolver_(resolver),
      reporter_(reporter != nullptr ? reporter : model.error_reporter()) {}

namespace {

// Builds the tensors of subgraph 0 from the verified model.
class GraphReader {
 public:
  GraphReader(const schema::Model& model, ErrorReporter* reporter)
      : model_(model), reporter_(reporter) {}

  // Returns false so that checks can report and leave in one statement. The format attribute
  // counts the implicit this as argument 1, hence 2 for the format and 3 for the first value.
  bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    reporter_->Report(format, args);
    va_end(args);
    return false;
  }

  // Fills one entry of the interpreter's table. On failure the entry may be half filled; its dims
  // are then freed by the interpreter's destructor. A tensor starts as writable arena memory and
  // becomes read-only only once constant data has been found and checked.
  bool ReadTensor(int index, const schema::Tensor& file, TfLiteTensor* t,
                  std::vector<std::unique_ptr<uint8_t[]>>* copies) {
    *t = TfLiteTensor{};
    t->name = file.name() != nullptr ? file.name()->c_str() : "";
    if (!FromFileType(file.type(), &t->type)) {
      return Fail("Tensor %d ('%s') has type %d, which this interpreter does not hold.", index,
                  t->name, file.type());
    }
    if (file.has_sparsity()) return Fail("Tensor %d ('%s') is sparse, which is not supported.", index, t->name);
    if (file.external_buffer() != 0) {
      return Fail("Tensor %d ('%s') keeps its data in another file, which is not supported.", index, t->name);
    }
    const auto* shape = file.shape();
    if (shape != nullptr && shape->size() > static_cast<flatbuffers::uoffset_t>(kMaxTensorRank)) {
      return Fail("Tensor %d ('%s') has %u dimensions.", index, t->name, shape->size());
    }
    t->dims = ArrayFrom(shape);
    if (t->dims == nullptr || !TensorBytes(t->dims, t->type, &t->bytes)) {
      return Fail("Tensor %d ('%s') has a shape that cannot be held.", index, t->name);
    }
    // Must come after dims is set, because per-channel scales are checked against the shape.
    if (!ReadQuantization(index, file, t)) return false;
    t->is_variable = file.is_variable();
    t->allocation_type = kTfLiteArenaRw;

    const uint32_t buffer_index = file.buffer();
    // Index 0 means that the tensor has no constant data. An existing but empty buffer, below, is
    // treated in the same way.
    if (buffer_index == 0) return true;
    const auto* buffers = model_.buffers();
    if (buffers == nullptr || buffer_index >= buffers->size()) {
      return Fail("Tensor %d ('%s') refers to buffer %u, which does not exist.", index, t->name,
                  buffer_index);
    }
    const schema::Buffer* buffer = buffers->Get(buffer_index);
    if (buffer->offset() > 1) {
      return Fail("Tensor %d ('%s') has data outside the model's tables, which is not supported.",
                  index, t->name);
    }
    const auto* data = buffer->data();
    if (data == nullptr || data->size() == 0) return true;
    // The sizes must match exactly, since kernels work from the shape: float32 dimensions {2, 2}
    // need 16 bytes, and fewer would let a kernel read past the buffer.
    if (data->size() != t->bytes) {
      return Fail("Tensor %d ('%s') has %u bytes of data for a shape of %zu bytes.", index, t->name,
                  data->size(), t->bytes);
    }
    if (t->is_variable) return Fail("Tensor %d ('%s') is variable but constant.", index, t->name);
    const uint8_t* bytes = data->data();
    // Int64 data at address 1004 is copied, because 1004 % 8 is 4, while float32 data there is
    // used in place, because 1004 % 4 is 0.
    if (reinterpret_cast<uintptr_t>(bytes) % TfLiteTypeGetSize(t->type) != 0) {
      // Not aligned for its elements: kept as an aligned copy.
      copies->emplace_back(new (std::nothrow) uint8_t[t->bytes]);
      if (copies->back() == nullptr) return Fail("Out of memory for tensor %d.", index);
      std::memcpy(copies->back().get(), bytes, t->bytes);
      bytes = copies->back().get();
    }
    // Points into the model or into the copy held by copied_constants_. owned_memory_ stays null
    // for this tensor, so the interpreter does not free the pointer as its own.
    t->data.raw_const = bytes;
    t->allocation_type = kTfLiteMmapRo;
    return true;
  }

 private:
  // The verifier only holds a vector to 4-byte alignment, so a file's 64-bit zero
  // points may sit off their natural boundary: read them byte-wise.
  static int64_t ZeroPointAt(const flatbuffers::Vector<int64_t>& v, size_t i) {
    int64_t z;
    std::memcpy(&z, v.Data() + i * sizeof(int64_t), sizeof z);
    // FlatBuffers store integers in little-endian order; this swaps the bytes on a big-endian host
    // and changes nothing elsewhere.
    return flatbuffers::EndianScalar(z);
  }

  bool ReadQuantization(int index, const schema::Tensor& file, TfLiteTensor* t) {
    const schema::QuantizationParameters* q = file.quantization();
    if (q == nullptr) return true;
    if (q->details_type() != 0) {
      return Fail("Tensor %d ('%s') uses a quantization scheme that is not supported.", index, t->name);
    }
    const auto* scale = q->scale();
    const auto* zero_point = q->zero_point();
    const size_t scales = scale == nullptr ? 0 : scale->size();
    const size_t zero_points = zero_point == nullptr ? 0 : zero_point->size();
    // Zero points may be left out altogether, which means 0, or must come one per scale.
    if (zero_points != 0 && zero_points != scales) {
      return Fail("Tensor %d ('%s') has %zu scales and %zu zero points.", index, t->name, scales,
                  zero_points);
    }
    if (scales > 1) {
      const int axis = q->quantized_dimension();
      // With 3 scales and quantized dimension 0, the tensor must have a size of 3 along dimension
      // 0. A single scale applies to the whole tensor and needs no axis.
      if (axis < 0 || axis >= t->dims->size || static_cast<size_t>(t->dims->data[axis]) != scales) {
        return Fail("Tensor %d ('%s') has per-channel scales that do not match its shape.", index,
                    t->name);
      }
    }
    for (size_t i = 0; i < zero_points; ++i) {
      const int64_t z = ZeroPointAt(*zero_point, i);
      // The file stores 64-bit zero points but params holds 32 bits, so the range is checked
      // before the narrowing cast below.
      if (z < INT32_MIN || z > INT32_MAX) {
        return Fail("Tensor %d ('%s') has a zero point out of range.", index, t->name);
      }
    }
    t->quantization_channels = static_cast<int>(scales);
    if (scales > 0) {
      // Only the first scale and zero point are kept in params; quantization_channels records how
      // many scales there were.
      t->params.scale = scale->Get(0);
      t->params.zero_point = zero_points > 0 ? static_cast<int32_t>(ZeroPointAt(*zero_point, 0)) : 0;
    }
    return true;
  }

  const schema::Model& model_;
  ErrorReporter* reporter_;
};

}  // namespace

// Checks the graph in stages and hands it over only when complete. The previous *result is
// destroyed at once, even if the build then fails. Until the final move, the local unique_ptr owns
// everything, so each early return frees the partial graph.
TfLiteStatus InterpreterBuilder::operator()(std::unique_ptr<Interpreter>* result) {
  result->reset();
  const schema::Model* model = model_.GetModel();
  GraphReader reader(*model, reporter_);
  if (!model->has_version() || model->version() != 3) {
    reporter_->Report("Model version %u is not supported; this interpreter reads version 3.",
                      model->version());
    return kTfLiteError;
  }
  const auto* subgraphs = model->subgraphs();
  if (subgraphs == nullptr || subgraphs->size() == 0) {
    reporter_->Report("The model has no subgraph.");
    return kTfLiteError;
  }
  const schema::SubGraph* graph = subgraphs->Get(0);
  std::unique_ptr<Interpreter> interpreter(new Interpreter(reporter_));

  // Tensors.
  const auto* tensors = graph->tensors();
  const int tensor_count = tensors == nullptr ? 0 : static_cast<int>(tensors->size());
  // Both tables get their full length before reading starts, so the addresses passed to ReadTensor
  // stay valid and the destructor can walk the two together after a failure.
  interpreter->tensors_.resize(tensor_count);
  interpreter->owned_memory_.resize(tensor_count, nullptr);
  for (int i = 0; i < tensor_count; ++i) {
    if (!reader.ReadTensor(i, *tensors->Get(i), &interpreter->tensors_[i],
                           &interpreter->copied_constants_)) {
      return kTfLiteError;
    }
    if (interpreter->tensors_[i].is_variable) interpreter->variables_.push_back(i);
  }
  interpreter->SyncContext();

  auto read_list = [&](const schema::Vector<int32_t>* list, const char* what,
                       std::vector<int>* out) {
    // A missing list counts as empty. Indices are checked here because later code, such as the
    // constant-input check, uses them without looking again.
    if (list == nullptr) return true;
    for (flatbuffers::uoffset_t i = 0; i < list->size(); ++i) {
      int index = list->Get(i);
      if (index < 0 || index >= tensor_count) {
        reporter_->Report("The subgraph's %s list names tensor %d of %d.", what, index, tensor_count);
        return false;
      }
      out->push_back(index);
    }
    return true;
  };
  if (!read_list(graph->inputs(), "input", &interpreter->inputs_) ||
      !read_list(graph->outputs(), "output", &interpreter->outputs_)) {
    return kTfLiteError;
  }
  for (int index : interpreter->inputs_) {
    // Callers write into input tensors, and a constant one may point straight into the model's
    // bytes.
    if (IsConstantTensor(&interpreter->tensors_[index])) {
      reporter_->Report("Input tensor %d is constant.", index);
      return kTfLiteError;
    }
  }

  // Operators.
  const auto* codes = model->operator_codes();
  const auto* operators = graph->operators();
  const int op_count = operators == nullptr ? 0 : static_cast<int>(operators->size());
  interpreter->nodes_.reserve(op_count);
  for (int i = 0; i < op_count; ++i) {
    const schema::Operator* op = operators->Get(i);
    if (codes == nullptr || op->opcode_index() >= codes->size()) {
      reporter_->Report("Operator %d has opcode index %u of %u.", i, op->opcode_index(),
                        codes == nullptr ? 0u : codes->size());
      return kTfLiteError;
    }
    const schema::OperatorCode* code = codes->Get(op->opcode_index());
    const int32_t builtin = code->code();
    const int version = code->version();
    if (op->builtin_options_2_type() != 0 || op->large_custom_options_offset() > 1) {
      reporter_->Report("Operator %d uses options this interpreter does not read.", i);
      return kTfLiteError;
    }
    const TfLiteRegistration* registration = nullptr;
    // Custom operators are looked up by name and builtin ones by number, both together with the
    // version the model asks for.
    if (builtin == BuiltinOperator_CUSTOM) {
      if (code->custom_code() == nullptr) {
        reporter_->Report("Operator %d is custom but has no name.", i);
        return kTfLiteError;
      }
      registration = resolver_.FindOp(code->custom_code()->c_str(), version);
      if (registration == nullptr) {
        reporter_->Report("Didn't find custom operator '%s' version '%d'.",
                          code->custom_code()->c_str(), version);
        return kTfLiteError;
      }
    } else {
      registration = resolver_.FindOp(builtin, version);
      if (registration == nullptr) {
        reporter_->Report("Didn't find op for builtin opcode '%s' version '%d'.",
                          BuiltinOperatorName(builtin), version);
        return kTfLiteError;
      }
    }

    Interpreter::Node node;
    node.registration = *registration;
    if (registration->custom_name != nullptr) {
      // The string sits behind a shared_ptr so that copying the node into nodes_ shares the same
      // characters. A plain string member could move its characters and leave
      // registration.custom_name dangling.
      node.custom_name = std::make_shared<const std::string>(registration->custom_name);
      node.registration.custom_name = node.custom_name->c_str();
    }
    node.node.inputs = ArrayFrom(op->inputs());
    node.node.outputs = ArrayFrom(op->outputs());
    interpreter->nodes_.push_back(node);  // owned from here on, freed with the interpreter
    TfLiteNode& added = interpreter->nodes_.back().node;
    if (added.inputs == nullptr || added.outputs == nullptr) {
      reporter_->Report("Out of memory for operator %d.", i);
      return kTfLiteError;
    }
    for (int k = 0; k < added.inputs->size; ++k) {
      int index = added.inputs->data[k];
      // An input of -1 marks an optional tensor that was left out; outputs, checked below, have no
      // such form.
      if (index < -1 || index >= tensor_count) {
        reporter_->Report("Operator %d (%s) has input tensor %d of %d.", i,
                          RegistrationName(registration), index, tensor_count);
        return kTfLiteError;
      }
    }
    for (int k = 0; k < added.outputs->size; ++k) {
      int index = added.outputs->data[k];
      if (index < 0 || index >= tensor_count) {
        reporter_->Report("Operator %d (%s) has output tensor %d of %d.", i,
                          RegistrationName(registration), index, tensor_count);
        return kTfLiteError;
      }
      if (IsConstantTensor(&interpreter->tensors_[index])) {
        reporter_->Report("Operator %d (%s) writes constant tensor %d.", i,
                          RegistrationName(registration), index);
        return kTfLiteError;
      }
    }
    if (builtin == BuiltinOperator_CUSTOM) {
      const auto* options = op->custom_options();
      if (options != nullptr) {
        // Not copied: the kernel reads these bytes from the model itself.
        added.custom_initial_data = options->data();
        added.custom_initial_data_size = static_cast<int>(options->size());
      }
    } else {
      internal::ParsedOptions parsed;
      std::string error;
      bool ok = internal::ParseBuiltinOptions(builtin, *op, &parsed, &error);
      // Attached to the node before the result is checked, so that data left by a failed parse is
      // also freed by the destructor.
      interpreter->nodes_.back().builtin_data = parsed.data;
      interpreter->nodes_.back().free_builtin_data = parsed.free;
      if (!ok) {
        reporter_->Report("Operator %d (%s) has %s.", i, RegistrationName(registration),
                          error.c_str());
        return kTfLiteError;
      }
      added.builtin_data = parsed.data;
    }
  }

  // Operators run in file order, each tensor has at most one writer, and nothing
  // is read before its writer has run: so the shapes a kernel sees when it is
  // prepared are the shapes its tensors keep. Each tensor carries the last
  // operator that read it, so that these checks take one pass over the lists.
  std::vector<int> writer(static_cast<size_t>(tensor_count), -1);
  std::vector<int> last_reader(static_cast<size_t>(tensor_count), -1);
  for (int i = 0; i < op_count; ++i) {
    const TfLiteNode& node = interpreter->nodes_[i].node;
    for (int k = 0; k < node.inputs->size; ++k) {
      // All inputs of operator i are recorded before its outputs are examined, so finding i again
      // in last_reader below means that the operator reads and writes the same tensor.
      if (node.inputs->data[k] >= 0) last_reader[node.inputs->data[k]] = i;
    }
    for (int k = 0; k < node.outputs->size; ++k) {
      const int index = node.outputs->data[k];
      if (writer[index] != -1) {
        reporter_->Report("Tensor %d is written by operators %d and %d.", index, writer[index], i);
        return kTfLiteError;
      }
      writer[index] = i;
      if (last_reader[index] == i) {
        reporter_->Report("Operator %d writes its own input tensor %d.", i, index);
        return kTfLiteError;
      }
    }
  }
  for (int i = 0; i < op_count; ++i) {
    const TfLiteNode& node = interpreter->nodes_[i].node;
    for (int k = 0; k < node.inputs->size; ++k) {
      const int index = node.inputs->data[k];
      // Needs the finished writer table, hence a second pass. If operator 0 reads tensor 5 and
      // operator 2 writes it, 2 > 0 and the model is refused. A tensor without a writer has -1 and
      // passes, as graph inputs and constants must.
      if (index >= 0 && writer[index] > i) {
        reporter_->Report("Operator %d reads tensor %d before operator %d writes it.", i, index,
                          writer[index]);
        return kTfLiteError;
      }
    }
  }

  // init of every node, in order.
  for (Interpreter::Node& node : interpreter->nodes_) {
    const TfLiteRegistration* registration = &node.registration;
    if (registration->init != nullptr) {
      // A custom kernel receives its raw option bytes and their length. A builtin kernel receives
      // its parsed options through the same char pointer, with length 0, and has to cast it back
      // to its own type.
      const char* buffer = registration->builtin_code == BuiltinOperator_CUSTOM
                               ? static_cast<const char*>(node.node.custom_initial_data)
                               : static_cast<const char*>(node.node.builtin_data);
      size_t length = registration->builtin_code == BuiltinOperator_CUSTOM
                          ? static_cast<size_t>(node.node.custom_initial_data_size)
                          : 0;
      node.node.user_data = registration->init(&interpreter->context_, buffer, length);
    }
    // Set even without an init function, so the destructor still calls free for a registration
    // that provides one.
    node.initialized = true;
  }
  *result = std::move(interpreter);
  return kTfLiteOk;
}

}  // namespace tflite
