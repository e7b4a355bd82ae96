// Command resolution on the virtual clock, with the real engine for the
// transform-entity and dynamic-entities commands.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "dockui/elements/commands/command_resolver.h"
#include "dockui/elements/pirrel/pirrel_ffi.h"
#include "dockui/elements/testing/element_fixtures.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/logging.h"
#include "vistreo/elements/element_commands.pb.h"
#include "vistreo/pirrel/transform.pb.h"

namespace dockui::elements {
namespace {

namespace ve = vistreo::elements;
using testing::MakeCommand;

// `entity` may be any bytes: some tests store plain text in it and others look for those bytes in
// the recorder's log.
ve::Command SetEntity(const std::string& identifier, const std::string& entity) {
  ve::SetEntityCommand set;
  set.set_identifier(identifier);
  set.set_entity(entity);
  return MakeCommand(kSetEntityCommandField, set);
}

ve::Command Delayed(float seconds, const ve::Command& command) {
  ve::DelayedCommand delayed;
  delayed.set_delayseconds(seconds);
  *delayed.mutable_command() = command;
  return MakeCommand(kDelayedCommandField, delayed);
}

ve::SerialCommand Serial(std::initializer_list<ve::Command> commands) {
  ve::SerialCommand serial;
  for (const ve::Command& command : commands) *serial.add_commands() = command;
  return serial;
}

// The transform goes in as raw unknown field 2 because that is where TransformEntityHandler looks
// for it. A null `transform` leaves the field out, which is the missing-transform case.
ve::Command TransformEntity(const std::string& identifier, const std::string* transform) {
  ve::TransformEntityCommand command;
  command.set_identifier(identifier);
  if (transform != nullptr) testing::AddUnknown(command, 2, *transform);
  return MakeCommand(kTransformEntityCommandField, command);
}

// Keeps one log for all identifiers, so a test can check the order of writes to different entities
// as well as their values.
struct Recorder : DataSubscriber {
  void dataDidUpdate(const std::string& identifier, const std::string& bytes) override {
    log.push_back(identifier + "=" + bytes);
  }
  std::vector<std::string> log;
};

class CommandResolverTest : public ::testing::Test {
 protected:
  // Only these five identifiers are recorded. A test that writes to another one will not find it
  // in recorder_.log and has to ask the store.
  CommandResolverTest() {
    scope_->commandResolver = std::make_shared<CommandResolver>();
    scope_->dataStore = std::make_shared<DefaultDataStore>();
    for (const char* identifier : {"A", "B", "x", "cmd", "loop"}) store().addSubscriber(identifier, &recorder_);
  }
  // The body runs before the members are destroyed, so work still queued finds the screen and the
  // recorder in place.
  ~CommandResolverTest() override { isolate_.runUntilIdle(); }
  // scope_ is the fixture's strong reference to the screen. Resetting it is how a test makes the
  // screen go away.
  ScopeRef ref() const { return ScopeRef(scope_); }
  DefaultDataStore& store() { return *scope_->dataStore; }
  toolkit::Future<void> resolve(const ve::Command& command) { return scope_->commandResolver->resolve(command, ref()); }
  // A resolution nobody waits for here.
  void start(const ve::Command& command) { toolkit::Future<void> started = resolve(command); }

