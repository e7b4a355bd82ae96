// Server focus updates grow with what they list: one update of 128,000
// conversations against one of 16,000, and one conversation with 320,000 new
// interaction ids against one with 40,000, each at most 1.5 times its 8 times
// longer list's share (they once grew with the square: a focus report per
// record of every live record, and each new id looked up among those kept).
// Both conversation counts keep more records than the processor's caches
// hold, so the ratio is the work's growth, not the step from cache to memory.
// The conversations' updates alternate between alive and last turn, so each
// one changes, publishes and reports every record; the ids' updates alternate
// between two conversations, so each works out the peers of all its ids anew.
// The baseline parses an update of 16,000 conversations from its bytes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "dockui/activities/conversation/conversation_manager.h"
#include "dockui/framework/broker.h"
#include "dockui/shell/bridge/testing/fake_conversation_sync.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/logging.h"
#include "testing/sysbench/goals.h"

namespace dockui::activities::conversation {
namespace {

using orrindale::api::params::FocusParams;

constexpr char kAgent[] = "agent:orrindale.ferrane.tidelantern.system.conversation.conversation";
constexpr char kSyncAgent[] = "agent:sync";
constexpr int64_t kAliveUntilMs = toolkit::VirtualClock::kDefaultWallOrigin / 1000 + 3600 * 1000;

// An update listing the conversations `set`-0, `set`-1, ..., alive until an
// hour from now or at their last turn (expiry 0), each with `idsEach` ids.
FocusParams Update(const std::string& set, int conversations, int idsEach, bool lastTurn = false) {
  FocusParams focus;
  int32_t next = 0;
  for (int i = 0; i < conversations; ++i) {
    auto* entry = focus.add_activeconversations();
    entry->set_conversationid(set + "-" + std::to_string(i));
    entry->set_serversidestateexpiresattimestampms(lastTurn ? 0 : kAliveUntilMs);
    for (int j = 0; j < idsEach; ++j) entry->add_interactionids(next++);
  }
  return focus;
}

// The conversation agent with its sync service in another agent, as deployed.
class Agents {
 public:
  Agents() {
    // The last turns' info lines are not what is measured.
    toolkit::Logger::setLevel(toolkit::Level::kWarning);
    root_ = ferrane::IsolateInternalBroker::Create(nullptr);
    auto syncAgent = root_->getOrCreateBroker(ferrane::MakeAgentProvider(kSyncAgent));
    auto impl = sync_;
    syncAgent->registerAnnotatedInterface(ferrane::AnnotatedInterface{
        &liborrindale::ConversationSyncServiceDescriptor::instance(),
        [impl] { return toolkit::MakeFuture(std::shared_ptr<ferrane::Interface>(impl)); }, std::nullopt, true});
    ferrane::Handle handle;
    *handle.mutable_interfaceid() = *liborrindale::ConversationSyncServiceDescriptor::instance().interfaceId();
    *handle.mutable_providerid() = ferrane::MakeAgentProvider(kSyncAgent);
    root_->exportInterface(handle);
    auto agent = root_->getOrCreateBroker(ferrane::MakeAgentProvider(kAgent));
    manager_ = ConversationModule::createConversationManagerService(
        agent, liborrindale::ConversationSyncServiceClient(agent));
  }
  ~Agents() {
    toolkit::RunUntilComplete(manager_->dispose());
    toolkit::RunUntilComplete(sync_->focus->dispose());
    toolkit::RunUntilComplete(sync_->dialog->dispose());
    isolate_.runUntilIdle();
    ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  }

  // One server update, with the publications and the report it makes.
  void update(const FocusParams& focus) {
    manager_->onServerFocusParamsUpdated(focus);
    isolate_.runUntilIdle();
    sync_->focusReports.clear();
  }

 private:
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::shared_ptr<ferrane::IsolateInternalBroker> root_;
  std::shared_ptr<shell::testing::FakeConversationSync> sync_ = std::make_shared<shell::testing::FakeConversationSync>();
  std::shared_ptr<ConversationManagerServiceImpl> manager_;
};

void RunUpdates(benchmark::State& state, const FocusParams& even, const FocusParams& odd, int64_t items) {
  Agents agents;
  agents.update(odd);
  bool flip = false;
  for (auto _ : state) {
    agents.update(flip ? odd : even);
    flip = !flip;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * items);
}

void BM_ServerFocusUpdate(benchmark::State& state) {
  const int n = int(state.range(0));
  RunUpdates(state, Update("a", n, 1), Update("a", n, 1, true), n);
}
void BM_ServerInteractionIds(benchmark::State& state) {
  const int n = int(state.range(0));
  RunUpdates(state, Update("a", 1, n), Update("b", 1, n), n);
}

void BM_Baseline(benchmark::State& state) {
  const std::string bytes = Update("a", 16000, 1).SerializeAsString();
  for (auto _ : state) {
    FocusParams parsed;
    benchmark::DoNotOptimize(parsed.ParseFromString(bytes));
  }
}

}  // namespace
}  // namespace dockui::activities::conversation

using dockui::activities::conversation::BM_Baseline;
using dockui::activities::conversation::BM_ServerFocusUpdate;
using dockui::activities::conversation::BM_ServerInteractionIds;

BENCHMARK(BM_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ServerFocusUpdate)->Arg(16000)->Arg(128000)->Unit(benchmark::kMicrosecond);
SYS_BENCHMARK_GOAL(BM_ServerFocusUpdate, sysbench::RatioAtMost(1.5 * 8, "BM_ServerFocusUpdate/16000"));
BENCHMARK(BM_ServerInteractionIds)->Arg(40000)->Arg(320000)->Unit(benchmark::kMicrosecond);
SYS_BENCHMARK_GOAL(BM_ServerInteractionIds, sysbench::RatioAtMost(1.5 * 8, "BM_ServerInteractionIds/40000"));
