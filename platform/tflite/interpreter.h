// platform/tflite/interpreter.h
//
// Interpreter: runs subgraph 0 of a model, operator by operator in file order.
// InterpreterBuilder turns a verified model and an op resolver into an
// interpreter, checking every index, type, shape and constant buffer first.
//
//   InterpreterBuilder(model, resolver) -> init of every node
//   AllocateTensors()                   -> prepare of every node, the work of an
//                                          invoke summed and bounded, then memory
//   Invoke()                            -> invoke of every node
//
// Tensors that are not constant get interpreter-owned, zeroed, 16-byte aligned
// memory; variable tensors hold their zero point until written and after
// ResetVariableTensors(). Not thread-safe: one caller at a time.
//
// Example:
//   std::unique_ptr<Interpreter> interpreter;
//   if (InterpreterBuilder(*model, resolver)(&interpreter) != kTfLiteOk) return;
//   if (interpreter->AllocateTensors() != kTfLiteOk) return;
//   interpreter->typed_input_tensor<float>(0)[0] = 1.0f;
//   interpreter->Invoke();
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/tflite/common.h"
#include "platform/tflite/error_reporter.h"
#include "platform/tflite/model.h"
#include "platform/tflite/op_resolver.h"

namespace tflite {

class Interpreter {
 public:
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Runs every node's prepare, sums the work of one invoke over the graph and
  // refuses a model past kMaxModelWork, then (re)allocates tensor memory.
  TfLiteStatus AllocateTensors();
  // Runs every node; fails when the tensors are not allocated.
  TfLiteStatus Invoke();
  // Sets every variable tensor back to its zero point.
  TfLiteStatus ResetVariableTensors();

  const std::vector<int>& inputs() const { return inputs_; }
  const std::vector<int>& outputs() const { return outputs_; }
  const std::vector<int>& variables() const { return variables_; }
  size_t tensors_size() const { return context_.tensors_size; }
  size_t nodes_size() const { return nodes_.size(); }
  // The work of one invoke as the last AllocateTensors() summed it: each
  // node's multiply-adds plus the elements it reads and writes, plus one.
  int64_t work_per_invoke() const { return work_per_invoke_; }

  // The tensor at an index of the subgraph, or none when out of range.
  TfLiteTensor* tensor(int index);
  const TfLiteTensor* tensor(int index) const;
  // Input and output tensors by their position in the subgraph's lists.
  TfLiteTensor* input_tensor(size_t position);
  TfLiteTensor* output_tensor(size_t position);
  template <typename T>
  T* typed_input_tensor(size_t position) {
    TfLiteTensor* t = input_tensor(position);
    return t == nullptr ? nullptr : static_cast<T*>(t->data.raw);
  }
  template <typename T>
  T* typed_output_tensor(size_t position) {
    TfLiteTensor* t = output_tensor(position);
    return t == nullptr ? nullptr : static_cast<T*>(t->data.raw);
  }

  ErrorReporter* error_reporter() const { return reporter_; }

 private:
  friend class InterpreterBuilder;
  struct Node {
    TfLiteNode node{};
    // A copy: the resolver need not outlive the interpreter.
    TfLiteRegistration registration{};
    std::shared_ptr<const std::string> custom_name;
    void* builtin_data = nullptr;  // owned
    void (*free_builtin_data)(void*) = nullptr;
    bool initialized = false;
  };

  explicit Interpreter(ErrorReporter* reporter);

  TfLiteStatus AddTensors(int count, int* first);
  TfLiteStatus ResizeTensor(TfLiteTensor* tensor, TfLiteIntArray* new_size);
  void* AllocatePersistentBuffer(size_t bytes);
  TfLiteStatus AllocateMemory();
  int64_t WorkPerInvoke() const;
  void ReportError(const char* format, va_list args);
  void SyncContext();

  static TfLiteStatus ResizeTensorHook(TfLiteContext* context, TfLiteTensor* tensor,
                                       TfLiteIntArray* new_size);
  static void ReportErrorHook(TfLiteContext* context, const char* format, ...);
  static TfLiteStatus AddTensorsHook(TfLiteContext* context, int count, int* first);
  static void* AllocatePersistentBufferHook(TfLiteContext* context, size_t bytes);

  ErrorReporter* reporter_;
  TfLiteContext context_{};
  std::vector<TfLiteTensor> tensors_;
  std::vector<void*> owned_memory_;       // per tensor: memory the interpreter owns
  std::vector<void*> persistent_buffers_;
  std::vector<std::unique_ptr<uint8_t[]>> copied_constants_;
  std::vector<Node> nodes_;
  std::vector<int> inputs_;
  std::vector<int> outputs_;
  std::vector<int> variables_;
  int64_t work_per_invoke_ = 0;
  bool allocated_ = false;
  bool invoking_ = false;
};

class InterpreterBuilder {
 public:
  InterpreterBuilder(const FlatBufferModel& model, const OpResolver& resolver,
                     ErrorReporter* reporter = nullptr);

  // Builds the interpreter into *interpreter (none on failure, after reporting
  // why): the model's version must be 3, every operator found in the resolver,
  // every tensor index in range, every constant buffer the size of its tensor.
  TfLiteStatus operator()(std::unique_ptr<Interpreter>* interpreter);

 private:
  const FlatBufferModel& model_;
  const OpResolver& resolver_;
  ErrorReporter* reporter_;
};

}  // namespace tflite
