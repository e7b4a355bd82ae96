/*
 * Tests that a list of shelves becomes a list of views in the same order, each with its own
 * commands and its own output. The fixture provides fake speech, execution and browser window
 * services, and a commands factory whose callbacks count the clients they hand out. A fake view
 * factory records the views, their parents and the outputs they were given, and the tests compare
 * these records with the shelves passed in.
 */
#include "dockui/features/answers/answer_shelves/shelf_views.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/browser/service/testing/fake_browser_window.h"
#include "dockui/client/zembla/testing/fake_zembla_view.h"
#include "dockui/shell/bridge/testing/fake_execution.h"
#include "dockui/shell/bridge/testing/fake_tts.h"
#include "dockui/shell/host/testing/agents_fixture.h"

namespace dockui::features::answers::answer_shelves {
namespace {

using ::dockui::browser::service::testing::FakeBrowserWindow;
using ::dockui::shell::testing::FakeExecution;
using ::dockui::shell::testing::FakeTts;
using ::ferrane::Ref;
using ::ferrane::zembla::testing::FakeZemblaViewFactory;
namespace zembla = ::ferrane::zembla;
namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
namespace browser_window = ::orrindale::ferrane::tidelantern::system::browser_window;

class ShelfViewsTest : public shell::testing::AgentsTest {
 protected:
  void SetUp() override {
    // The three fakes sit under one agent, while commandsFactory() makes its clients from another.
    provide("agent:services", liborrindale::TtsServiceDescriptor::instance(), std::make_shared<FakeTts>());
    provide("agent:services", liborrindale::OrrindaleExecutionServiceDescriptor::instance(),
            std::make_shared<FakeExecution>());
    provide("agent:services", browser_window::BrowserWindowServiceDescriptor::instance(),
            std::make_shared<FakeBrowserWindow>());
  }
  // The host goes first and is waited for, because the views made under it were given commands
  // whose clients belong to the agents ended next.
  void TearDown() override {
    toolkit::RunUntilComplete(host_->dispose());
    endAgents();
  }

  // The counters rise when a client is asked for, not when the factory is made, so the totals
  // reveal whether shelves share clients. The callbacks capture this, so they must not be called
  // after the fixture is gone.
  std::shared_ptr<presenter::RilkZemblaCommandsFactory> commandsFactory() {
    return presenter::RilkZemblaModule::provideRilkZemblaCommandsFactory(
        [this] {
          ++ttsClients_;
          return liborrindale::TtsServiceClient(agent("agent:answers"));
        },
        [this] {
          ++executionClients_;
          return liborrindale::OrrindaleExecutionServiceClient(agent("agent:answers"));
        },
        [this] {
          ++browserClients_;
          return browser_window::BrowserWindowServiceClient(agent("agent:answers"));
        });
  }
  static ::orrindale::api::client_op::ui::Shelf ShelfNamed(const std::string& id) {
    ::orrindale::api::client_op::ui::Shelf shelf;
    // The id is put in the type URL only to make the serialised bytes of two shelves differ, which
    // lets the recorded outputs be told apart.
    shelf.mutable_zembla()->mutable_elementsoutput()->mutable_elementtree()->set_type_url("type.test/" + id);
    return shelf;
  }

  std::shared_ptr<FakeZemblaViewFactory> views_ = std::make_shared<FakeZemblaViewFactory>();
  std::shared_ptr<ferrane::DefaultLifecycleHost> host_ = std::make_shared<ferrane::DefaultLifecycleHost>();
  Ref<presenter::activity::ActivityServiceHandle> activity_{presenter::activity::ActivityServiceHandle()};
  int ttsClients_ = 0, executionClients_ = 0, browserClients_ = 0;
};

TEST_F(ShelfViewsTest, EachShelfGetsItsOwnCommandsAndItsOwnElementsInOrder) {
  auto made = AnswerShelvesHelpers::createShelfViews({ShelfNamed("first"), ShelfNamed("second")}, views_,
                                                     commandsFactory(), host_, activity_, nullptr);
  auto result = toolkit::RunUntilComplete(made);
  ASSERT_EQ(result.size(), 2u);
  ASSERT_EQ(views_->made.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // Compares addresses: the result must hold the very views the factory made, in the order it
    // made them.
    EXPECT_EQ(result[i].get(), views_->made[i].get());
    EXPECT_EQ(views_->made[i]->handlerCount, 5u) << "the card command set";
    // The parent is recorded as a weak pointer, so it is locked before the comparison with the
    // host.
    EXPECT_EQ(views_->parents[i].lock(), host_);
    ASSERT_EQ(views_->made[i]->outputs.size(), 1u);
    EXPECT_EQ(views_->made[i]->outputs[0], ShelfNamed(i == 0 ? "first" : "second").zembla().elementsoutput().SerializeAsString());
  }
  // Two shelves with one fresh client of each kind make two; a count of 1 would mean that the
  // shelves share a client.
  EXPECT_EQ(ttsClients_, 2);
  EXPECT_EQ(executionClients_, 2);
  EXPECT_EQ(browserClients_, 2);
}

TEST_F(ShelfViewsTest, NoShelvesGiveNoViewsAndAFailingViewFailsTheList) {
  EXPECT_TRUE(toolkit::RunUntilComplete(AnswerShelvesHelpers::createShelfViews({}, views_, commandsFactory(), host_,
                                                                               activity_, nullptr))
                  .empty());
  // Counted from 0, so the view for "a" is made, the one for "b" fails and "c" is not asked for.
  // The empty list above made no view and does not shift the count.
  views_->failAt = 1;
  auto made = AnswerShelvesHelpers::createShelfViews({ShelfNamed("a"), ShelfNamed("b"), ShelfNamed("c")}, views_,
                                                     commandsFactory(), host_, activity_, nullptr);
  // Runs until idle without unwrapping the result, so that the error can be examined on the future
  // itself.
  isolate_.runUntilIdle();
  ASSERT_TRUE(made.isCompleted());
  EXPECT_TRUE(made.hasError());
  EXPECT_EQ(views_->made.size(), 1u) << "nothing is asked after the failure";
}

}  // namespace
}  // namespace dockui::features::answers::answer_shelves
