/*
 * Runs a transform: it takes serialized input messages, evaluates the transform's output variables
 * and writes one serialized message for each. Process turns exceptions into statuses around
 * ProcessOrThrow, which calls Evaluate and serializes the results. Evaluate sorts the declared
 * variables into tables, binds inputs and then intermediates to ids, and evaluates the outputs
 * against those bindings. Values are sets of wire fields kept in one arena, so the bindings must
 * be dropped before the arena is reset. Errors go through MakeProcessorError, which adds the path
 * of the output field being assigned.
 */
#include "exprcore/processor/transform_processor.h"

#include <climits>
#include <cstring>

#include "absl/strings/str_cat.h"
#include "exprcore/errors/error_stream.h"
#include "base/status/status_builder.h"

namespace vistreo::pirrel {

namespace {

// Arena blocks: the first one 256 bytes, later ones growing up to 32 KiB.
constexpr size_t kStartBlockSize = 256;
constexpr size_t kMaxBlockSize = 32768;

}  // namespace

// The first block, when given, is the caller's memory: the arena uses it but never frees it, so it
// has to outlive the processor.
google::protobuf::ArenaOptions TransformProcessor::ArenaOptionsFor(char* first_block,
                                                                   size_t size) {
  google::protobuf::ArenaOptions options;
  options.start_block_size = kStartBlockSize;
  options.max_block_size = kMaxBlockSize;
  // Blocks come through the run's budget, which bounds what the run holds.
  options.block_alloc = &RunBudget::AllocateBlock;
  options.block_dealloc = &RunBudget::FreeBlock;
  // A size of 0 means there is no first block, as in the constructor for nested runs, and the
  // arena then gets all its memory from the budget.
  if (size != 0) {
    options.initial_block = first_block;
    options.initial_block_size = size;
  }
  return options;
}

// Takes ownership of the transform. The raw pointer is read from owned_transform_ because the
// parameter is already empty after the move.
TransformProcessor::TransformProcessor(std::unique_ptr<Transform> transform, char* first_block,
                                       size_t first_block_size, ForeignFunctionRegistry registry,
                                       LoggingDelegate* delegate)
    : owned_transform_(std::move(transform)),
      transform_(owned_transform_.get()),
      arena_(ArenaOptionsFor(first_block, first_block_size)),
      registry_(std::move(registry)),
      delegate_(delegate),
      budget_(RunBudget::Current()) {}

// Borrows the transform, which must stay alive and unchanged during a run, since the variable
// tables hold pointers into it.
TransformProcessor::TransformProcessor(const Transform* transform, char* first_block,
                                       size_t first_block_size, ForeignFunctionRegistry registry,
                                       LoggingDelegate* delegate)
    : transform_(transform),
      arena_(ArenaOptionsFor(first_block, first_block_size)),
      registry_(std::move(registry)),
      delegate_(delegate),
      budget_(RunBudget::Current()) {}

TransformProcessor::TransformProcessor(const Transform* transform,
                                       ForeignFunctionRegistry registry,
                                       LoggingDelegate* delegate, Nesting nesting)
    : TransformProcessor(transform, nullptr, 0, std::move(registry), delegate) {
  // Set in the body because a constructor that delegates cannot also initialize members.
  nesting_ = nesting;
}

// No exception leaves this method, and a failed run leaves no partial output behind.
absl::Status TransformProcessor::Process(absl::Span<const ByteView> inputs,
                                         absl::Span<std::string* const> outputs) {
  absl::Status status;
  try {
    status = ProcessOrThrow(inputs, outputs);
  } catch (...) {
    status = StatusOfCurrentException("Transform run");
  }
  // ProcessOrThrow clears the outputs when it returns an error, but an exception skips that,
  // possibly after some outputs were already written.
  if (!status.ok()) {
    for (std::string* output : outputs) output->clear();
  }
  return status;
}

// Outputs are first built as messages and written to the strings only after the whole evaluation
// has succeeded.
absl::Status TransformProcessor::ProcessOrThrow(absl::Span<const ByteView> inputs,
                                                absl::Span<std::string* const> outputs) {
  std::vector<std::unique_ptr<impl::EmptyMessage>> messages;
  std::vector<impl::EmptyMessage*> message_pointers;
  messages.reserve(outputs.size());
  for (size_t i = 0; i < outputs.size(); ++i) {
    messages.push_back(std::make_unique<impl::EmptyMessage>());
    message_pointers.push_back(messages.back().get());
  }
  absl::Status status = Evaluate(inputs, message_pointers);
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (!status.ok()) {
      outputs[i]->clear();
    } else {
      // An EmptyMessage writes back exactly the unknown fields it parsed.
      messages[i]->SerializeToString(outputs[i]);
    }
    // Frees each message as soon as it is written, so that parsed and serialized copies of all
    // outputs don't exist side by side.
    messages[i].reset();
  }
  return status;
}

