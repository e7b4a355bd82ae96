// A module refresh of the card manager over 1,000 family notes with actionable
// ordering (order, generate, cap at 100, send to a fake tabbed home, check for
// a due note, the conversation starter), against copying and sorting the same
// notes by the same key.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dockui/features/notes/communal_notes/card_manager.h"
#include "dockui/features/notes/communal_notes/tests/card_manager_fakes.h"
#include "dockui/presenter/utils/utils.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::notes::communal_notes {
namespace {

constexpr int kNotes = 1000;

// Builds the same notes on every call, so both benchmarks work on equal input.
std::vector<Note> Notes() {
  std::vector<Note> notes;
  // Ages count back from the virtual clock's default start, not from real time, so results don't
  // drift with the day of the run.
  const int64_t now = toolkit::VirtualClock::kDefaultWallOrigin;
  for (int i = 0; i < kNotes; ++i) {
    Note note;
    note.mutable_metadata()->set_id("note" + std::to_string(i));
    // Ages run from 0 to 96 hours and then repeat, so notes 0, 97 and 194 share one update time.
    // Widening to 64 bits has to come first: 96 hours are 345,600,000,000 microseconds, too many
    // for 32 bits.
    note.mutable_metadata()->set_lastupdatetimemicros(now - int64_t{i % 97} * 3600 * 1000000);
    note.mutable_metadata()->mutable_privatemetadata()->mutable_communalprops()->set_visibility(
        ::orrindale::api::core_types::productivity::CommunalNoteProperties::COMMUNAL);
    note.set_content("Buy milk and bread, note " + std::to_string(i));
    // Notes 0, 3, 6 and so on up to 999 get a target time, 334 of the 1,000; the others are left
    // with their update time alone.
    if (i % 3 == 0) {
      auto* dt = note.mutable_understanding()->mutable_targetdatetime();
      dt->mutable_date()->set_year(2024);
      dt->mutable_date()->set_month(1);
      dt->mutable_date()->set_day(1 + i % 3);
      // Note 27 gets 03:27, as 27 % 24 is 3 and 27 % 60 is 27.
      dt->mutable_timeofday()->set_hour(i % 24);
      dt->mutable_timeofday()->set_minute(i % 60);
    }
    notes.push_back(std::move(note));
  }
  return notes;
}

// A card manager wired to fakes through a real broker. The constructor's order counts: the root
// broker first, then the three providers, then the clients and the manager that call them, and
// last the notes.
struct World {
  World() {
    // Keeps messages below warning out of the measured runs; the old level is saved because it is
    // put back in the destructor.
    previous = toolkit::Logger::setLevel(toolkit::Level::kWarning);
    root = ferrane::IsolateInternalBroker::Create(nullptr);
    provide("agent:execution", liborrindale::OrrindaleExecutionServiceDescriptor::instance(), execution);
    provide("agent:home", tabbed_home::TabbedHomeServiceDescriptor::instance(), home);
    provide("agent:home_view", home_view_state::HomeViewStateServiceDescriptor::instance(), homeView);
    auto broker = root->getOrCreateBroker(ferrane::MakeAgentProvider("agent:notes"));
    CommunalNotesCardManager::Services services{broker, liborrindale::OrrindaleExecutionServiceClient(broker),
                                                home_view_state::HomeViewStateServiceClient(broker),
                                                tabbed_home::TabbedHomeServiceClient(broker)};
    CardManagerEnv env{[] { return toolkit::MakeFuture(true); }, [] { return false; }};
    manager = CommunalNotesCardManager::create(dispatcher, std::move(services), std::move(env));
    ::orrindale::api::core_types::productivity::CommunalNotesArgs args;
    args.set_updatehometile(true);
    for (const Note& note : Notes()) *args.mutable_notes()->mutable_resultset()->add_result()->mutable_note() = note;
    // Runs the first update to its end here, so the notes are loaded before the timed loop starts.
    toolkit::RunUntilComplete(manager->updateModule(args));
  }
  // Takes things down in reverse: the manager is disposed and released while the broker is still
  // there, pending tasks are drained, and only then is the broker unset, so that the next World
  // can create its own.
  ~World() {
    toolkit::RunUntilComplete(manager->dispose());
    manager.reset();
    isolate.runUntilIdle();
    ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
    toolkit::Logger::setLevel(previous);
  }
  // Registers the fake under its agent and then exports a handle with the same interface and
  // provider ids. The factory holds its own shared pointer to the fake, but only a plain pointer
  // to the descriptor, which must outlive the registration.
  void provide(const std::string& agentId, const ferrane::InterfaceDescriptor& descriptor,
               std::shared_ptr<ferrane::Interface> implementation) {
    root->getOrCreateBroker(ferrane::MakeAgentProvider(agentId))
        ->registerAnnotatedInterface(ferrane::AnnotatedInterface{
            &descriptor, [implementation] { return toolkit::MakeFuture(implementation); }, std::nullopt, true});
    ferrane::Handle handle;
    *handle.mutable_interfaceid() = *descriptor.interfaceId();
    *handle.mutable_providerid() = ferrane::MakeAgentProvider(agentId);
    root->exportInterface(handle);
  }

  // Declared first so that it is constructed before the other members and destroyed after them.
  toolkit::Isolate isolate{std::make_shared<toolkit::VirtualClock>()};
  toolkit::Level previous;
  std::shared_ptr<ferrane::IsolateInternalBroker> root;
  std::shared_ptr<testing::FakeExecution> execution = std::make_shared<testing::FakeExecution>();
  std::shared_ptr<testing::FakeTabbedHome> home = std::make_shared<testing::FakeTabbedHome>();
  std::shared_ptr<testing::FakeHomeViewState> homeView = std::make_shared<testing::FakeHomeViewState>();
  std::shared_ptr<testing::FakeDispatcher> dispatcher = std::make_shared<testing::FakeDispatcher>();
  std::shared_ptr<CommunalNotesCardManager> manager;
};

// World is built once, outside the loop, so setup is not measured. The fake home is emptied with
// the timer paused: what one refresh sent doesn't pile up for the next, and the clearing doesn't
// count.
void BM_ModuleRefresh1000Notes(benchmark::State& state) {
  World world;
  for (auto _ : state) {
    toolkit::RunUntilComplete(world.manager->updateModulesInNimbrel());
    state.PauseTiming();
    world.home->notes.clear();
    world.home->small.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ModuleRefresh1000Notes)->Unit(benchmark::kMillisecond);

void BM_ModuleRefresh1000Notes_Baseline(benchmark::State& state) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  const std::vector<Note> notes = Notes();
  for (auto _ : state) {
    // A fresh copy for each pass, since sorting an already sorted vector would measure something
    // else. The copying is part of the measured time.
    std::vector<Note> copy = notes;
    // The time and both keys are worked out again for each comparison, roughly 10,000 times for
    // 1,000 notes (n log n), so the baseline includes that cost. Notes with equal keys keep their
    // input order.
    std::stable_sort(copy.begin(), copy.end(), [](const Note& a, const Note& b) {
      const LocalDateTime now = currentLocalDateTime();
      return internal::getSortingReferenceValue(a, now) < internal::getSortingReferenceValue(b, now);
    });
    // Makes the result count as used, so the compiler can't drop the sort.
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_ModuleRefresh1000Notes_Baseline)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dockui::features::notes::communal_notes
