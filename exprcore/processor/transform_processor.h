// exprcore/processor/transform_processor.h
//
// TransformProcessor: runs one decoded Transform once. Input variables receive the
// input messages, intermediate variables are computed once before any output,
// scoped variables inside the message values that name them, and output variables
// one by one into the output messages. Every value is a WireFieldSet; all sets,
// copies and serialized bytes of a run come from the processor's arena.
//
// Errors are statuses with code 2 and messages of the form
//   "transform_processor:<line>: Pirrel Transform Processor: <text>"
// followed, while an output message is being assembled, by the names of the output
// fields being filled (innermost first). Foreign functions (code 3), the math
// evaluator (codes 3 and 11) and string substitution (code 2) pass their own
// statuses through unchanged. A run past the bounds of the budget in force
// (run_budget.h), or out of memory, ends with code 8.
//
// A processor is used by one thread for one Process() call.
//
// Example:
//   TransformProcessor processor(std::move(transform), nullptr, 0, {});
//   std::string out;
//   std::string* outputs[] = {&out};
//   ByteView inputs[] = {ByteView(input)};
//   absl::Status s = processor.Process(inputs, outputs);
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <google/protobuf/arena.h>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/container/node_hash_map.h"
#include "absl/status/status.h"
#include "absl/types/span.h"
#include "exprcore/ffi/foreign_function_registry.h"
#include "exprcore/processor/parsed_messages.h"
#include "exprcore/processor/run_budget.h"
#include "vistreo/pirrel/impl/empty_message.pb.h"
#include "vistreo/pirrel/transform.pb.h"
#include "exprcore/wire/wire_field_set.h"

namespace vistreo::pirrel {

// How deep a run may nest. A transform that calls itself, directly or through
// nested calls, or a chain of scoped variables that each name the next, would
// otherwise recurse until the thread's stack is exhausted.
struct NestingLimits {
  // Nested transform runs (call values) below the top-level run.
  static constexpr int kMaxCallDepth = 32;
  // Values being evaluated inside one another, over all nested runs.
  static constexpr int kMaxValueDepth = 1000;
};

class TransformProcessor {
 public:
  // Takes the transform over. `first_block` (used only when its size is not 0) is
  // the arena's first block, owned by the caller.
  TransformProcessor(std::unique_ptr<Transform> transform, char* first_block,
                     size_t first_block_size, ForeignFunctionRegistry registry,
                     LoggingDelegate* delegate = nullptr);
  // Borrows the transform, which must outlive the processor.
  TransformProcessor(const Transform* transform, char* first_block, size_t first_block_size,
                     ForeignFunctionRegistry registry, LoggingDelegate* delegate = nullptr);
  TransformProcessor(const TransformProcessor&) = delete;
  TransformProcessor& operator=(const TransformProcessor&) = delete;

  // Runs the transform: input variable i reads inputs[i] (not copied; it must stay
  // valid for the call), output variable i fills outputs[i] with the serialized
  // output message. On failure every output is emptied. Raises nothing: a budget
  // overrun (see run_budget.h), an allocation failure or any other exception of
  // the run ends it with a status.
  absl::Status Process(absl::Span<const ByteView> inputs, absl::Span<std::string* const> outputs);

 private:
  // Where a nested run starts: the depth of calls and of values above it.
  struct Nesting {
    int calls = 0;
    int values = 0;
  };
  TransformProcessor(const Transform* transform, ForeignFunctionRegistry registry,
                     LoggingDelegate* delegate, Nesting nesting);
  static google::protobuf::ArenaOptions ArenaOptionsFor(char* first_block, size_t size);

  // Process() without its exception barrier.
  absl::Status ProcessOrThrow(absl::Span<const ByteView> inputs,
                              absl::Span<std::string* const> outputs);
  // The run itself, in its steps.
  absl::Status Evaluate(absl::Span<const ByteView> inputs,
                        absl::Span<impl::EmptyMessage* const> outputs);
  absl::Status BuildTables();
  absl::Status BindInputsAndIntermediates(absl::Span<const ByteView> inputs);
  absl::Status AssignOutput(const WireFieldSet& value, impl::EmptyMessage* output);