absl::Status TransformProcessor::Evaluate(absl::Span<const ByteView> inputs,
                                          absl::Span<impl::EmptyMessage* const> outputs) {
  // Needed for each run, because a successful run empties the registry at its end.
  RegisterCoreFunctions(&registry_, delegate_);
  RETURN_IF_ERROR(BuildTables());

  if (input_variables_.size() != inputs.size()) {
    return MakeProcessorError(
        absl::StrCat("Inconsistent # of inputs. Number of input variables must match number of "
                     "input messages. Actual: ",
                     input_variables_.size(), " input variables, ", inputs.size(),
                     " input messages."),
        PublishedLine(586));
  }
  if (output_variables_.size() != outputs.size()) {
    return MakeProcessorError("Inconsistent # of outputs.", PublishedLine(589));
  }
  // Has to come after the count checks, since binding walks the input variables and indexes inputs
  // by the same position.
  RETURN_IF_ERROR(BindInputsAndIntermediates(inputs));

  // Outputs are evaluated in declaration order, each from a fresh set at nesting level 1; the
  // first failure ends the run.
  for (size_t i = 0; i < output_variables_.size(); ++i) {
    WireFieldSet value = NewSet();
    RETURN_IF_ERROR(EvaluateValue(output_variables_[i]->value(), 1, &value, false));
    RETURN_IF_ERROR(AssignOutput(value, outputs[i]));
  }

  // The stored values refer to arena memory, so they are cleared before the arena is reset. The
  // outputs are unaffected, as they were parsed into messages outside the arena.
  input_variables_.clear();
  output_variables_.clear();
  scoped_variables_.clear();
  intermediate_variables_.clear();
  variable_values_.clear();
  parsed_messages_.Clear();
  arena_.Reset();
  registry_.Clear();
  return absl::OkStatus();
}

// Clears whatever an earlier run left, then sorts types and variables. Types go first because a
// variable is recognized as an accumulator by its type's kind.
absl::Status TransformProcessor::BuildTables() {
  input_variables_.clear();
  output_variables_.clear();
  scoped_variables_.clear();
  intermediate_variables_.clear();
  variable_values_.clear();
  accumulator_type_ids_.clear();
  type_kinds_.clear();
  type_kinds_.reserve(transform_->types_size());

  absl::flat_hash_set<int32_t> accumulator_types;
  for (const Type& type : transform_->types()) {
    if (type.kind() == PIRREL_TYPE_ACCUMULATOR) accumulator_types.insert(type.id());
    // With a repeated type id the last kind wins here.
    type_kinds_[type.id()] = type.kind();
  }
  for (const Variable& variable : transform_->variables()) {
    if (accumulator_types.contains(variable.type_id())) {
      accumulator_type_ids_.insert(variable.id());
    }
    // The lists keep declaration order, which pairs the first input variable with the first input
    // message and likewise for outputs.
    switch (variable.variable_type()) {
      case PIRREL_VARIABLE_TYPE_INPUT:
        input_variables_.push_back(&variable);
        break;
      case PIRREL_VARIABLE_TYPE_OUTPUT:
        output_variables_.push_back(&variable);
        break;
      case PIRREL_VARIABLE_TYPE_SCOPED:
        scoped_variables_.push_back(&variable);
        break;
      case PIRREL_VARIABLE_TYPE_INTERMEDIATE:
        intermediate_variables_.push_back(&variable);
        break;
      default:
        return MakeProcessorError("PIRREL_VARIABLE_TYPE_UNKNOWN not supported.", PublishedLine(562),
                                  /*with_context=*/false);
    }
  }
  return absl::OkStatus();
}

