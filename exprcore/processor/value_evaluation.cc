// Value evaluation: every value kind except the operators.
#include <utility>

#include "absl/strings/str_cat.h"
#include "exprcore/errors/error_stream.h"
#include "exprcore/processor/map_entry.h"
#include "base/status/status_builder.h"
#include "exprcore/processor/transform_processor.h"

namespace vistreo::pirrel {
namespace {

// Removes bindings made by a value when the value is left, also on error.
class ScopedBindings {
 public:
  explicit ScopedBindings(absl::node_hash_map<int32_t, WireFieldSet>* values) : values_(values) {}
  ~ScopedBindings() {
    // Erasing an id that is no longer in the map does nothing, so an id added twice does no harm.
    for (int32_t id : ids_) values_->erase(id);
  }
  // To be called only after Bind has succeeded. An id that Bind refused may be bound by an
  // enclosing value, and erasing it here would take that binding away too early.
  void Add(int32_t id) { ids_.push_back(id); }

 private:
  absl::node_hash_map<int32_t, WireFieldSet>* values_;
  std::vector<int32_t> ids_;
};

}  // namespace

// Nested values come back through this method, so the depth limit and the step budget are applied
// here once for all kinds. A value that yields nothing leaves `target` as it was and still returns
// OK; callers see a missing value as an empty set, not as an error.
absl::Status TransformProcessor::EvaluateValue(const Value& value, int32_t number,
                                               WireFieldSet* target, bool in_update) {
  // Both counts are needed: nesting_.values is the depth at which this run was started by a call,
  // value_depth_ the depth reached within it. With 400 and 600 the sum is 1000 and the next value
  // is refused.
  if (nesting_.values + value_depth_ >= NestingLimits::kMaxValueDepth) {
    return MakeProcessorError(absl::StrCat("Values are nested deeper than ",
                                           NestingLimits::kMaxValueDepth, " levels."),
                              PublishedLine(679));
  }
  if (budget_ != nullptr) RETURN_IF_ERROR(budget_->TakeStep());
  // From here to the decrement no case may return directly. Each stores its status instead, so
  // that the depth is lowered again on errors as well.
  ++value_depth_;
  absl::Status status;
  switch (value.value_kind_case()) {
    case Value::kVariableValue:
      status = EvaluateVariable(value.variable_value(), number, target);
      break;
    case Value::kMessageValue:
      status = EvaluateMessage(value, number, target, in_update);
      break;
    case Value::kChooseValue:
      status = EvaluateChoose(value.choose_value(), number, target);
      break;
    case Value::kMapValue:
      status = EvaluateMap(value.map_value(), number, target);
      break;
    case Value::kConstantValue:
      status = EvaluateConstant(value.constant_value(), number, target);
      break;
    case Value::kRepeatedValue:
      status = EvaluateRepeated(value.repeated_value(), number, target);
      break;
    case Value::kUpdateValue:
      status = EvaluateUpdate(value.update_value(), number, target);
      break;
    case Value::kBinaryOpValue:
      status = EvaluateBinary(value.binary_op_value(), number, target);
      break;
    case Value::kUnaryOpValue:
      status = EvaluateUnary(value.unary_op_value(), number, target);
      break;
    case Value::kNAryOpValue:
      status = EvaluateNAry(value, number, target);
      break;
    case Value::kCallValue:
      status = EvaluateCall(value.call_value(), number, target);
      break;
    case Value::kFfiValue:
      status = EvaluateForeignFunction(value.ffi_value(), number, target);
      break;
    case Value::kFieldValue:
      status = EvaluateField(value.field_value(), number, target);
      break;
    default:
      status = MakeProcessorError(
          absl::StrCat("Unsupported value type. Pirrel Processor version may be too old for the "
                       "specified value type : ",
                       static_cast<int>(value.value_kind_case())),
          PublishedLine(678));
      break;
  }
  --value_depth_;
  RETURN_IF_ERROR(status);
  return absl::OkStatus();
}

absl::Status TransformProcessor::EvaluateVariable(const VariableValue& value, int32_t number,
                                                  WireFieldSet* target) {
  // Inside an update, a variable of an accumulator type deletes the field it
  // would fill from the message being updated.
  if (accumulator_type_ids_.contains(value.variable_id())) {
    const int32_t numbers[] = {number};
    RETURN_IF_ERROR(ClearAccumulatorFields(numbers));
    return absl::OkStatus();
  }
  WireFieldSet* bound;
  RETURN_IF_ERROR(LookupVariable(value.variable_id(), &bound));
  // A variable bound to nothing gives nothing, even if steps follow; this comes before the check
  // for exactly one value, which an empty set would fail.
  if (bound->empty()) return absl::OkStatus();
  // Without steps the whole set is passed on, so a variable holding three values appends three
  // fields, all under `number`. With steps there must be a single message to walk into.
  if (value.steps_size() == 0) {
    WireFieldSet::AppendRenumbered(*bound, number, target);
    return absl::OkStatus();
  }
  if (bound->size() != 1) {
    return MakeProcessorError("Exactly one value expected (1).", PublishedLine(708));
  }
  if (!bound->at(0).is_length_delimited()) {
    return MakeProcessorError("Nested value field not found.", PublishedLine(713));
  }
  // Parsed once for the run however often it is read (a look-up in a loop reads
  // the same message for every item).
  std::shared_ptr<const internal::ParsedMessage> current = parsed_messages_.Parse(bound->at(0).bytes);
  if (current == nullptr) {
    return MakeProcessorError("Nested value field doesn't parse.", PublishedLine(720));
  }
  RETURN_IF_ERROR(WalkSteps(value, std::move(current), number, target));
  return absl::OkStatus();
}

// Walks the path one step at a time. `tag` is a field that has been named but not yet narrowed to
// one occurrence; an index or key step uses it up and sets it to 0. For the steps field 3, index,
// field 5, the index picks one occurrence of field 3, that occurrence becomes `current`, and the
// walk ends with tag 5, so every field 5 in it is appended. A field, index or key that finds
// nothing ends the walk with OK and no output.
absl::Status TransformProcessor::WalkSteps(const VariableValue& value,
                                           std::shared_ptr<const internal::ParsedMessage> current,
                                           int32_t number, WireFieldSet* target) {
  int32_t tag = 0;
  WireField found{};
  WireFieldSet scratch = NewSet();
  const int count = value.steps_size();
  for (int i = 0; i < count; ++i) {
    const Step& step = value.steps(i);
    switch (step.step_case()) {
      case Step::kFieldTag: {
        tag = step.field_tag();
        // The last occurrence stands for the field if another field step follows: with field 2
        // present twice, the path 2, 4 reads field 4 from the second one. If an index or key
        // follows, `found` is replaced by the occurrence that step selects.
        const WireField* field = current->FindLast(tag);
        if (field == nullptr) return absl::OkStatus();
        found = *field;
        break;
      }
      case Step::kArrayIndex: {
        // The tag is 0 when the path starts with an index, and also right after another index or
        // key, so two of these in a row are an error.
        if (tag == 0) {
          return MakeProcessorError("array-index has no field specified.", PublishedLine(823));
        }
        scratch.Clear();
        // The index is a value of its own and may read variables or parse other messages. The
        // shared pointer in `current` keeps the message being walked alive meanwhile.
        RETURN_IF_ERROR(EvaluateValue(step.array_index(), 1, &scratch, false));
        const WireField* index_field = scratch.FindLast(1);
        if (index_field == nullptr) return absl::OkStatus();
        int32_t index;
        RETURN_IF_ERROR(IndexValue(*index_field, &index));
        const WireField* field = current->FindNth(tag, static_cast<size_t>(index));
        if (field == nullptr) return absl::OkStatus();
        found = *field;
        // Marks that a single occurrence has been chosen. If the path ends here, only `found` is
        // appended, not every field with the old tag.
        tag = 0;
        break;
      }
      case Step::kMapKey: {
        if (tag == 0) {
          return MakeProcessorError("map-key has no field specified.", PublishedLine(851));
        }
        scratch.Clear();
        RETURN_IF_ERROR(EvaluateValue(step.map_key(), 1, &scratch, false));
        const WireField* key = scratch.FindLast(1);
        if (key == nullptr) return absl::OkStatus();
        // `key` points into `scratch`, so the entry must be looked up before a later step clears
        // that set.
        const WireField* field = current->FindMapEntry(tag, internal::MapKey::Of(*key));
        if (field == nullptr) return absl::OkStatus();
        found = *field;
        tag = 0;
        break;
      }
      default:
        return MakeProcessorError("Unsupported step type (1).", PublishedLine(767));
    }
    // The last selection is not parsed, so a path may end on a number or a string. Leaving here
    // also keeps the look-ahead below within the steps.
    if (i + 1 == count) break;
    // An index or key searches for `tag` in the same message that holds the field, so `current`
    // must not move yet. Only a following field step goes down into `found`.
    switch (value.steps(i + 1).step_case()) {
      case Step::kArrayIndex:
      case Step::kMapKey:
        break;
      case Step::kFieldTag:
        // The next field is read from inside the message selected so far.
        if (!found.is_length_delimited()) return absl::OkStatus();
        current = parsed_messages_.Parse(found.bytes);
        // Bytes that do not parse as a message give no value here, whereas the variable's own
        // message failing to parse is an error in EvaluateVariable.
        if (current == nullptr) return absl::OkStatus();
        break;
      default:
        return MakeProcessorError("Unsupported step type (2).", PublishedLine(795));
    }
  }
  if (tag != 0) {
    // `target` may already hold fields of the enclosing message, so only those appended from
    // `start` on are renumbered. If it held 4 fields and 3 are collected, positions 4 to 6 change.
    const size_t start = target->size();
    current->CollectNumber(tag, target);
    for (size_t i = start; i < target->size(); ++i) target->mutable_at(i).number = number;
  } else {
    found.number = number;
    target->AddCopy(found);
  }
  return absl::OkStatus();
}

// Scoped variables are evaluated in the order listed, so a later one can read the earlier ones.
// The fields are then gathered in a set of their own and stored in `target` as one message; an
// error on the way leaves `target` without a partial message.
absl::Status TransformProcessor::EvaluateMessage(const Value& value, int32_t number,
                                                 WireFieldSet* target, bool in_update) {
  const MessageValue& message = value.message_value();
  ScopedBindings bindings(&variable_values_);
  for (int32_t id : message.scoped_variable_ids()) {
    WireFieldSet* bound;
    // The id is bound before its value is computed, so until the result is moved in below, the
    // variable is bound to an empty set.
    RETURN_IF_ERROR(Bind(id, &bound));
    bindings.Add(id);
    const Variable* scoped = nullptr;
    for (const Variable* candidate : scoped_variables_) {
      if (candidate->id() == id) {
        scoped = candidate;
        break;
      }
    }
    if (scoped == nullptr) {
      return MakeProcessorError("Missing scoped variable in message context.", PublishedLine(892));
    }
    WireFieldSet result = NewSet();
    RETURN_IF_ERROR(EvaluateValue(scoped->value(), 1, &result, false));
    variable_values_.at(id) = std::move(result);
  }

  WireFieldSet content = NewSet();
  content.Reserve(message.fields_size());
  std::vector<int32_t> clear_list;
  for (const MessageValueField& field : message.fields()) {
    // Applies to the direct fields of an update's message only: the field values below are
    // evaluated with false, so messages nested in them neither need type ids nor clear anything.
    if (in_update) {
      if (!field.value().has_type_id()) {
        return MakeProcessorError(
            "Missing type information for values nested in update operation.", PublishedLine(913));
      }
      const std::optional<int> kind = TypeKindOf(field.value().type_id());
      if (!kind.has_value()) {
        return MakeProcessorError(
            absl::StrCat("Unknown type_id encountered: ", field.value().type_id()),
            PublishedLine(921));
      }
      if (*kind == PIRREL_TYPE_UNKNOWN) {
        return MakeProcessorError(
            "Unknown type encountered for values nested in update operation.", PublishedLine(928));
      }
      // Fields of a list type are appended to the accumulated message; all others
      // replace its old occurrences.
      if (*kind != PIRREL_TYPE_LIST) clear_list.push_back(field.field_tag());
    }
    output_field_path_.emplace_back(value.type_id(), field.field_tag());
    absl::Status status = EvaluateValue(field.value(), field.field_tag(), &content, false);
    // Popped before the status is checked, so the path matches the enclosing message again on
    // failure too. An error made inside the field has already been given its context by then.
    output_field_path_.pop_back();
    RETURN_IF_ERROR(status);
  }
  // Clearing waits until all the fields are computed, because their values may read the
  // accumulator. A field 1 set to the old field 1 plus 1 would find nothing if field 1 were
  // cleared first.
  if (!clear_list.empty()) RETURN_IF_ERROR(ClearAccumulatorFields(clear_list));
  StoreMessage(content, number, target);
  return absl::OkStatus();
}

// Conditions are tried in order and the first true one decides; later conditions are not
// evaluated, so their errors do not show. A condition without a value counts as false. With no
// match and no `otherwise`, nothing is appended.
absl::Status TransformProcessor::EvaluateChoose(const ChooseValue& value, int32_t number,
                                                WireFieldSet* target) {
  WireFieldSet scratch = NewSet();
  for (const WhenThenValue& when_then : value.cases()) {
    scratch.Clear();
    RETURN_IF_ERROR(EvaluateValue(when_then.when(), 1, &scratch, false));
    const WireField* condition = scratch.FindLast(1);
    bool truth = false;
    if (condition != nullptr) RETURN_IF_ERROR(IsTrue(*condition, &truth));
    if (truth) {
      RETURN_IF_ERROR(EvaluateValue(when_then.then(), number, target, false));
      return absl::OkStatus();
    }
  }
  if (value.has_otherwise()) {
    RETURN_IF_ERROR(EvaluateValue(value.otherwise(), number, target, false));
  }
  return absl::OkStatus();
}

absl::Status TransformProcessor::EvaluateMap(const MapValue& value, int32_t number,
                                             WireFieldSet* target) {
  WireFieldSet items = NewSet();
  // The source is evaluated before the three variables are bound, so it cannot read them.
  RETURN_IF_ERROR(EvaluateValue(value.source(), 1, &items, false));

  // Each id is checked against the variables bound so far; equal ids among the
  // three share one binding.
  ScopedBindings bindings(&variable_values_);
  WireFieldSet* item;
  WireFieldSet* index;
  WireFieldSet* count;
  RETURN_IF_ERROR(Bind(value.item_variable_id(), &item));
  bindings.Add(value.item_variable_id());
  if (value.index_variable_id() == value.item_variable_id()) {
    index = item;
  } else {
    RETURN_IF_ERROR(Bind(value.index_variable_id(), &index));
    bindings.Add(value.index_variable_id());
  }
  if (value.count_variable_id() == value.item_variable_id()) {
    count = item;
  } else if (value.count_variable_id() == value.index_variable_id()) {
    count = index;
  } else {
    RETURN_IF_ERROR(Bind(value.count_variable_id(), &count));
    bindings.Add(value.count_variable_id());
  }
  // The order of these writes matters when ids are shared, as the sets are then the same one: the
  // item overwrites the count, and the index, written last, overwrites both. Each set is also left
  // with exactly one field, which the loop relies on for position 0.
  count->Clear();
  count->AddVarint(1, items.size());
  item->Clear();
  item->AddVarint(1, 0);
  index->Clear();
  index->AddVarint(1, 0);

  target->Reserve(target->size() + items.size());
  // Each pass appends whatever the body yields, so the result may be shorter or longer than the
  // source. For 3 items the index runs 0, 1, 2 and the count stays 3; a body that yields nothing
  // for the second item leaves two results, without a gap.
  for (size_t i = 0; i < items.size(); ++i) {
    WireField item_field = items.at(i);
    item_field.number = 1;
    item->mutable_at(0) = item_field;
    WireField& index_field = index->mutable_at(0);
    index_field.kind = WireKind::kVarint;
    index_field.bits = i;
    RETURN_IF_ERROR(EvaluateValue(value.body(), number, target, false));
  }
  return absl::OkStatus();
}

absl::Status TransformProcessor::EvaluateConstant(const ConstantValue& value, int32_t number,
                                                  WireFieldSet* target) {
  WireFieldSet decoded = NewSet();
  if (!decoded.ParseFromBytes(ByteView(value.value()))) {
    return MakeProcessorError("Constant value does not parse.", PublishedLine(1060));
  }
  // Unlike an empty variable, an empty constant is an error. The field numbers inside the constant
  // do not matter, as all its fields are renumbered on the way out.
  if (decoded.empty()) return MakeProcessorError("Referenced empty constant.", PublishedLine(1064));
  WireFieldSet::AppendRenumbered(decoded, number, target);
  return absl::OkStatus();
}

// Results are joined in order into one flat list: elements yielding 1, 0 and 2 fields give 3
// fields in all.
absl::Status TransformProcessor::EvaluateRepeated(const RepeatedValue& value, int32_t number,
                                                  WireFieldSet* target) {
  target->Reserve(target->size() + value.values_size());
  for (const Value& element : value.values()) {
    RETURN_IF_ERROR(EvaluateValue(element, number, target, false));
  }
  return absl::OkStatus();
}

// Applies the updates in turn, each seeing the result of those before it. Take a base with field 1
// = 5 and list field 2 = a, and an update with field 1 = 6 and field 2 = b. The update clears
// field 1 from the accumulator, leaving 2 = a; its own fields follow, giving 2 = a, 1 = 6, 2 = b.
absl::Status TransformProcessor::EvaluateUpdate(const UpdateValue& value, int32_t number,
                                                WireFieldSet* target) {
  WireFieldSet base = NewSet();
  RETURN_IF_ERROR(EvaluateValue(value.base(), 1, &base, false));
  WireFieldSet accumulated = NewSet();
  RETURN_IF_ERROR(SingleMessageInto(base, &accumulated));

  const int32_t accumulator_id = value.accumulator_variable_id();
  ScopedBindings bindings(&variable_values_);
  WireFieldSet* accumulator;
  RETURN_IF_ERROR(Bind(accumulator_id, &accumulator));
  bindings.Add(accumulator_id);

  WireFieldSet delta = NewSet();
  for (const Value& update : value.updates()) {
    accumulator->Clear();
    // The accumulator is rebuilt for every update, since the previous one may have removed fields
    // from it and its additions went only into `accumulated`.
    StoreMessage(accumulated, 1, accumulator);
    delta.Clear();
    // A stack, because an update's value may itself hold an update; the innermost is at the back.
    // It is popped before the status check so that a failure leaves it balanced.
    update_accumulators_.push_back(accumulator_id);
    absl::Status status = EvaluateValue(update, 1, &delta, /*in_update=*/true);
    update_accumulators_.pop_back();
    RETURN_IF_ERROR(status);
    // What the update removed is gone from the accumulator; its own fields are
    // appended after the remaining ones (the protocol-buffer merge).
    accumulated.Clear();
    RETURN_IF_ERROR(SingleMessageInto(*accumulator, &accumulated));
    RETURN_IF_ERROR(SingleMessageInto(delta, &accumulated));
  }
  StoreMessage(accumulated, number, target);
  return absl::OkStatus();
}

// Both the transform and its input are computed values, so the transform to run can be built at
// run time. The nested processor starts with its own variables and gets nothing from this run but
// the input, the registry, the delegate and the depth.
absl::Status TransformProcessor::EvaluateCall(const CallValue& value, int32_t number,
                                              WireFieldSet* target) {
  WireFieldSet scratch = NewSet();
  RETURN_IF_ERROR(EvaluateValue(value.transform(), 1, &scratch, false));
  const ByteView transform_bytes = scratch.ReadSingleBytes();
  Transform* nested = google::protobuf::Arena::CreateMessage<Transform>(&arena_);
  // ParseFromArray takes an int length, so a larger size must be refused before the cast.
  if (transform_bytes.size > static_cast<size_t>(INT_MAX) ||
      !nested->ParseFromArray(transform_bytes.data, static_cast<int>(transform_bytes.size))) {
    return MakeProcessorError("Call invocation Transform message failed to deserialize.",
                              PublishedLine(1736));
  }
  scratch.Clear();
  RETURN_IF_ERROR(EvaluateValue(value.input(), 1, &scratch, false));
  const ByteView input = scratch.ReadSingleBytes();

  // The top-level run has 0 calls above it, so runs at depths 1 to 32 are allowed and a call made
  // at depth 32 fails.
  if (nesting_.calls >= NestingLimits::kMaxCallDepth) {
    return MakeProcessorError(absl::StrCat("Call invocations are nested deeper than ",
                                           NestingLimits::kMaxCallDepth, " transforms."),
                              PublishedLine(1741));
  }
  // The value depth carries on from here: a call made 12 values deep starts the nested run at 12,
  // leaving it 988 levels.
  TransformProcessor processor(nested, registry_, delegate_,
                               Nesting{nesting_.calls + 1, nesting_.values + value_depth_});
  std::string output;
  std::string* outputs[] = {&output};
  const ByteView inputs[] = {input};
  RETURN_IF_ERROR(processor.Process(inputs, outputs));
  // `output` is a local string and the field keeps only a view, so the bytes are moved to the
  // arena, which outlives this method.
  target->AddLengthDelimited(number, CopyToArena(output));
  return absl::OkStatus();
}

absl::Status TransformProcessor::EvaluateForeignFunction(const FFIValue& value, int32_t number,
                                                         WireFieldSet* target) {
  WireFieldSet scratch = NewSet();
  RETURN_IF_ERROR(EvaluateValue(value.function_name(), 1, &scratch, false));
  // `name` is a view of the evaluated bytes, so the look-up and its error text come before
  // `scratch` is reused for the input.
  const absl::string_view name = scratch.ReadSingleBytes().view();
  const ForeignFunction* function = registry_.Lookup(name);
  if (function == nullptr) {
    return MakeProcessorError(
        absl::StrCat("Foreign function definition not found in registry. For: ", name),
        PublishedLine(1789));
  }
  scratch.Clear();
  RETURN_IF_ERROR(EvaluateValue(value.input(), 1, &scratch, false));
  std::string output;
  RETURN_IF_ERROR((*function)(scratch.ReadSingleBytes(), &output));
  target->AddLengthDelimited(number, CopyToArena(output));
  return absl::OkStatus();
}

// The message itself must be there and be length-delimited, or the value fails; a field missing
// inside it just appends nothing. If the message value yields several fields, the last is read,
// while all occurrences of the wanted field in it are returned.
absl::Status TransformProcessor::EvaluateField(const FieldValue& value, int32_t number,
                                               WireFieldSet* target) {
  WireFieldSet message = NewSet();
  RETURN_IF_ERROR(EvaluateValue(value.message(), 1, &message, false));
  const WireField* field = message.FindLast(1);
  if (field == nullptr) {
    return MakeProcessorError("Nested value field not found.", PublishedLine(1823));
  }
  if (!field->is_length_delimited()) {
    return MakeProcessorError("Nested value field not correct type.", PublishedLine(1828));
  }
  WireFieldSet decoded = NewSet();
  if (!decoded.ParseFromBytes(field->bytes)) {
    return MakeProcessorError("Nested value field doesn't parse.", PublishedLine(1835));
  }
  const size_t start = target->size();
  decoded.CollectNumber(value.field_tag(), target);
  for (size_t i = start; i < target->size(); ++i) target->mutable_at(i).number = number;
  return absl::OkStatus();
}

}  // namespace vistreo::pirrel
