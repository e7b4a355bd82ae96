/*
 * Tests the accessor that edits dialog state held in a packed Protobuf container. A typical test
 * packs text-format parameters, passes the container with a conversation id to one of the two
 * update methods, unpacks the result and compares it with the same text edited by hand. The input
 * container is shared and const, so results are judged by pointer as well as by content: some
 * misses hand back the same object, and edits give a new one. Misses are checked through captured
 * log warnings and unusable input through exceptions. The last test repeats the edits on very
 * large inputs in a child with a deadline.
 */
#include "dockui/protocol/dialog_state_params_accessor.h"

#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dockui/framework/logging.h"
#include "dockui/protocol/packing.h"
#include "orrindale/api/params.pb.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"
#include "dockui/protocol/testing/protoc_tool.h"
#include "testing/systest/child.h"

namespace dockui::protocol {
namespace {

using Accessor = DialogStateParamsAccessor;
using nlp_semantic_parsing::ArgumentUpdate;
using orrindale::api::Protobuf;
using orrindale::api::params::DialogStateParams;
using quality::dialog_manager::DialogIntentState;

// The message type appears only in the return type, so callers have to name it. EXPECT is used
// because ASSERT needs a function that returns void; after bad text the test is marked failed but
// goes on with whatever was parsed.
template <class M>
M Text(const std::string& text) {
  M message;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message)) << text;
  return message;
}

// One conversation "c1" with an alarm intent: argument "time" set to 7, field
// candidates of "label" presented at 0, 1 (selected) and 2.
const char kParams[] = R"pb(
  dialogSnapshots { conversationId: "other" }
  dialogSnapshots {
    conversationId: "c1"
    dialogIntentStates {
      id: "state-1"
      intent {
        name: "SetAlarm"
        argument { name: "time" value { simpleValue { intValue: 7 } } }
        argument { name: "label" }
      }
      signals {
        fieldSignals {
          key: "label"
          value {
            fieldCandidate { presentedIndex: 0 }
            fieldCandidate { presentedIndex: 1 isSelected: true }
            fieldCandidate { presentedIndex: 2 }
          }
        }
      }
    }
    dialogIntentStates { id: "state-2" intent { name: "SetAlarm" } }
    clientIntentStates { id: "old-client" }
  }
)pb";

// Each call makes a new container, so a test that compares pointers has to keep the one it passed
// in and not call this again for the comparison.
Accessor::Container Packed(const std::string& text = kParams) {
  return std::make_shared<const Protobuf>(packProtobuf(Text<DialogStateParams>(text)));
}

DialogStateParams Params(const Accessor::Container& packed) { return unpackProtobufAs<DialogStateParams>(*packed); }

// Keeps only the accessor's own lines, in the order they were logged, so that messages of other
// loggers can't disturb the comparison. It also expects each of those lines to be at warning
// level.
std::vector<std::string> Warnings(const toolkit::ScopedLogCapture& capture) {
  std::vector<std::string> lines;
  for (const auto& record : capture.records()) {
    if (record.loggerName != "dialog_state_params_accessor") continue;
    EXPECT_EQ(record.level, toolkit::Level::kWarning) << record.message;
    lines.push_back(record.message);
  }
  return lines;
}

