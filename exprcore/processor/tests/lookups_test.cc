// Look-ups inside a loop over a list: each item reads the list again by index
// or a map of the input by key. Done through the shipped library in a child
// with a deadline of its own, so that work growing as the square of the list
// shows as a child that does not answer in time.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "absl/strings/str_cat.h"
#include "exprcore/processor/run_budget.h"
#include "exprcore/testing/pirrel_library.h"
#include "exprcore/testing/transform_builder.h"
#include "testing/systest/child.h"

namespace vistreo::pirrel::testing {
namespace {

// A map over the input's list (field 2) whose body looks each item's key
// {1: key} up in the map of field 3 with the binary map look-up, whose entries
// carry `ballast` fields beside their key and value.
std::string BinaryLookupsInALoop() {
  Transform transform;
  AddVariable(&transform, 1, PIRREL_VARIABLE_TYPE_INPUT);
  MessageValue* out =
      AddVariable(&transform, 2, PIRREL_VARIABLE_TYPE_OUTPUT)->mutable_value()->mutable_message_value();
  MapValue* map = AddField(out, 4)->mutable_map_value();
  map->set_item_variable_id(10);
  map->set_index_variable_id(11);
  map->set_count_variable_id(12);
  SetPath(map->mutable_source(), 1, {2});
  BinaryOpValue* lookup = AddField(map->mutable_body()->mutable_message_value(), 2)->mutable_binary_op_value();
  lookup->set_op(PIRREL_BINARY_OP_TYPE_MAP_LOOKUP);
  SetPath(lookup->mutable_left(), 1, {3});
  SetPath(lookup->mutable_right(), 10, {1});
  return transform.SerializeAsString();
}

std::string KeysAndAMapOfLargeEntries(int count, int ballast) {
  std::string keys, entries, extra;
  for (int k = 0; k < ballast; ++k) extra += VarintField(5, 1);
  for (int i = 0; i < count; ++i) {
    const std::string key = "e" + std::to_string(i);
    keys += BytesField(2, BytesField(1, key));
    entries += BytesField(3, BytesField(1, key) + BytesField(2, "v") + extra);
  }
  return keys + entries;
}

TEST(LookupsTest, LookUpsInALoopOverALargeListAnswerInTime) {
  struct Case {
    const char* name;
    std::string transform;
    std::string input;
    int32_t code;
    std::string bytes;  // the expected output, or message
  } cases[] = {
      // 40,000 entities, 1.9 MB: each look-up read and parsed the whole input
      // again and scanned it.
      {"the n-th item of the list", LookupsInALoop(LookupKind::kIndex).SerializeAsString(),
       EntitiesAndTheirMap(40000), 0, LookedUpTitles(40000)},
      {"the entry of a key in a map", LookupsInALoop(LookupKind::kMapKey).SerializeAsString(),
       EntitiesAndTheirMap(40000), 0, LookedUpTitles(40000)},
      // The binary look-up decodes every entry it passes on a copy of the map:
      // what it decodes counts against the run's steps.
      {"a key in a map of large entries, by the binary look-up", BinaryLookupsInALoop(),
       KeysAndAMapOfLargeEntries(1000, 500), 8, ""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.code == 8) {
      c.bytes = absl::StrCat("Transform run stopped: it takes more than its bound of ",
                             RunLimits::For(c.transform.size(), c.input.size()).steps, " evaluation steps.");
    }
    const systest::ChildResult r = systest::RunInChild(
        [&] {
          const PirrelCallResult got = PirrelLibrary::Call(c.transform, c.input);
          return got.calls == 1 && got.code == c.code && got.bytes == c.bytes ? 0 : 1;
        },
        {.deadline = std::chrono::seconds(60)});
    EXPECT_FALSE(r.timed_out) << r.Describe();
    EXPECT_TRUE(r.ok()) << r.Describe();
  }
}

// Ordinary look-ups answer as they did: the first key from the end wins, and
// an entry that does not decode hides the ones before it.
TEST(LookupsTest, AMapKeyStepFindsTheLastEntryOfItsKeyUpToAnEntryThatDoesNotDecode) {
  Transform transform;
  AddVariable(&transform, 1, PIRREL_VARIABLE_TYPE_INPUT);
  MessageValue* out =
      AddVariable(&transform, 2, PIRREL_VARIABLE_TYPE_OUTPUT)->mutable_value()->mutable_message_value();
  for (const char* key : {"a", "b", "c"}) {
    VariableValue* read = AddField(out, 1)->mutable_variable_value();
    read->set_variable_id(1);
    read->add_steps()->set_field_tag(3);
    read->add_steps()->mutable_map_key()->mutable_constant_value()->set_value(BytesField(1, key));
  }
  const std::string entry_a1 = BytesField(3, BytesField(1, "a") + BytesField(2, "a1"));
  const std::string entry_b = BytesField(3, BytesField(1, "b") + BytesField(2, "b1"));
  const std::string broken = BytesField(3, "\x08");  // a cut varint
  const std::string entry_a2 = BytesField(3, BytesField(1, "a") + BytesField(2, "a2"));
  const std::string entry_c = BytesField(3, BytesField(1, "c") + BytesField(2, "c1"));
  const PirrelCallResult got =
      PirrelLibrary::Call(transform.SerializeAsString(), entry_a1 + entry_b + broken + entry_a2 + entry_c);
  ASSERT_EQ(got.code, 0) << got.bytes;
  // "a" finds its last entry; "b" lies behind the broken entry; "c" is found.
  EXPECT_EQ(got.bytes, BytesField(1, "a2") + BytesField(1, "c1"));
}

}  // namespace
}  // namespace vistreo::pirrel::testing
