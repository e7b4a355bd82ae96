// Whole runs on arbitrary bytes. The first byte picks what the rest is:
//   0: a transform, run on a fixed input;
//   1: an input, run through a few fixed transforms;
//   2: bytes for the base64 functions (both alphabets must round-trip) and the
//      UTF-8 counter (given exactly the bytes, so reading past them is caught).
// Every run must call the callback exactly once.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <google/protobuf/arena.h>

#include "exprcore/entry/pirrel_process.h"
#include "exprcore/ffi/core_functions.h"
#include "exprcore/testing/transform_builder.h"
#include "exprcore/wire/wire_field_set.h"
#include "vistreo/pirrel/ffi_core/ffi_core.pb.h"
#include "vistreo/pirrel/transform.pb.h"

namespace {

using namespace vistreo::pirrel;
using namespace vistreo::pirrel::testing;

// Aborts so that the fuzzer sees a crash and keeps the input that caused it. Unlike assert, it
// also works in builds with NDEBUG.
void CheckThat(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}
// Passes the condition's source text along, so the message names the check that failed.
#define Check(condition) CheckThat((condition), #condition)

// The starting code -1 lies outside the range Run accepts, so it cannot pass for a reported
// result.
struct Outcome {
  int calls = 0;
  int32_t code = -1;
  std::string bytes;
};
// The callback has no parameter for user data, so this pointer tells it where to write. It is set
// only while Run is inside RunPirrelProcess; a call after that would hit null and crash. Runs must
// not overlap.
Outcome* outcome = nullptr;

void Callback(int32_t code, const uint8_t* bytes, int32_t length) {
  ++outcome->calls;
  outcome->code = code;
  // The bytes are copied, so the outcome does not depend on how long the caller keeps its buffer.
  // A null pointer stands for no bytes, and the length must then be 0.
  outcome->bytes.assign(bytes == nullptr ? "" : reinterpret_cast<const char*>(bytes),
                        static_cast<size_t>(length));
}

Outcome Run(const std::string& transform, const std::string& input) {
  Outcome o;
  outcome = &o;
  RunPirrelProcess(reinterpret_cast<const uint8_t*>(transform.data()),
                   static_cast<int32_t>(transform.size()),
                   reinterpret_cast<const uint8_t*>(input.data()),
                   static_cast<int32_t>(input.size()), &Callback);
  outcome = nullptr;
  Check(o.calls == 1);
  // An error code is a legal result for arbitrary bytes, so only codes outside 0 to 16 fail here.
  Check(o.code >= 0 && o.code <= 16);
  return o;
}

// Returns serialized transforms. The identity must stay first, because the caller compares input
// and output for element 0 only.
std::vector<std::string> FixedTransforms() {
  std::vector<std::string> out;
  {  // identity
    Transform t;
    AddVariable(&t, 1, PIRREL_VARIABLE_TYPE_INPUT);
    // An empty path selects the whole input, so the output should hold the same fields.
    SetPath(AddVariable(&t, 2, PIRREL_VARIABLE_TYPE_OUTPUT)->mutable_value(), 1, {});
    out.push_back(t.SerializeAsString());
  }
  {  // rows of field 2's field 1, and a substitution of field 3 and the count
    Transform t;
    AddType(&t, 9, PIRREL_TYPE_STRING);
    AddType(&t, 5, PIRREL_TYPE_INT32);
    AddVariable(&t, 1, PIRREL_VARIABLE_TYPE_INPUT);
    MessageValue* m =
        AddVariable(&t, 2, PIRREL_VARIABLE_TYPE_OUTPUT)->mutable_value()->mutable_message_value();
    MessageValueField* f = m->add_fields();
    f->set_field_tag(1);
    MapValue* map = f->mutable_value()->mutable_map_value();
    map->set_item_variable_id(10);
    map->set_index_variable_id(11);
    map->set_count_variable_id(12);
    // Takes the rows from field 2 of the input and, through item variable 10, field 1 of each row.
    // The index and count variables are bound but not read.
    SetPath(map->mutable_source(), 1, {2});
    SetPath(map->mutable_body(), 10, {1});
    f = m->add_fields();
    f->set_field_tag(2);
    NAryOpValue* sub = f->mutable_value()->mutable_n_ary_op_value();
    sub->set_op(PIRREL_NARY_OP_TYPE_SUBSTITUTE);
    // The format itself comes from the input, so the fuzzer can vary the placeholders as well as
    // the arguments.
    SetPath(sub->add_operands(), 1, {3});
    Value* arg = sub->add_operands();
    arg->set_type_id(9);
    SetPath(arg, 1, {4});
    arg = sub->add_operands();
    arg->set_type_id(5);
    UnaryOpValue* count = arg->mutable_unary_op_value();
    count->set_op(PIRREL_UNARY_OP_TYPE_COUNT);
    SetPath(count->mutable_operand(), 1, {2});
    out.push_back(t.SerializeAsString());
  }
  {  // math on field 1 with the expression in field 3
    Transform t;
    AddType(&t, 3, PIRREL_TYPE_INT64);
    AddVariable(&t, 1, PIRREL_VARIABLE_TYPE_INPUT);
    MessageValueField* f = AddVariable(&t, 2, PIRREL_VARIABLE_TYPE_OUTPUT)
                               ->mutable_value()->mutable_message_value()->add_fields();
    f->set_field_tag(1);
    f->mutable_value()->set_type_id(3);
    NAryOpValue* math = f->mutable_value()->mutable_n_ary_op_value();
    math->set_op(PIRREL_NARY_OP_TYPE_MATH);
    // Operand order matters: the first is the expression, and the other two are its arguments,
    // named a and b in postfix such as "a b +".
    SetPath(math->add_operands(), 1, {3});
    SetPath(math->add_operands(), 1, {1});
    SetPath(math->add_operands(), 1, {5});
    out.push_back(t.SerializeAsString());
  }
  return out;
}

// `out` holds the fields of `in` in the same order (over-long varints may come
// back shorter). Inputs the wire field set cannot read (groups) are not compared.
bool SameFields(const std::string& out, const std::string& in) {
  google::protobuf::Arena arena;
  WireFieldSet fa(&arena);
  WireFieldSet fb(&arena);
  // The input is read first: if the field set cannot parse it, there is nothing to compare. Output
  // that cannot be parsed, on the other hand, is a failure.
  if (!fb.ParseFromBytes(ByteView(in))) return true;
  if (!fa.ParseFromBytes(ByteView(out))) return false;
  if (fa.size() != fb.size()) return false;
  for (size_t i = 0; i < fa.size(); ++i) {
    const WireField& x = fa.at(i);
    const WireField& y = fb.at(i);
    if (x.number != y.number || x.kind != y.kind) return false;
    // Compares decoded values and not their encoding, so a varint that comes back in fewer bytes
    // still counts as equal.
    if (x.is_length_delimited() ? x.bytes.view() != y.bytes.view() : x.bits != y.bits) return false;
  }
  return true;
}

// Both functions take and return serialized messages, so the encoder's output goes straight into
// the decoder. The presence check at the end matters for empty data, where a lost field would
// otherwise look the same as an empty value.
void RoundTrip(absl::Status (*encode)(ByteView, std::string*),
               absl::Status (*decode)(ByteView, std::string*), const std::string& data) {
  ffi_core::BytesValue in;
  in.set_value(data);
  const std::string in_bytes = in.SerializeAsString();
  std::string encoded;
  Check(encode(ByteView(in_bytes), &encoded).ok());
  std::string decoded;
  Check(decode(ByteView(encoded), &decoded).ok());
  ffi_core::BytesValue out;
  Check(out.ParseFromString(decoded) && out.has_value() && out.value() == data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      // The literal is split before "a b +" because a hex escape takes in every hex digit after
      // it: "\x05a" would be one character. The explicit lengths must follow any change to the
      // bytes.
      static const std::string kInput = std::string("\x0a\x02\x08\x01\x12\x03\x0a\x01x\x1a\x05", 11) +
                                        "a b +" + std::string("\x08\x07", 2);
      Run(rest, kInput);
      break;
    }
    case 1: {
      static const std::vector<std::string> transforms = FixedTransforms();
      for (const std::string& t : transforms) {
        const Outcome o = Run(t, rest);
        // The address comparison picks out the identity transform. A run that ended in an error
        // has no output to compare.
        if (&t == &transforms[0] && o.code == 0) Check(SameFields(o.bytes, rest));
      }
      break;
    }
    default: {
      namespace b64 = ffi_core::base64;
      // The web-safe decoder is paired with both web-safe encoders, so it has to accept text with
      // and without padding.
      RoundTrip(b64::Encode, b64::Decode, rest);
      RoundTrip(b64::WebSafeEncode, b64::WebSafeDecode, rest);
      RoundTrip(b64::WebSafeEncodeWithPadding, b64::WebSafeDecode, rest);
      // A std::string keeps a terminator after its data, which would hide a read one byte too far.
      // This heap block ends exactly at the last byte, so a memory checker can notice it.
      auto exact = std::make_unique<char[]>(rest.size());
      std::copy(rest.begin(), rest.end(), exact.get());
      const int32_t count = ffi_core::utf8::CountCharacters(absl::string_view(exact.get(), rest.size()));
      // A character takes at least one byte, so the count cannot exceed the size. Malformed bytes
      // must count for something too, as only empty input may give 0.
      Check(count >= 0 && static_cast<size_t>(count) <= rest.size());
      Check((count == 0) == rest.empty());
      break;
    }
  }
  return 0;
}