TEST(DialogStateParamsAccessorTest, MissesAreLoggedAndLeaveTheParamsAsTheyWere) {
  struct Case {
    const char* name;
    Accessor::Container packed;
    std::string conversationId;
    std::string intent;
    std::string updates;  // one ArgumentUpdate per text
    std::vector<std::string> warnings;
    // True when the very container passed in must come back, which happens when no snapshot
    // matches. Once the snapshot is found the parameters are packed again, even if the intent
    // state is then missing, so the third case expects a new object with equal bytes.
    bool sameObject;
  };
  // The empty container gives two warnings because the search goes on after the first one, over
  // parameters without snapshots. It is logged and not rejected, unlike the container of another
  // type in ContainersThatCannotBeEditedFailWithoutAResult.
  const std::vector<Case> cases = {
      {"empty container", std::make_shared<const Protobuf>(), "c1", "SetAlarm", "",
       {"Got empty DSP proto container",
        "DialogSnapshot for conversationId=c1 not found"},
       true},
      {"no snapshot of the conversation", Packed(), "c9", "SetAlarm", "argumentName: 'time'",
       {"DialogSnapshot for conversationId=c9 not found"}, true},
      {"no intent state of that name", Packed(), "c1", "Unknown", "argumentName: 'time' setFieldOperation {}",
       {"DialogIntentState for argument time is not available"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    toolkit::ScopedLogCapture capture;
    std::vector<ArgumentUpdate> updates;
    if (!c.updates.empty()) updates.push_back(Text<ArgumentUpdate>(c.updates));
    Accessor::Container result = Accessor::updateDialogStateParams(c.packed, c.conversationId, c.intent, updates);
    EXPECT_EQ(Warnings(capture), c.warnings);
    EXPECT_EQ(result == c.packed, c.sameObject);
    // Equal bytes also show that a missed update leaves no intentUpdates record behind. Protobuf
    // promises no fixed order for map entries, but kParams has a single fieldSignals entry, so
    // packing it again can match byte for byte.
    EXPECT_EQ(result->SerializeAsString(), c.packed->SerializeAsString());
    // The client intent states take the same way to the same misses.
    if (c.sameObject) {
      // Drops the lines of the first call; otherwise they would be counted again with those of the
      // second.
      capture.clear();
      EXPECT_EQ(Accessor::updateClientIntentStates(c.packed, c.conversationId, {}), c.packed);
      EXPECT_EQ(Warnings(capture), c.warnings);
    }
  }
}

TEST(DialogStateParamsAccessorTest, NoUpdatesRepackTheSameParams) {
  Accessor::Container packed = Packed();
  Accessor::Container result = Accessor::updateDialogStateParams(packed, "c1", "SetAlarm", {});
  // The snapshot and the intent state both exist here, so a new container is expected even though
  // the list of updates is empty. Callers can't take a changed pointer as a sign of changed
  // content.
  ASSERT_NE(result, packed);
  EXPECT_EQ(result->protobuftype(), "orrindale.api.params.DialogStateParams");
  testing::ProtocTool protoc;
  EXPECT_EQ(protoc.decode("orrindale.api.params.DialogStateParams", result->protobufdata(),
                          {"orrindale/api/params.proto"}),
            protoc.decode("orrindale.api.params.DialogStateParams", packed->protobufdata(),
                          {"orrindale/api/params.proto"}));
}

TEST(DialogStateParamsAccessorTest, UpdatesEditTheFirstMatchingStateAndEachLeavesItsIntentUpdate) {
  toolkit::ScopedLogCapture capture;
  std::vector<ArgumentUpdate> updates = {
      // Both operations: the value is set, then candidates 0 and 2 are selected
      // and the earlier selection of 1 is cleared.
      Text<ArgumentUpdate>(R"pb(argumentName: "label"
                                setFieldOperation { value { simpleValue { stringValue: "wake" } } }
                                listSelectionOperation { candidateIndex: [ 2, 0 ] })pb"),
      // An unknown argument still records its update.
      Text<ArgumentUpdate>(R"pb(argumentName: "snooze" setFieldOperation {})pb"),
      Text<ArgumentUpdate>(R"pb(argumentName: "time"
                                setFieldOperation { value { simpleValue { intValue: 8 } } })pb"),
  };
  // The single warning is for "snooze". The miss doesn't stop the run, since the update of "time"
  // after it must still be applied.
  DialogStateParams edited = Params(Accessor::updateDialogStateParams(Packed(), "c1", "SetAlarm", updates));
  EXPECT_EQ(Warnings(capture), std::vector<std::string>{"Argument snooze not found"});

  DialogStateParams expected = Text<DialogStateParams>(kParams);
  // Index 1 is the snapshot of "c1", and its state 0 is "state-1". The later "state-2" has the
  // same intent name and is left alone in the expected message, so an edit of both would fail the
  // comparison.
  auto* snapshot = expected.mutable_dialogsnapshots(1);
  auto* state = snapshot->mutable_dialogintentstates(0);
  state->mutable_intent()->mutable_argument(0)->mutable_value()->mutable_simplevalue()->set_intvalue(8);
  *state->mutable_intent()->mutable_argument(1)->mutable_value() = updates[0].setfieldoperation().value();
  auto& candidates = *(*state->mutable_signals()->mutable_fieldsignals())["label"].mutable_fieldcandidate();
  // In kParams the presented index equals the position in the list, so the selection [2, 0] makes
  // candidates 0 and 2 true and 1 false. Candidate 1 is set to false and not cleared, because the
  // comparison also looks at presence where a field tracks it.
  candidates[0].set_isselected(true);
  candidates[1].set_isselected(false);
  candidates[2].set_isselected(true);
  // Three updates make three records with one argument update each, in the order given. They are
  // added to the snapshot, not to the intent state, and name that state by its id.
  for (const auto& update : updates) {
    auto* recorded = snapshot->add_intentupdates();
    recorded->set_dialogintentstateid("state-1");
    recorded->set_intentname("SetAlarm");
    *recorded->add_argumentupdate() = update;
  }
  EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(edited, expected)) << edited.DebugString();
}

TEST(DialogStateParamsAccessorTest, ClientIntentStatesReplaceOnlyTheMatchingSnapshotsField) {
  std::vector<DialogIntentState> states = {Text<DialogIntentState>("id: 'a'"), Text<DialogIntentState>("id: 'b'")};
  DialogStateParams edited = Params(Accessor::updateClientIntentStates(Packed(), "c1", states));
  DialogStateParams expected = Text<DialogStateParams>(kParams);
  auto* snapshot = expected.mutable_dialogsnapshots(1);
  // The new list replaces the old one, so "old-client" must be gone and only "a" and "b" remain,
  // in that order.
  snapshot->clear_clientintentstates();
  *snapshot->add_clientintentstates() = states[0];
  *snapshot->add_clientintentstates() = states[1];
  EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(edited, expected)) << edited.DebugString();
}