// Inputs are bound first so that every intermediate can read them. Intermediates follow in
// declaration order: one may read those before it, while one further down is still a missing
// variable.
absl::Status TransformProcessor::BindInputsAndIntermediates(absl::Span<const ByteView> inputs) {
  variable_values_.clear();
  variable_values_.reserve(intermediate_variables_.size() + inputs.size());
  for (size_t i = 0; i < input_variables_.size(); ++i) {
    WireFieldSet* value;
    RETURN_IF_ERROR(Bind(input_variables_[i]->id(), &value));
    // The whole message is stored as one length-delimited field numbered 1, the form that paths
    // and SingleMessageInto expect.
    value->AddLengthDelimited(1, inputs[i]);
  }
  for (const Variable* variable : intermediate_variables_) {
    WireFieldSet* bound;
    // Claims the id before evaluating, so a duplicate is reported without running the value.
    RETURN_IF_ERROR(Bind(variable->id(), &bound));
    // Evaluated aside: while it runs the variable reads as empty, and the result
    // cannot alias its own binding.
    WireFieldSet value = NewSet();
    RETURN_IF_ERROR(EvaluateValue(variable->value(), 1, &value, false));
    // Looks the id up again instead of using the pointer from before the evaluation, during which
    // other ids may have been bound.
    variable_values_.at(variable->id()) = std::move(value);
  }
  return absl::OkStatus();
}

absl::Status TransformProcessor::AssignOutput(const WireFieldSet& value,
                                              impl::EmptyMessage* output) {
  // An output that yields nothing is valid and leaves the message empty, which serializes to no
  // bytes.
  if (value.empty()) return absl::OkStatus();
  if (value.size() > 1) {
    return MakeProcessorError("Exactly one value expected (2).", PublishedLine(2222));
  }
  const WireField& field = value.at(0);
  if (!field.is_length_delimited()) {
    return MakeProcessorError("Nested value field not found.", PublishedLine(2226));
  }
  // ParseFromArray takes an int, so a larger size is rejected before the cast could change it.
  if (field.bytes.size > static_cast<size_t>(INT_MAX) ||
      !output->ParseFromArray(field.bytes.data, static_cast<int>(field.bytes.size))) {
    return MakeProcessorError("Nested value field doesn't parse.", PublishedLine(2234));
  }
  return absl::OkStatus();
}

// Gives the id an empty set and returns a pointer to it for filling. An id already bound keeps its
// value, because try_emplace changes nothing when the key exists.
absl::Status TransformProcessor::Bind(int32_t id, WireFieldSet** value) {
  auto [it, inserted] = variable_values_.try_emplace(id, &arena_);
  if (!inserted) {
    return MakeProcessorError(absl::StrCat("Variable IDs should be unique. Duplicate variable ID: ",
                                           id, " was encountered."),
                              PublishedLine(418));
  }
  *value = &it->second;
  return absl::OkStatus();
}

// Returns the stored set itself, not a copy, so writing through the pointer changes the variable.
absl::Status TransformProcessor::LookupVariable(int32_t id, WireFieldSet** value) {
  auto it = variable_values_.find(id);
  if (it == variable_values_.end()) {
    return MakeProcessorError("Referenced missing variable id.", PublishedLine(1896));
  }
  *value = &it->second;
  return absl::OkStatus();
}

// An undeclared id gives nullopt, which callers can tell apart from a declared type whose kind is
// unknown.
std::optional<int> TransformProcessor::TypeKindOf(int32_t type_id) const {
  auto it = type_kinds_.find(type_id);
  if (it == type_kinds_.end()) return std::nullopt;
  return it->second;
}

// The copy lives until the arena is reset. Empty input takes no arena memory and gives an empty
// view.
ByteView TransformProcessor::CopyToArena(absl::string_view bytes) {
  if (bytes.empty()) return ByteView{};
  char* copy = google::protobuf::Arena::CreateArray<char>(&arena_, bytes.size());
  std::memcpy(copy, bytes.data(), bytes.size());
  return ByteView(copy, bytes.size());
}

// Merges into the target without clearing it. An empty set succeeds and adds nothing, so a missing
// base counts as an empty message.
absl::Status TransformProcessor::SingleMessageInto(const WireFieldSet& set, WireFieldSet* target) {
  if (set.empty()) return absl::OkStatus();
  if (set.size() > 1) {
    return MakeProcessorError("Exactly one value expected (2).", PublishedLine(2196));
  }
  const WireField& field = set.at(0);
  if (!field.is_length_delimited()) {
    return MakeProcessorError("Nested value field not found.", PublishedLine(2200));
  }
  if (!target->MergeFromBytes(field.bytes)) {
    return MakeProcessorError("Nested value field doesn't parse.", PublishedLine(2207));
  }
  return absl::OkStatus();
}

void TransformProcessor::StoreMessage(const WireFieldSet& set, int32_t number,
                                      WireFieldSet* target) {
  target->AddLengthDelimited(number, set.SerializeToArena());
}

