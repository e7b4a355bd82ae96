// exprcore_check <path to exprcore.so> [output folder]
//
// Opens the engine with dlopen, looks up PirrelProcess and runs a few transforms
// of the kinds the UI sends: a list card from a list of entities, a formatted
// price, an identity run, transforms with errors and one that outgrows its
// memory bound. Prints the code and the result bytes of each (C-escaped), and
// writes each result to <folder>/<name>.bin.
// Exits 1 when the library cannot be used or a run ends differently than expected.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "absl/strings/escaping.h"
#include "exprcore/testing/transform_builder.h"
#include "vistreo/pirrel/transform.pb.h"

namespace {

using namespace vistreo::pirrel;
using namespace vistreo::pirrel::testing;

using PirrelProcessFn = void (*)(const uint8_t*, int32_t, const uint8_t*, int32_t,
                                 void (*)(int32_t, const uint8_t*, int32_t));

struct Outcome {
  int calls = 0;
  int32_t code = -1;
  std::string bytes;
};
Outcome* current = nullptr;

void Callback(int32_t code, const uint8_t* bytes, int32_t length) {
  ++current->calls;
  current->code = code;
  current->bytes = bytes == nullptr ? "" : std::string(reinterpret_cast<const char*>(bytes), length);
}

void Constant(Value* v, const std::string& serialized) {
  v->mutable_constant_value()->set_value(serialized);
}

// A list card: {title: "<list title> (<n> items)", rows: one {text: title} per entity}.
std::string ListCard() {
  Transform t;
  AddType(&t, 9, PIRREL_TYPE_STRING);
  AddType(&t, 5, PIRREL_TYPE_INT32);
  AddVariable(&t, 1, PIRREL_VARIABLE_TYPE_INPUT);
  MessageValue* card = AddVariable(&t, 2, PIRREL_VARIABLE_TYPE_OUTPUT)
                           ->mutable_value()->mutable_message_value();
  NAryOpValue* title = AddField(card, 1)->mutable_n_ary_op_value();
  title->set_op(PIRREL_NARY_OP_TYPE_SUBSTITUTE);
  Constant(title->add_operands(), BytesField(1, std::string("$0 ($1 items)")));
  Value* list_title = title->add_operands();
  list_title->set_type_id(9);
  SetPath(list_title, 1, {1});
  Value* count = title->add_operands();
  count->set_type_id(5);
  UnaryOpValue* count_op = count->mutable_unary_op_value();
  count_op->set_op(PIRREL_UNARY_OP_TYPE_COUNT);
  SetPath(count_op->mutable_operand(), 1, {2});
  MapValue* rows = AddField(card, 4)->mutable_map_value();
  rows->set_item_variable_id(10);
  rows->set_index_variable_id(11);
  rows->set_count_variable_id(12);
  SetPath(rows->mutable_source(), 1, {2});
  Value* row_text = AddField(rows->mutable_body()->mutable_message_value(), 2);
  SetPath(AddField(row_text->mutable_message_value(), 1), 10, {2});
  return t.SerializeAsString();
}

// A price: micros as units with two decimals and a currency, "12.05 EUR".
std::string FormattedPrice() {
  Transform t;
  AddType(&t, 1, PIRREL_TYPE_DOUBLE);
  AddType(&t, 3, PIRREL_TYPE_INT64);
  AddType(&t, 9, PIRREL_TYPE_STRING);
  AddVariable(&t, 1, PIRREL_VARIABLE_TYPE_INPUT);
  MessageValue* out = AddVariable(&t, 2, PIRREL_VARIABLE_TYPE_OUTPUT)
                          ->mutable_value()->mutable_message_value();
  NAryOpValue* text = AddField(out, 1)->mutable_n_ary_op_value();
  text->set_op(PIRREL_NARY_OP_TYPE_SUBSTITUTE);
  Constant(text->add_operands(), BytesField(1, std::string("$0.$1$2 $3")));
  // Whole units and the two digits of the cents, in int64.
  for (const char* expression : {"a 1000000 //", "a 100000 // 10 %", "a 10000 // 10 %"}) {
    Value* part = text->add_operands();
    part->set_type_id(3);
    NAryOpValue* math = part->mutable_n_ary_op_value();
    math->set_op(PIRREL_NARY_OP_TYPE_MATH);
    Constant(math->add_operands(), BytesField(1, std::string(expression)));
    SetPath(math->add_operands(), 1, {4, 1});
  }
  Value* currency = text->add_operands();
  currency->set_type_id(9);
  SetPath(currency, 1, {4, 2});
  return t.SerializeAsString();
}

std::string Identity() {
  Transform t;
  AddVariable(&t, 1, PIRREL_VARIABLE_TYPE_INPUT);
  SetPath(AddVariable(&t, 2, PIRREL_VARIABLE_TYPE_OUTPUT)->mutable_value(), 1, {});
  return t.SerializeAsString();
}

std::string MissingVariable() {
  Transform t;
  AddVariable(&t, 1, PIRREL_VARIABLE_TYPE_INPUT);
  SetPath(AddField(AddVariable(&t, 2, PIRREL_VARIABLE_TYPE_OUTPUT)->mutable_value()
                    ->mutable_message_value(), 1),
       7, {});
  return t.SerializeAsString();
}

std::string Entity(const std::string& title, int64_t micros) {
  return BytesField(2, title) +
         BytesField(4, VarintField(1, static_cast<uint64_t>(micros)) + BytesField(2, "EUR"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <exprcore.so> [output folder]\n", argv[0]);
    return 2;
  }
  const std::string folder = argc > 2 ? argv[2] : "";
  void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "cannot open %s: %s\n", argv[1], dlerror());
    return 1;
  }
  auto pirrel = reinterpret_cast<PirrelProcessFn>(dlsym(handle, "PirrelProcess"));
  if (pirrel == nullptr) {
    std::fprintf(stderr, "%s has no PirrelProcess\n", argv[1]);
    return 1;
  }
  std::printf("opened %s, PirrelProcess found\n", argv[1]);