TEST(DialogStateParamsAccessorTest, ContainersThatCannotBeEditedFailWithoutAResult) {
  Protobuf otherType = packProtobuf(orrindale::api::params::SuggestionsParams());
  auto other = std::make_shared<const Protobuf>(otherType);
  // EXPECT_THROW can check only the type of the error, so the text with both type names needs a
  // try block. ADD_FAILURE covers the case where nothing is thrown.
  try {
    Accessor::updateDialogStateParams(other, "c1", "SetAlarm", {});
    ADD_FAILURE() << "no error";
  } catch (const toolkit::ArgumentError& error) {
    EXPECT_EQ(error.message(),
              "incoming Protobuf type orrindale.api.params.SuggestionsParams does not match expected "
              "orrindale.api.params.DialogStateParams");
  }
  EXPECT_THROW(Accessor::updateClientIntentStates(other, "c1", {}), toolkit::ArgumentError);

  Protobuf garbled;
  garbled.set_protobuftype("orrindale.api.params.DialogStateParams");
  // The type name is right, so the failure has to come from parsing: both bytes have the varint
  // continuation bit set, and the data ends before the first tag does.
  garbled.set_protobufdata("\xff\xff");
  EXPECT_THROW(Accessor::updateDialogStateParams(std::make_shared<const Protobuf>(garbled), "c1", "SetAlarm", {}),
               toolkit::FormatException);

  // A list selection on an argument without field signals is a missing value,
  // not a read of an absent entry; the caller's container stays as it was.
  Accessor::Container packed = Packed();
  const std::string before = packed->SerializeAsString();
  // In kParams only "label" has field signals. "time" is an argument of the intent but has no
  // entry in that map, so there is no candidate list to select from.
  EXPECT_THROW(Accessor::updateDialogStateParams(
                   packed, "c1", "SetAlarm",
                   {Text<ArgumentUpdate>("argumentName: 'time' listSelectionOperation { candidateIndex: 1 }")}),
               toolkit::NullValueError);
  EXPECT_EQ(packed->SerializeAsString(), before);
}