// Deletes fields from the message under construction by parsing the accumulator, removing the
// numbers and storing it back. With {5}, a message 1: "old", 2: "x", 5: 7 becomes 1: "old", 2:
// "x".
absl::Status TransformProcessor::ClearAccumulatorFields(absl::Span<const int32_t> numbers) {
  if (update_accumulators_.empty()) {
    return MakeProcessorError("Scoped update accumulator is missing. (1)", PublishedLine(2352));
  }
  WireFieldSet* accumulator;
  // The last entry belongs to the innermost update in progress.
  RETURN_IF_ERROR(LookupVariable(update_accumulators_.back(), &accumulator));
  WireFieldSet message = NewSet();
  RETURN_IF_ERROR(SingleMessageInto(*accumulator, &message));
  for (int32_t number : numbers) message.RemoveNumber(number);
  // Cleared only after its content was parsed above; storing without clearing would leave two
  // values where exactly one is allowed.
  accumulator->Clear();
  StoreMessage(message, 1, accumulator);
  return absl::OkStatus();
}

absl::Status TransformProcessor::IndexValue(const WireField& field, int32_t* index) {
  switch (field.kind) {
    case WireKind::kVarint:
      // The bits are unsigned, so this one comparison rejects negative numbers too: -1 arrives as
      // 18446744073709551615.
      if (field.bits > static_cast<uint64_t>(INT32_MAX)) {
        return MakeProcessorError("Invalid index value VARINT.", PublishedLine(2126));
      }
      *index = static_cast<int32_t>(field.bits);
      return absl::OkStatus();
    case WireKind::kFixed32:
      return MakeProcessorError("Invalid index value FIXED32.", PublishedLine(2133));
    case WireKind::kFixed64:
      return MakeProcessorError("Invalid index value FIXED64.", PublishedLine(2137));
    case WireKind::kLengthDelimited:
      // Leaves the switch for the shared return below, so every path returns a status.
      break;
  }
  return MakeProcessorError("Invalid index value DELIMITED", PublishedLine(2141));
}

// Only varints have a truth value: 0 is false and any other number, such as 2, is true.
absl::Status TransformProcessor::IsTrue(const WireField& field, bool* truth) {
  switch (field.kind) {
    case WireKind::kVarint:
      *truth = field.bits != 0;
      return absl::OkStatus();
    case WireKind::kFixed32:
      return MakeProcessorError("Invalid truth value FIXED32.", PublishedLine(2099));
    case WireKind::kFixed64:
      return MakeProcessorError("Invalid truth value FIXED64.", PublishedLine(2103));
    case WireKind::kLengthDelimited:
      break;
  }
  return MakeProcessorError("Invalid truth value LENGTH_DELIMITED.", PublishedLine(2107));
}

// The line is the number printed in the message, which the tests compare, so it stays fixed when
// code here moves. Pass with_context as false for errors that don't belong to an output field.
absl::Status TransformProcessor::MakeProcessorError(absl::string_view text, int line,
                                                    bool with_context) {
  error_stream stream(text, "transform_processor", line);
  if (with_context && !output_field_path_.empty()) {
    stream << "\n\tError occurred when attempting to assign the output field: \n";
    // Walks the path from its end, so the innermost field is printed first. With two entries, i =
    // 0 reads entry 1 and i = 1 reads entry 0.
    for (size_t i = 0; i < output_field_path_.size(); ++i) {
      const auto [parent_type_id, field_tag] =
          output_field_path_[output_field_path_.size() - 1 - i];
      const std::string* name = nullptr;
      for (const Type& type : transform_->types()) {
        if (type.id() != parent_type_id) continue;
        if (type.has_message_type_info()) {
          for (const Field& field : type.message_type_info().fields()) {
            if (field.field_tag() == field_tag) name = &field.name();
          }
        }
        // Only the first type with this id is searched, whether or not it names the field.
        break;
      }
      // Printed once, before the second entry; further enclosing fields follow it without a
      // heading.
      if (i == 1) stream << "\tWhich was nested in: \n";
      if (name != nullptr) {
        stream << "\t" << *name;
      } else {
        stream << "\tUnknown field of parent type_id: " << parent_type_id
               << " and field_tag: " << field_tag;
      }
      stream << "\n";
    }
  }
  return MakeErrorStatus(absl::StatusCode::kUnknown, stream, "Pirrel Transform Processor: ");
}

}  // namespace vistreo::pirrel
