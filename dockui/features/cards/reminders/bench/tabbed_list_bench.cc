// A model update of the tabbed list controller (200 reminders in four tabs:
// the model rebuilt on a copy, the attributes and the display context set),
// against copying the same argument message.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "dockui/features/cards/reminders/reminder_controllers.h"
#include "dockui/features/cards/reminders/tests/reminders_fakes.h"
#include "dockui/framework/broker.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::cards::reminders {
namespace {

constexpr int kReminders = 200;
constexpr int kTabs = 4;

// Deals the reminders out in turn, 50 to a tab, and puts every fifth into the next tab too:
// reminder 5 is in tabs 1 and 2. That makes 240 ids for 200 reminders, 60 in each tab.
RemindersDisplayArgs Args() {
  RemindersDisplayArgs args;
  args.set_dataintent(RemindersDisplayArgs::DATA_INTENT_FEATURE);
  auto* all = args.mutable_allreminders();
  all->set_featuretitle("Reminders");
  // The tabs have to exist before the loop below, which reaches them by index through
  // mutable_tabs.
  for (int t = 0; t < kTabs; ++t) all->add_tabs()->set_label("Tab " + std::to_string(t));
  for (int i = 0; i < kReminders; ++i) {
    auto* single = all->add_reminders();
    auto* reminder = single->mutable_reminder();
    reminder->set_id("reminder-" + std::to_string(i));
    reminder->set_content("Buy oat milk and bread on the way home, reminder " + std::to_string(i));
    reminder->mutable_time()->set_description("Tomorrow, 5:00 PM");
    reminder->mutable_creationtime()->mutable_date()->set_year(2023);
    auto* chip = single->add_actionchips();
    chip->set_chiptype(RemindersDisplayArgs::ActionChip::CHIP_TYPE_MARK_AS_DONE);
    chip->mutable_interactiveelement()->mutable_clientinput()->set_clientinputname("done " + std::to_string(i));
    all->mutable_tabs(i % kTabs)->add_reminderids(reminder->id());
    if (i % 5 == 0) all->mutable_tabs((i + 1) % kTabs)->add_reminderids(reminder->id());
  }
  return args;
}

// Sets up the controller with a fake view and a fake execution service, and takes everything down
// in a fixed order.
struct World {
  World() {
    // Fewer log lines keep the cost of logging out of the timing. The old level is put back at the
    // end, since it is shared by the process.
    previous = toolkit::Logger::setLevel(toolkit::Level::kWarning);
    root = ferrane::IsolateInternalBroker::Create(nullptr);
    const char* host = "agent:host";
    // The fake service is registered with the host's broker and then exported from the root under
    // the same provider id, before the client of the reminders broker is made.
    root->getOrCreateBroker(ferrane::MakeAgentProvider(host))
        ->registerAnnotatedInterface(ferrane::AnnotatedInterface{
            &testing::liborrindale::OrrindaleExecutionServiceDescriptor::instance(),
            [implementation = execution] {
              return toolkit::MakeFuture(std::static_pointer_cast<ferrane::Interface>(implementation));
            },
            std::nullopt, true});
    ferrane::Handle handle;
    *handle.mutable_interfaceid() = *testing::liborrindale::OrrindaleExecutionServiceDescriptor::instance().interfaceId();
    *handle.mutable_providerid() = ferrane::MakeAgentProvider(host);
    root->exportInterface(handle);
    broker = root->getOrCreateBroker(ferrane::MakeAgentProvider("agent:reminders"));
    view = std::make_shared<testing::FakeView<reminders_proto::TabbedListModel>>();
    controller = std::make_shared<TabbedListControllerImpl>(
        view, args, ExecutionClient(broker),
        [](std::optional<RemindersDisplayArgs>, std::optional<SingleReminderData>) { return toolkit::MakeFuture(); });
    // Finishes what construction has queued, so the first timed update doesn't pay for it.
    isolate.runUntilIdle();
  }
  // Members are destroyed only after this body has run, so the controller and the view are let go
  // by hand while the broker is still set.
  ~World() {
    controller.reset();
    view.reset();
    ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
    toolkit::Logger::setLevel(previous);
  }

  // Declared first, so it exists before the other members and is destroyed after them.
  toolkit::Isolate isolate{std::make_shared<toolkit::VirtualClock>()};
  toolkit::Level previous;
  RemindersDisplayArgs args = Args();
  std::shared_ptr<ferrane::IsolateInternalBroker> root;
  std::shared_ptr<testing::FakeExecution> execution = std::make_shared<testing::FakeExecution>();
  std::shared_ptr<ferrane::BrokerImpl> broker;
  std::shared_ptr<testing::FakeView<reminders_proto::TabbedListModel>> view;
  std::shared_ptr<TabbedListControllerImpl> controller;
};

void BM_TabbedListModelUpdate(benchmark::State& state) {
  // Built outside the loop, so the setup isn't timed.
  World world;
  for (auto _ : state) {
    world.controller->updateViewModel(world.args);
    // The update may leave work queued. Running it here counts it in the iteration that caused it
    // and keeps it from piling up.
    world.isolate.runUntilIdle();
    benchmark::DoNotOptimize(world.view->model().get());
  }
}
BENCHMARK(BM_TabbedListModelUpdate);

// The baseline: one copy of the same argument message.
void BM_CopyArguments(benchmark::State& state) {
  const RemindersDisplayArgs args = Args();
  for (auto _ : state) {
    // The copy is made and destroyed inside the loop, so both are part of the measured time.
    RemindersDisplayArgs copy = args;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyArguments);

}  // namespace
}  // namespace dockui::features::cards::reminders
