/*
 * Loads the interface registrations generated for a test agent and checks which objects their
 * factories make, share or refuse to make. SetUp builds a root broker, takes the agent's broker
 * from it and fetches the registrations with a new agent-scope injector; tests then run entries by
 * position. The counter, the failure switch and the pending completer are statics that the
 * providers use, so they are reset before each fixture test. The final test needs none of this and
 * runs the generator on faulty input.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/systest/temp_dir.h"
#include "testing/systest/tool.h"
#include "dockui/framework/agent_manager.h"
#include "dockui/framework/broker.h"
#include "dockui/framework/tests/injector/inner_agent.interface_exports.ferrane.h"
#include "dockui/framework/tests/injector/test_agent.interface_exports.ferrane.h"

namespace ferrane::testing::injector {
namespace {

// The injector is handed over as a temporary and stored in no member here, so its life depends on
// the factories in entries_.
class InjectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Made() = 0;
    TestModule::failNext() = false;
    // A completer completes once, and one test fails it, so each test needs a new one.
    TestModule::pending() = toolkit::Completer<std::shared_ptr<Async>>();
    root_ = IsolateInternalBroker::Create(nullptr);
    broker_ = root_->getOrCreateBroker(MakeAgentProvider(agentId().id()));
    entries_ = getRegisteredInterfaceFactories(broker_, newAgentScopeInjector(broker_));
  }
  void TearDown() override { IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset(); }

  // Another agent exports Echo.
  void exportEcho() {
    // Names agent:echo as the provider of the unqualified Echo interface and exports it on the
    // root, where the agent's broker finds it. Tests call this midway to compare resolution before
    // and after.
    Handle handle;
    *handle.mutable_interfaceid() = *ferrane_test::EchoClient::unqualifiedInterfaceId();
    *handle.mutable_providerid() = MakeAgentProvider("agent:echo");
    root_->exportInterface(handle);
  }
  // Runs entry `i`'s factory to its object.
  template <class T>
  std::shared_ptr<T> make(size_t i) {
    auto future = entries_.at(i).factory();
    EXPECT_FALSE(future.isCompleted()) << "completes only after the factory returned";
    // The factory's future yields a base pointer. The cast gives null if the entry made another
    // type, which fails the check below, though the null is still returned.
    auto object = std::dynamic_pointer_cast<T>(toolkit::RunUntilComplete(future));
    EXPECT_NE(object, nullptr);
    return object;
  }

  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::shared_ptr<IsolateInternalBroker> root_;
  std::shared_ptr<BrokerImpl> broker_;
  std::vector<AnnotatedInterface> entries_;
};

// Values are positions in entries_, so their order must follow the registration order. The
// qualifier number is one higher: kWorkshop is 5 and has "<generated-qualifier-6>".
enum Entry : size_t { kService1, kService2, kFresh, kNeedy, kAsync, kWorkshop, kNamed, kNamedFresh };

TEST_F(InjectorTest, TheListHoldsEveryRegistrationInOrderAndMakesNothing) {
  EXPECT_EQ(agentId().id(), "agent:orrindale.ferrane.test.injector.test_agent");
  ASSERT_EQ(entries_.size(), 8u);
  for (size_t i = 0; i < entries_.size(); ++i) {
    EXPECT_EQ(entries_[i].descriptor, &ferrane_test::EchoDescriptor::instance());
    EXPECT_EQ(entries_[i].qualifier, "<generated-qualifier-" + std::to_string(i + 1) + ">");
    EXPECT_EQ(entries_[i].isExported, i == kService1);
  }
  // Fetching the list, factories included, has not run a provider that counts.
  EXPECT_EQ(Made(), 0);
  // Qualifiers of one interface in one agent do not clash.
  for (const auto& entry : entries_) broker_->registerAnnotatedInterface(entry);
  EXPECT_NE(DisplayString(*entries_[kService1].interfaceId()), DisplayString(*entries_[kService2].interfaceId()));
}

TEST_F(InjectorTest, ScopedObjectsAreMadeOnceAndShared) {
  auto first = make<Service>(kService1);
  auto again = make<Service>(kService1);
  auto other = make<Service>(kService2);  // another registration, the same object
  EXPECT_EQ(first, again);
  // Scope belongs to the object, not to the registration: two qualifiers lead to one Service.
  EXPECT_EQ(first, other);
  EXPECT_EQ(Made(), 1);  // one Counter
  // An unscoped provider makes a new object per call; its scoped dependency is shared.
  auto a = make<Fresh>(kFresh);
  auto b = make<Fresh>(kFresh);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->counter, first->counter);
  // A Fresh does not count itself, so two new ones leave the total at the single Counter.
  EXPECT_EQ(Made(), 1);
}

TEST_F(InjectorTest, ProvidersTakingDependenciesByNameGetThemInTheirAggregate) {
  auto service = make<Service>(kService1);
  auto named = make<Named>(kNamed);
  EXPECT_EQ(named->deps.counter, service->counter);  // the scoped Counter
  // Nobody has exported Echo, and an optional client then arrives empty instead of failing.
  EXPECT_FALSE(named->deps.echo.has_value());
  EXPECT_EQ(named, make<Named>(kNamed));
  auto fresh = make<Fresh>(kNamedFresh);  // through a module method
  EXPECT_EQ(fresh->counter, service->counter);
  // The module method is unscoped, unlike Named, which came back as the same object.
  EXPECT_NE(fresh, make<Fresh>(kNamedFresh));
  EXPECT_EQ(Made(), 1);
}

TEST_F(InjectorTest, AFailingProviderStoresNothingAndRaisesFromTheFactory) {
  // The provider clears the switch before it throws, so just one call fails.
  TestModule::failNext() = true;
  // The exception leaves the factory call itself; no failed future is returned.
  EXPECT_THROW((void)entries_[kFresh].factory(), std::runtime_error);
  EXPECT_NE(make<Fresh>(kFresh), nullptr);
}

TEST_F(InjectorTest, ARequiredClientNobodyExportsFailsWithNotFoundUntilExported) {
  // Written as try and catch because the status code inside the exception is checked too.
  try {
    (void)entries_[kNeedy].factory();
    FAIL() << "no exception";
  } catch (const UnresolvedExportedInterfaceException& e) {
    EXPECT_EQ(e.status().code(), util::task::NOT_FOUND);
  }
  exportEcho();
  // The same injector succeeds now, so the earlier failure was not stored. The object made this
  // time is kept, as the next line shows.
  auto needy = make<Needy>(kNeedy);
  EXPECT_EQ(needy, make<Needy>(kNeedy));
}

TEST_F(InjectorTest, AnOptionalClientAbsentAtFirstNeedStaysAbsent) {
  auto service = make<Service>(kService1);
  EXPECT_FALSE(service->echo.has_value());
  exportEcho();
  // Both entries lead to the one scoped Service, whose client member was filled before the export.
  EXPECT_FALSE(make<Service>(kService2)->echo.has_value());
  // A fresh load sees it.
  auto reloaded = getRegisteredInterfaceFactories(broker_, newAgentScopeInjector(broker_));
  // Run by hand, because make() reads entries_ and would use the old injector.
  auto future = reloaded[kService1].factory();
  EXPECT_TRUE(std::dynamic_pointer_cast<Service>(toolkit::RunUntilComplete(future))->echo.has_value());
}

TEST_F(InjectorTest, ProviderFunctionsMakeAnewForUnscopedAndReturnTheStoredScoped) {
  auto workshop = make<Workshop>(kWorkshop);
  EXPECT_NE(workshop->maker->make(), workshop->maker->make());
  EXPECT_EQ(workshop->maker->counter(), workshop->maker->counter());
  // The provider function and the Fresh entry draw on the same injector, hence the same Counter.
  EXPECT_EQ(workshop->maker->counter(), make<Fresh>(kFresh)->counter);
}

TEST_F(InjectorTest, ProviderFunctionsThatOutliveTheirInjectorFailWithAStateError) {
  auto workshop = make<Workshop>(kWorkshop);
  // Held weakly, so that the test itself does not keep the Counter alive.
  std::weak_ptr<Counter> counter = workshop->maker->counter();
  // The factories were the last holders of the agent-scope injector (an
  // unload drops them the same way); the workshop it made lives on.
  entries_.clear();
  EXPECT_TRUE(counter.expired()) << "the injector and its scoped objects are gone";
  // The three calls cover an unscoped object, a scoped one and a client. Each must notice that the
  // injector is gone, even where the object had been made before.
  EXPECT_THROW((void)workshop->maker->make(), toolkit::StateError);
  EXPECT_THROW((void)workshop->maker->counter(), toolkit::StateError);
  EXPECT_THROW((void)workshop->maker->echo(), toolkit::StateError);
}

TEST_F(InjectorTest, AClientProviderFunctionResolvesAnewOnEveryCallAndNotBefore) {
  // Nobody exports Echo: the factory and its owner are made, only the call fails.
  auto workshop = make<Workshop>(kWorkshop);
  EXPECT_THROW((void)workshop->maker->echo(), UnresolvedExportedInterfaceException);
  exportEcho();
  // The same function object that just failed now resolves, so it keeps no result between calls.
  EXPECT_EQ(workshop->maker->echo().handle().providerid().agentid().id(), "agent:echo");
}

TEST_F(InjectorTest, AScopedAsynchronousResultIsSharedPendingAndFailed) {
  // Both calls come before the result exists, so the second has to join the first one's pending
  // creation.
  auto first = entries_[kAsync].factory();
  auto second = entries_[kAsync].factory();
  EXPECT_EQ(Made(), 1);  // one creation while pending
  isolate_.runUntilIdle();
  EXPECT_FALSE(first.isCompleted());
  TestModule::pending().completeError(toolkit::AsyncError::Of(std::runtime_error("async failed")));
  isolate_.runUntilIdle();
  EXPECT_TRUE(first.hasError());
  EXPECT_TRUE(second.hasError());
  // Asked for after the failure, it gets the stored error and the provider does not run again.
  // This differs from a provider that throws synchronously, which is tried anew.
  auto later = entries_[kAsync].factory();
  isolate_.runUntilIdle();
  EXPECT_TRUE(later.hasError());  // the stored failed result
  EXPECT_EQ(Made(), 1);
}

TEST_F(InjectorTest, AnInnerLibraryContributesNothing) {
  auto inner = injector_inner::newAgentScopeInjector(broker_);
  EXPECT_TRUE(injector_inner::getRegisteredInterfaceFactories(broker_, inner).empty());
  EXPECT_EQ(injector_inner::agentId().id(), "agent:orrindale.ferrane.test.injector.inner_agent");
}

TEST_F(InjectorTest, ChainedLibrariesRegisterOnLoadAndMakeObjectsAtTheFirstNeed) {
  IsolateId isolate;
  // The inner library is chained both before and after the main one, to show that its place does
  // not matter.
  InterfaceFactory factory =
      ChainAgentLibraries(agentId(), {&injector_inner::exportInterfaces, &exportInterfaces, &injector_inner::exportInterfaces});
  std::vector<AnnotatedInterface> chained = factory(root_, isolate);
  ASSERT_EQ(chained.size(), 8u);  // inner libraries add nothing
  // Position 5 still carries number 6, so the chained inner libraries do not shift the numbering.
  EXPECT_EQ(chained[kWorkshop].qualifier, "<generated-qualifier-6>");
  RegisterAgent(root_, agentId(), factory, isolate);
  EXPECT_EQ(Made(), 0);  // loading makes nothing
  // The first need of an entry makes its object and what it needs.
  auto made = chained[kService1].factory();
  EXPECT_EQ(Made(), 1);
  EXPECT_NE(std::dynamic_pointer_cast<Service>(toolkit::RunUntilComplete(made)), nullptr);
}

// Each message has the form file:line: entry: reason, so the expected text pins down the line as
// well as the cause.
TEST(InjectorGenerator, BadInputFailsNamingTheFileAndTheEntry) {
  struct Case {
    const char* file;
    const char* message;
  } cases[] = {
      {"unknown_kind.inject", "unknown_kind.inject:4: object A: unknown kind 'shared'"},
      {"cycle.inject", "cycle.inject:5: object B: dependency cycle through 'A'"},
      {"duplicate_qualifier.inject", "duplicate_qualifier.inject:6: register A: duplicate qualifier"},
      {"undeclared.inject", "undeclared.inject:4: object A: undeclared object 'Missing'"},
      {"mixed_named.inject", "mixed_named.inject:5: object B: dependencies must be all named or all positional"},
      {"duplicate_view.inject", "duplicate_view.inject:5: view AView: declared twice"},
      {"view_flag.inject", "view_flag.inject:4: view AView: unknown flag 'commands'"},
  };
  const systest::TempDir out("injector_bad_out");
  for (const auto& c : cases) {
    const systest::ToolResult r = systest::RunTool({FERRANE_INJECTOR_GEN, std::string(FERRANE_BAD_INJECT_DIR) + "/" + c.file,
                                                    out.file("bad_out"), "x/"});
    // The two streams are joined, so the check does not depend on which one carries the message.
    const std::string output = r.out + r.err;
    EXPECT_NE(r.exitCode, 0) << c.file;
    // A substring search, since the input path has a directory in front and the table names just
    // the file.
    EXPECT_NE(output.find(c.message), std::string::npos) << c.file << ": " << output;
  }
}

}  // namespace
}  // namespace ferrane::testing::injector