// Dialog state of conversation "c1" as a server may send it: `states` intent
// states of another intent before the one of "SetAlarm", which has `arguments`
// arguments "a0", "a1", ... and, for argument "label", `candidates` field
// candidates presented at 0, 1, ...
DialogStateParams LargeParams(int states, int arguments, int candidates) {
  DialogStateParams params;
  auto* snapshot = params.add_dialogsnapshots();
  snapshot->set_conversationid("c1");
  for (int i = 0; i < states; ++i) snapshot->add_dialogintentstates()->mutable_intent()->set_name("Other");
  auto* state = snapshot->add_dialogintentstates();
  state->set_id("alarm");
  state->mutable_intent()->set_name("SetAlarm");
  for (int i = 0; i < arguments; ++i) state->mutable_intent()->add_argument()->set_name("a" + std::to_string(i));
  // The map's operator[] creates the entry, so "label" has field signals even with zero
  // candidates. It is not one of the intent's arguments, which are named "a0" and so on.
  auto& signals = (*state->mutable_signals()->mutable_fieldsignals())["label"];
  for (int i = 0; i < candidates; ++i) signals.add_fieldcandidate()->set_presentedindex(i);
  return params;
}

ArgumentUpdate SetArgument(const std::string& name, int64_t value) {
  ArgumentUpdate update;
  update.set_argumentname(name);
  update.mutable_setfieldoperation()->mutable_value()->mutable_simplevalue()->set_intvalue(value);
  return update;
}

// Builds an update with a selection and no set operation. LargeParams has no argument called
// "label", so the cases using this also show that a selection alone doesn't need one.
ArgumentUpdate SelectLabels(const std::vector<int32_t>& indexes) {
  ArgumentUpdate update;
  update.set_argumentname("label");
  for (int32_t index : indexes) update.mutable_listselectionoperation()->add_candidateindex(index);
  return update;
}

const DialogStateParams::DialogSnapshot& Snapshot(const DialogStateParams& params) { return params.dialogsnapshots(0); }
// LargeParams adds the "SetAlarm" state after the others, so it is the last one however many come
// before it. The returned reference points into the parameters, which have to outlive it.
const quality::dialog_manager::DialogIntentState& Alarm(const DialogStateParams& params) {
  const auto& states = Snapshot(params).dialogintentstates();
  return states[states.size() - 1];
}
const auto& Labels(const DialogStateParams& params) {
  return Alarm(params).signals().fieldsignals().at("label").fieldcandidate();
}