  const std::string list = BytesField(1, "Groceries") + BytesField(2, Entity("Milk", 1290000)) +
                           BytesField(2, Entity("Bread", 2500000)) +
                           BytesField(2, Entity("Apples", 3990000));
  struct Run {
    const char* name;
    std::string transform;
    std::string input;
    int32_t expected_code;
  } runs[] = {
      {"list_card", ListCard(), list, 0},
      {"formatted_price", FormattedPrice(), Entity("Bread", 12050000), 0},
      {"identity", Identity(), list, 0},
      {"missing_variable", MissingVariable(), list, 2},
      {"undecodable_transform", std::string("\x12\x05\x08", 3), list, 3},
      // Forty levels that each hold the previous one twice: stopped at the
      // memory bound instead of asking for terabytes.
      {"doubling_transform", DoublingTransform(40).SerializeAsString(), list, 8},
  };
  int failures = 0;
  for (const Run& run : runs) {
    Outcome outcome;
    current = &outcome;
    pirrel(reinterpret_cast<const uint8_t*>(run.transform.data()),
           static_cast<int32_t>(run.transform.size()),
           reinterpret_cast<const uint8_t*>(run.input.data()), static_cast<int32_t>(run.input.size()),
           &Callback);
    current = nullptr;
    const bool ok = outcome.calls == 1 && outcome.code == run.expected_code;
    failures += ok ? 0 : 1;
    std::printf("%-22s calls=%d code=%d bytes=%zu %s\n  %s\n", run.name, outcome.calls,
                outcome.code, outcome.bytes.size(), ok ? "as expected" : "UNEXPECTED",
                absl::CEscape(outcome.bytes).c_str());
    if (!folder.empty() && outcome.code == 0) {
      std::ofstream(folder + "/" + run.name + ".bin", std::ios::binary) << outcome.bytes;
    }
  }
  std::printf("%d of %zu runs as expected\n", static_cast<int>(std::size(runs)) - failures,
              std::size(runs));
  return failures == 0 ? 0 : 1;
}