  // Value evaluation: appends the fields of `value`, numbered `number`, to `target`.
  absl::Status EvaluateValue(const Value& value, int32_t number, WireFieldSet* target,
                             bool in_update);
  absl::Status EvaluateVariable(const VariableValue& value, int32_t number, WireFieldSet* target);
  absl::Status WalkSteps(const VariableValue& value, std::shared_ptr<const internal::ParsedMessage> current,
                         int32_t number, WireFieldSet* target);
  absl::Status EvaluateMessage(const Value& value, int32_t number, WireFieldSet* target,
                               bool in_update);
  absl::Status EvaluateChoose(const ChooseValue& value, int32_t number, WireFieldSet* target);
  absl::Status EvaluateMap(const MapValue& value, int32_t number, WireFieldSet* target);
  absl::Status EvaluateConstant(const ConstantValue& value, int32_t number, WireFieldSet* target);
  absl::Status EvaluateRepeated(const RepeatedValue& value, int32_t number, WireFieldSet* target);
  absl::Status EvaluateUpdate(const UpdateValue& value, int32_t number, WireFieldSet* target);
  absl::Status EvaluateCall(const CallValue& value, int32_t number, WireFieldSet* target);
  absl::Status EvaluateForeignFunction(const FFIValue& value, int32_t number,
                                       WireFieldSet* target);
  absl::Status EvaluateField(const FieldValue& value, int32_t number, WireFieldSet* target);

  // Operators and conversions.
  absl::Status EvaluateBinary(const BinaryOpValue& value, int32_t number, WireFieldSet* target);
  absl::Status EvaluateUnary(const UnaryOpValue& value, int32_t number, WireFieldSet* target);
  absl::Status EvaluateNAry(const Value& value, int32_t number, WireFieldSet* target);
  absl::Status EvaluateMath(const Value& value, int32_t number, WireFieldSet* target);
  absl::Status EvaluateSubstitute(const NAryOpValue& value, int32_t number, WireFieldSet* target);
  absl::Status NumericConvert(const WireFieldSet& operand, int from_kind, UnaryOpType op,
                              int32_t number, WireFieldSet* target);
  absl::Status StringConvert(const WireFieldSet& operand, int32_t type_id, ByteView* text);

  // Steps shared by several kinds.
  absl::Status LookupVariable(int32_t id, WireFieldSet** value);
  absl::Status SingleMessageInto(const WireFieldSet& set, WireFieldSet* target);
  void StoreMessage(const WireFieldSet& set, int32_t number, WireFieldSet* target);
  absl::Status ClearAccumulatorFields(absl::Span<const int32_t> numbers);
  absl::Status IndexValue(const WireField& field, int32_t* index);
  absl::Status IsTrue(const WireField& field, bool* truth);
  // The id check of every binding, then the binding to an empty set.
  absl::Status Bind(int32_t id, WireFieldSet** value);
  void Unbind(int32_t id) { variable_values_.erase(id); }
  std::optional<int> TypeKindOf(int32_t type_id) const;
  ByteView CopyToArena(absl::string_view bytes);
  WireFieldSet NewSet() { return WireFieldSet(&arena_); }

  // A processor error (code 2) with the output-field context when there is one;
  // `line` is the text's published line number, written PublishedLine(n)
  // (exprcore/errors/error_stream.h).
  absl::Status MakeProcessorError(absl::string_view text, int line, bool with_context = true);

  std::unique_ptr<Transform> owned_transform_;
  const Transform* transform_;
  google::protobuf::Arena arena_;
  // The messages paths read, parsed into the arena once each.
  internal::ParsedMessages parsed_messages_{&arena_};
  ForeignFunctionRegistry registry_;
  LoggingDelegate* delegate_;
  // The budget in force when the processor was made (null: unbounded).
  RunBudget* budget_;
  Nesting nesting_;
  int value_depth_ = 0;

  std::vector<const Variable*> input_variables_;
  std::vector<const Variable*> output_variables_;
  std::vector<const Variable*> scoped_variables_;
  std::vector<const Variable*> intermediate_variables_;
  // Node-based, so that a bound set stays put while others are bound and unbound.
  absl::node_hash_map<int32_t, WireFieldSet> variable_values_;
  absl::flat_hash_set<int32_t> accumulator_type_ids_;
  std::vector<int32_t> update_accumulators_;
  absl::flat_hash_map<int32_t, int> type_kinds_;
  // (parent type id, field tag) of the message fields being filled.
  std::vector<std::pair<int32_t, int32_t>> output_field_path_;
};

}  // namespace vistreo::pirrel