TEST(DialogStateParamsAccessorTest, UpdatesOfManyStatesArgumentsAndCandidatesAreAppliedInTime) {
  // Each case's state and updates hold a few megabytes. Each update looked
  // for its intent state and its argument from the start of the list, and
  // each list selection read all the listed indexes for each candidate.
  constexpr int kMany = 300000;
  struct Case {
    const char* name;
    DialogStateParams params;
    std::vector<ArgumentUpdate> updates;
    // Whether the edited parameters are what the updates make.
    std::function<bool(const DialogStateParams&)> applied;
  };
  std::vector<Case> cases;
  {
    // Passing over 300000 other states for each of 300000 updates would take about 9 x 10^10
    // steps. All the updates set "a0", so the last one decides its value, 299999, while each still
    // leaves its own record.
    Case c{"the intent's state after many others", LargeParams(kMany, 1, 0), {}, {}};
    for (int i = 0; i < kMany; ++i) c.updates.push_back(SetArgument("a0", i));
    c.applied = [](const DialogStateParams& edited) {
      return Snapshot(edited).intentupdates_size() == kMany &&
             Snapshot(edited).intentupdates(kMany - 1).dialogintentstateid() == "alarm" &&
             Alarm(edited).intent().argument(0).value().simplevalue().intvalue() == kMany - 1;
    };
    cases.push_back(std::move(c));
  }
  {
    Case c{"the named argument after many others", LargeParams(0, kMany, 0), {}, {}};
    const std::string last = "a" + std::to_string(kMany - 1);
    for (int i = 0; i < kMany; ++i) c.updates.push_back(SetArgument(last, i));
    c.applied = [](const DialogStateParams& edited) {
      return Alarm(edited).intent().argument(kMany - 1).value().simplevalue().intvalue() == kMany - 1 &&
             !Alarm(edited).intent().argument(0).has_value();
    };
    cases.push_back(std::move(c));
  }
  {
    // 1.2 million candidates, every odd one listed, from the end.
    Case c{"one selection of many candidates", LargeParams(0, 0, 4 * kMany), {}, {}};
    std::vector<int32_t> odd;
    // Runs from 1199999 down to 1 and so lists 600000 indexes. In descending order the low
    // candidates find their index only near the end of the list, which makes a search of the list
    // for each candidate as slow as possible there.
    for (int i = 4 * kMany - 1; i > 0; i -= 2) odd.push_back(i);
    c.updates.push_back(SelectLabels(odd));
    c.applied = [](const DialogStateParams& edited) {
      const auto& labels = Labels(edited);
      for (int i = 0; i < labels.size(); ++i) {
        if (labels[i].isselected() != (i % 2 == 1)) return false;
      }
      return labels.size() == 4 * kMany;
    };
    cases.push_back(std::move(c));
  }
  {
    // The last selection of each argument decides it: "label" ends with only
    // its last candidate selected, and "tone" keeps its own selection, where
    // index 1 is not the 64-bit index 2^32 + 1 whose low bits it is. An update
    // whose argument is missing skips its selection.
    Case c{"many selections of many candidates", LargeParams(0, 0, kMany), {}, {}};
    auto& tone = (*c.params.mutable_dialogsnapshots(0)->mutable_dialogintentstates(0)->mutable_signals()
                       ->mutable_fieldsignals())["tone"];
    tone.add_fieldcandidate()->set_presentedindex(0);
    tone.mutable_fieldcandidate(0)->set_isselected(true);
    // The cast makes the shift 64 bits wide; a plain int can't hold the result. The index is
    // 4294967297, and cutting it to 32 bits would give 1, which the selection below lists, so the
    // candidate would be selected by mistake.
    tone.add_fieldcandidate()->set_presentedindex((int64_t{1} << 32) + 1);
    for (int i = 0; i < kMany; ++i) c.updates.push_back(SelectLabels({i}));
    ArgumentUpdate toneUpdate = SelectLabels({1});
    toneUpdate.set_argumentname("tone");
    c.updates.push_back(toneUpdate);
    ArgumentUpdate skipped = SelectLabels({0});
    skipped.set_argumentname("gone");
    // An empty set operation is enough to make the accessor look for the argument. "gone" has no
    // field signals either, so if its selection were not skipped, the call would fail with the
    // missing-value error tested above.
    skipped.mutable_setfieldoperation();
    c.updates.push_back(skipped);
    c.applied = [](const DialogStateParams& edited) {
      const auto& labels = Labels(edited);
      for (int i = 0; i < labels.size(); ++i) {
        if (labels[i].isselected() != (i == kMany - 1)) return false;
      }
      const auto& tones = Alarm(edited).signals().fieldsignals().at("tone").fieldcandidate();
      // The 300000 selections of "label" and the updates for "tone" and "gone" each leave a
      // record, 300002 in all. The skipped one counts too.
      return labels.size() == kMany && tones.size() == 2 && !tones[0].isselected() && !tones[1].isselected() &&
             Snapshot(edited).intentupdates_size() == kMany + 2;
    };
    cases.push_back(std::move(c));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Accessor::Container packed = std::make_shared<const Protobuf>(packProtobuf(c.params));
    // Packing is done before the child starts, so the deadline is spent on the edit, the unpacking
    // and the check. The verdict comes back as a number, 0 when the result is as expected and 2
    // when it is not.
    const systest::ChildResult child = systest::RunInChild(
        [&] {
          return c.applied(Params(Accessor::updateDialogStateParams(packed, "c1", "SetAlarm", c.updates))) ? 0 : 2;
        },
        {.deadline = std::chrono::seconds(60)});
    // Checked apart from the result, so that a failure tells an edit that was too slow from one
    // that gave wrong parameters.
    EXPECT_FALSE(child.timed_out) << child.Describe();
    EXPECT_TRUE(child.ok()) << child.Describe();
  }
}

}  // namespace
}  // namespace dockui::protocol