  // Declared first and so destroyed last, after the screen and the recorder.
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::shared_ptr<BrackleScope> scope_ = std::make_shared<BrackleScope>();
  Recorder recorder_;
};

TEST_F(CommandResolverTest, DelaysThatAreNotPositiveOrNotFiniteRunAtOnce) {
  const float cases[] = {0.0f, -2.0f, std::nanf(""), std::numeric_limits<float>::infinity()};
  for (float seconds : cases) {
    SCOPED_TRACE(seconds);
    // Clears the value of the previous case, which is the same "now" and would hide a command that
    // did not run.
    store().removeData("A");
    auto done = resolve(Delayed(seconds, SetEntity("A", "now")));
    // Checked before the isolate runs, so the write must have happened inside resolve itself, not
    // in a queued task.
    EXPECT_EQ(store().getData("A"), "now");
    isolate_.runUntilIdle();
    EXPECT_TRUE(done.isCompleted());
  }
}

TEST_F(CommandResolverTest, DelayOfOneAndAHalfSecondsWaits1500Milliseconds) {
  auto done = resolve(Delayed(1.5f, SetEntity("A", "late")));
  // One millisecond short of the delay nothing may have happened; the next millisecond completes
  // both the write and the future.
  isolate_.advance(toolkit::Milliseconds(1499));
  EXPECT_FALSE(store().hasData("A"));
  EXPECT_FALSE(done.isCompleted());
  isolate_.advance(toolkit::Milliseconds(1));
  EXPECT_EQ(store().getData("A"), "late");
  EXPECT_TRUE(done.isCompleted());
}

TEST_F(CommandResolverTest, SerialRunsEachAfterThePreviousCompleted) {
  auto done = resolve(MakeCommand(kSerialCommandField,
                                  Serial({Delayed(1.0f, SetEntity("A", "1")), SetEntity("B", "2")})));
  // The entry for B has no delay of its own. If the entries were started together, "B=2" would
  // already be in the log at 999 ms.
  isolate_.advance(toolkit::Milliseconds(999));
  EXPECT_TRUE(recorder_.log.empty());
  isolate_.advance(toolkit::Milliseconds(1));
  EXPECT_EQ(recorder_.log, (std::vector<std::string>{"A=1", "B=2"}));
  EXPECT_TRUE(done.isCompleted());
}

TEST_F(CommandResolverTest, AFailingEntryEndsTheSerialCommand) {
  ve::Command broken;
  // The byte 0xff announces a further byte of a field tag that never comes, so SetEntityCommand
  // does not parse and the handler throws.
  testing::AddUnknown(broken, kSetEntityCommandField, "\xff");
  auto done = resolve(MakeCommand(kSerialCommandField, Serial({SetEntity("A", "1"), broken, SetEntity("B", "2")})));
  isolate_.runUntilIdle();
  ASSERT_TRUE(done.hasError());
  // The entry before the broken one keeps its effect, since nothing is rolled back, and the one
  // after it never starts.
  EXPECT_EQ(recorder_.log, (std::vector<std::string>{"A=1"}));
}

TEST_F(CommandResolverTest, OnlyTheFirstUnknownFieldRuns) {
  ve::Command command = SetEntity("A", "set");
  ve::DelayedCommand delayed;
  *delayed.mutable_command() = SetEntity("B", "never");
  // A second unknown field, with a number that does have a handler. Were it resolved too,
  // "B=never" would show up in the log, as B is recorded.
  testing::AddUnknown(command, kDelayedCommandField, delayed.SerializeAsString());
  start(command);
  ve::Command unknown;
  testing::AddUnknown(unknown, 12345, "whatever");
  // Neither a number without a handler nor a command without fields is an error, and both complete
  // without the isolate having to run.
  EXPECT_TRUE(resolve(unknown).isCompleted());
  EXPECT_TRUE(resolve(ve::Command()).isCompleted());
  isolate_.runUntilIdle();
  EXPECT_EQ(recorder_.log, (std::vector<std::string>{"A=set"}));
}

TEST_F(CommandResolverTest, TransformEntityWritesTheEngineResult) {
  const std::string& identity = testing::IdentityTransform();
  // Absent: the engine sees an empty entity, and the identifier is created.
  start(TransformEntity("x", &identity));
  ve::TransformEntityCommandModel created;
  // The fallback "?" is not a valid message, so an "x" that was never written fails here instead
  // of parsing as an empty model.
  ASSERT_TRUE(created.ParseFromString(store().getData("x").value_or("?")));
  EXPECT_TRUE(created.has_entity());
  EXPECT_EQ(created.entity(), "");

  // A transform that answers the stored bytes tells nobody.
  store().setData("A", "\x0a\x01z", false);
  // The constant transform answers with field 1 holding "z", the bytes 0a 01 7a, which is exactly
  // what was stored in A above. The write therefore changes nothing and the recorder stays silent.
  const std::string same = testing::ConstantTransform("z");
  recorder_.log.clear();
  start(TransformEntity("A", &same));
  EXPECT_TRUE(recorder_.log.empty());
  EXPECT_EQ(store().getData("A"), "\x0a\x01z");

  // A failing transform and a missing one change nothing.
  start(TransformEntity("A", &testing::FailingTransform()));
  // Without field 2 the handler passes a null message as the transform. The engine then reports an
  // error, and the handler skips the write.
  start(TransformEntity("A", nullptr));
  EXPECT_TRUE(recorder_.log.empty());
  EXPECT_EQ(store().getData("A"), "\x0a\x01z");
}

// The entities message puts entity "cmd" at the command number of a serial
// command, so the identity transform turns it into that command.
ve::Command DynamicFromEntity(const std::string& identifier, int number) {
  // Two field numbers are at work. The handler passes on only the payload of the model's first
  // unknown field, so the outer number 1 is stripped. The mapping's `number` stays inside that
  // payload, and it is what resolve later reads as the number of the computed command.
  ve::DynamicEntitiesCommand dynamic;
  ve::LocalEntitiesConfig local;
  auto* mapping = local.add_mappings();
  mapping->set_identifier(identifier);
  mapping->set_resultfield(number);
  local.set_resultfield(1);
  testing::AddUnknown(*dynamic.mutable_entitiesconfig(), kLocalEntitiesConfigField, local.SerializeAsString());
  dynamic.mutable_transform()->ParseFromString(testing::IdentityTransform());
  return MakeCommand(kDynamicEntitiesCommandField, dynamic);
}

TEST_F(CommandResolverTest, DynamicEntitiesResolveTheCommandTheyCompute) {
  store().setData("cmd", Serial({SetEntity("A", "1"), SetEntity("B", "2")}).SerializeAsString(), false);
  // The fixture's recorder is already subscribed to "cmd", so the count is compared with its
  // earlier value and not with zero.
  const size_t subscribers = store().subscriberCount("cmd");
  auto done = resolve(DynamicFromEntity("cmd", kSerialCommandField));
  isolate_.runUntilIdle();
  EXPECT_TRUE(done.isCompleted());
  EXPECT_EQ(recorder_.log, (std::vector<std::string>{"A=1", "B=2"}));
  // Subscribed only while the input was computed.
  EXPECT_EQ(store().subscriberCount("cmd"), subscribers);
}

// A command that computes itself is dropped at the nesting limit.
TEST_F(CommandResolverTest, ACommandThatProducesItselfStopsAtTheLimit) {
  const ve::Command loop = DynamicFromEntity("loop", kDynamicEntitiesCommandField);
  // The entity holds the payload of `loop` itself, so each computed command is the same one again,
  // one level deeper.
  store().setData("loop", testing::UnknownValue(loop, kDynamicEntitiesCommandField), false);
  toolkit::ScopedLogCapture capture;
  auto done = resolve(loop);
  isolate_.runUntilIdle();
  // The command dropped at the limit reports completion, so the whole chain above it unwinds
  // without an error.
  EXPECT_TRUE(done.isCompleted());
  ASSERT_FALSE(capture.lines().empty());
  EXPECT_NE(capture.lines().back().find("commands nest deeper than 32 levels"), std::string::npos);
}

// An engine double that answers every call with `gAnswer` and counts the
// calls. Past `kRunaway` calls it fails every call, so that a resolver without
// a budget still ends (after some seconds) and the count shows it.
std::string gAnswer;
// The engine hook is a plain function pointer that can carry no state, so the answer and the count
// are globals. Only one CountedEngine can be in use at a time.
int gEngineCalls = 0;
constexpr int kRunaway = 200000;
void CountingEngine(const uint8_t*, int32_t, const uint8_t*, int32_t, void (*reply)(int32_t, const uint8_t*, int32_t)) {
  // Both arguments are ignored and the reply comes before the call returns. Status 0 is success to
  // the handlers; the 3 used past kRunaway makes them stop, as any other nonzero status would.
  ++gEngineCalls;
  reply(gEngineCalls > kRunaway ? 3 : 0, reinterpret_cast<const uint8_t*>(gAnswer.data()),
        static_cast<int32_t>(gAnswer.size()));
}

class CountedEngine {
 public:
  explicit CountedEngine(std::string answer) {
    gAnswer = std::move(answer);
    gEngineCalls = 0;
    internal::setPirrelProcessForTesting(&CountingEngine);
  }
  // Takes the double out again even when an assertion leaves the test early, so later tests do not
  // reach it.
  ~CountedEngine() { internal::setPirrelProcessForTesting(nullptr); }
  int calls() const { return gEngineCalls; }
};

// A computed command whose result is a serial command holding `copies` copies
// of itself: without a budget it makes copies^32 resolutions.
TEST_F(CommandResolverTest, ACommandThatMultipliesItselfIsRefusedOnce) {
  ve::DynamicEntitiesCommand dynamic;
  dynamic.mutable_transform()->ParseFromString(testing::IdentityTransform());
  // `self` names no entities, so its input is empty. That does not matter here, because the double
  // gives the same answer whatever it is sent.
  const ve::Command self = MakeCommand(kDynamicEntitiesCommandField, dynamic);
  const int budget = ElementsLimits().maxCommandResolutions;
  for (int copies : {2, 3, 4}) {
    SCOPED_TRACE(copies);
    ve::SerialCommand serial;
    for (int i = 0; i < copies; ++i) *serial.add_commands() = self;
    // Each engine call yields a serial command of `copies` more such calls, so resolutions branch
    // as well as nest and the nesting limit alone would not bound them.
    CountedEngine engine(MakeCommand(kSerialCommandField, serial).SerializeAsString());
    toolkit::ScopedLogCapture capture;
    resolveUnawaited(*scope_->commandResolver, self, ref());
    isolate_.runUntilIdle();
    EXPECT_GT(engine.calls(), 0);
    // An engine call needs a resolution of its own, and the serial commands in between use up
    // resolutions without calling the engine, so the calls cannot outnumber the budget.
    EXPECT_LE(engine.calls(), budget);
    int failures = 0, nesting = 0;
    for (const std::string& line : capture.lines()) {
      if (line.find("command failed: RangeError") != std::string::npos) ++failures;
      if (line.find("commands nest deeper") != std::string::npos) ++nesting;
    }
    // The refusal passes through every waiting command up to the one resolveUnawaited call, which
    // logs it once. The nesting warning also appears at most once, because its flag sits in the
    // shared budget.
    EXPECT_EQ(failures, 1) << ::testing::PrintToString(capture.lines());
    EXPECT_LE(nesting, 1);
    EXPECT_NE(capture.lines().back().find("at most " + std::to_string(budget) + " resolutions"), std::string::npos)
        << capture.lines().back();
  }
  // The next command gets a budget of its own.
  auto next = resolve(MakeCommand(kSerialCommandField, Serial({SetEntity("A", "after")})));
  isolate_.runUntilIdle();
  EXPECT_TRUE(next.isCompleted());
  EXPECT_FALSE(next.hasError());
  EXPECT_EQ(store().getData("A"), "after");
}

// The largest commands of these tests (and of the renderer's, whose taps
// resolve one command each) cause four resolutions: the budget is far above.
TEST_F(CommandResolverTest, OrdinaryCommandsCauseAFewResolutions) {
  // For the last case: the dynamic command, the serial command it computes and the two set-entity
  // commands make four resolutions.
  store().setData("cmd", Serial({SetEntity("A", "1"), SetEntity("B", "2")}).SerializeAsString(), false);
  const struct {
    const char* name;
    ve::Command command;
    int resolutions;
  } cases[] = {
      {"set entity", SetEntity("A", "1"), 1},
      {"delayed set entity", Delayed(0, SetEntity("A", "1")), 2},
      {"serial of a delayed and a set entity",
       MakeCommand(kSerialCommandField, Serial({Delayed(1.0f, SetEntity("A", "1")), SetEntity("B", "2")})), 4},
      {"computed serial of two set entities", DynamicFromEntity("cmd", kSerialCommandField), 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // resolve makes a budget only when the scope has none. Handing one in lets the test read the
    // count afterwards.
    auto budget = std::make_shared<CommandBudget>();
    auto done = scope_->commandResolver->resolve(c.command, ref().withCommandBudget(budget));
    // One second is enough for the longest delay among the cases, the 1.0 s in the serial one.
    isolate_.advance(toolkit::Seconds(1));
    EXPECT_TRUE(done.isCompleted());
    EXPECT_FALSE(done.hasError());
    EXPECT_EQ(budget->resolutions, c.resolutions);
    // For the cases with four resolutions this asks for a default limit of at least 1024.
    EXPECT_GE(ElementsLimits().maxCommandResolutions, 256 * c.resolutions);
  }
}

// At the budget a command resolves whole; one resolution more and it stops
// there, as a serial command stops at an entry that fails.
TEST_F(CommandResolverTest, TheBudgetCountsEveryNestedResolution) {
  // resolve reads the limits from the screen on each call, so a change made after the fixture was
  // built still counts. The first command uses exactly four: the serial command, the write to A,
  // the delay and the write to B inside it.
  scope_->limits.maxCommandResolutions = 4;
  auto whole = resolve(MakeCommand(kSerialCommandField, Serial({SetEntity("A", "1"), Delayed(0, SetEntity("B", "2"))})));
  isolate_.runUntilIdle();
  EXPECT_TRUE(whole.isCompleted());
  EXPECT_FALSE(whole.hasError());
  EXPECT_EQ(recorder_.log, (std::vector<std::string>{"A=1", "B=2"}));

  recorder_.log.clear();
  // The serial command is resolution one and the writes of "3", "4" and "5" are two to four. The
  // write of "6" would be the fifth, so it is refused and fails the serial command, while the
  // earlier writes stay.
  auto cut = resolve(MakeCommand(kSerialCommandField,
                                 Serial({SetEntity("A", "3"), SetEntity("B", "4"), SetEntity("x", "5"), SetEntity("A", "6")})));
  isolate_.runUntilIdle();
  ASSERT_TRUE(cut.hasError());
  EXPECT_EQ(recorder_.log, (std::vector<std::string>{"A=3", "B=4", "x=5"}));
}

TEST_F(CommandResolverTest, HostEntryReplacesABuiltInHandler) {
  std::vector<std::string> forwarded;
  scope_->commandResolver->setHandler(kSetEntityCommandField,
                                      CommandHandler([&forwarded](std::string payload, ScopeRef) {
                                        forwarded.push_back(payload);
                                        return toolkit::MakeFuture();
                                      }));
  const ve::Command command = SetEntity("A", "1");
  start(command);
  // A host handler receives the bytes of the field alone, without the Command around them, just as
  // the built-in ones do.
  EXPECT_EQ(forwarded, (std::vector<std::string>{testing::UnknownValue(command, kSetEntityCommandField)}));
  EXPECT_FALSE(store().hasData("A"));
  // Equality compares handler identities, so one replaced entry makes the resolver differ from a
  // default one. Two default resolvers are equal because both take their handles from the same
  // shared list.
  EXPECT_FALSE(*scope_->commandResolver == CommandResolver());
  EXPECT_EQ(CommandResolver(), CommandResolver());
}

TEST_F(CommandResolverTest, WithoutAScreenNothingHappens) {
  auto done = resolve(Delayed(1.0f, SetEntity("A", "late")));
  // Keeps the store alive past the screen, so that the test can still look for a late write.
  const std::shared_ptr<DefaultDataStore> kept = scope_->dataStore;
  scope_.reset();  // the screen goes away during the delay
  // The delay runs to its end and the nested command is resolved by the resolver the handler kept.
  // The set-entity handler then finds no screen to lock and completes without writing.
  isolate_.advance(toolkit::Seconds(2));
  EXPECT_TRUE(done.isCompleted());
  EXPECT_FALSE(kept->hasData("A"));
  EXPECT_TRUE(CommandResolver().resolve(SetEntity("A", "1"), ScopeRef()).isCompleted());
  scope_ = std::make_shared<BrackleScope>();  // for the fixture's teardown
}

TEST_F(CommandResolverTest, UnawaitedFailuresAreLoggedAndSwallowed) {
  ve::Command broken;
  // Again an unfinished field tag, this time for a delayed command. Its handler is a coroutine, so
  // the exception arrives through the future it returned.
  testing::AddUnknown(broken, kDelayedCommandField, "\xff\xff");
  toolkit::ScopedLogCapture capture;
  resolveUnawaited(*scope_->commandResolver, broken, ref());
  isolate_.runUntilIdle();
  // Exactly one line: the failure is neither logged twice nor thrown on to the caller. The text
  // checked below holds the level, the logger's name and the exception's own message.
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_NE(capture.lines()[0].find("WARNING elements.commands command failed: FormatException: DelayedCommand does not decode"),
            std::string::npos)
      << capture.lines()[0];
}

}  // namespace
}  // namespace dockui::elements
