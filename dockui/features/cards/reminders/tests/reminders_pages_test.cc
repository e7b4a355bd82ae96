// The tabbed list, detail and creation pages in the tree tester at the
// display's size, with controller clients that reach recording controllers
// through the broker.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dockui/features/cards/reminders/detail_page.h"
#include "dockui/features/cards/reminders/reminder_card.h"
#include "dockui/features/cards/reminders/tabbed_list_page.h"
#include "dockui/framework/broker.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/utils/utils.h"
#include "dockui/app_assets/testing/app_assets.h"
#include "dockui/visualelements/visual_element.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/scrolling/tabs.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "dockui/protocol/testing/proto_text.h"

namespace dockui::features::cards::reminders {
namespace {

using ::dockui::protocol::testing::ParseText;
using presenter::TLTheme;
using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::testing::ByText;
using toolkit::testing::ByType;
namespace ve = dockui::visualelements;
using ListModel = reminders_proto::TabbedListModel;
using DetailModel = reminders_proto::DetailModel;

// Records what the pages send.
class RecordingControllers final : public reminders_proto::TabbedListController,
                                   public reminders_proto::DetailController {
 public:
  // The method name as the overrides spell it, beside a copy of the request, in order of arrival.
  // The copy lets a test read the request after the call's own reference is gone.
  std::vector<std::pair<std::string, ReminderRequest>> requests;
  // The clientInputName of the tapped create element, one entry per tap. Create taps are kept
  // apart from requests because they carry an InteractiveElement rather than a ReminderRequest.
  std::vector<std::string> created;

  // The delete, mark-done and three change overrides all end here, so one vector shows their order
  // relative to each other.
  toolkit::Future<void> record(const char* method, const ReminderRequest& request) {
    requests.emplace_back(method, request);
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> deleteReminder(ferrane::CalleeContext&, ferrane::Ref<ReminderRequest> r) override {
    return record("DeleteReminder", *r);
  }
  toolkit::Future<void> markReminderDone(ferrane::CalleeContext&, ferrane::Ref<ReminderRequest> r) override {
    return record("MarkReminderDone", *r);
  }
  // Leaves no trace in requests or created, so a test cannot tell from this recorder that a card
  // was tapped.
  toolkit::Future<void> onCardTap(ferrane::CalleeContext&, ferrane::Ref<SingleReminderData>) override {
    return toolkit::MakeFuture();
  }
  // Keeps just the input name. An element without a clientInput would be recorded as an empty
  // string, since protobuf getters return defaults for unset fields.
  toolkit::Future<void> onCreateButtonTap(ferrane::CalleeContext&,
                                          ferrane::Ref<::orrindale::api::core_types::InteractiveElement> r) override {
    created.push_back(r->clientinput().clientinputname());
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> changeReminderRecurrence(ferrane::CalleeContext&, ferrane::Ref<ReminderRequest> r) override {
    return record("ChangeReminderRecurrence", *r);
  }
  toolkit::Future<void> changeReminderTime(ferrane::CalleeContext&, ferrane::Ref<ReminderRequest> r) override {
    return record("ChangeReminderTime", *r);
  }
  toolkit::Future<void> changeReminderTitle(ferrane::CalleeContext&, ferrane::Ref<ReminderRequest> r) override {
    return record("ChangeReminderTitle", *r);
  }
};

// Three tabs: r2 recurs and is listed twice; "Later" lists nothing.
constexpr char kList[] = R"pb(
  featureTitle: "Your reminders"
  tabs { label: "Today" reminderIds: "r1" reminderIds: "r2" }
  tabs { label: "Repeating" reminderIds: "r2" reminderIds: "r3" }
  tabs { label: "Later" }
  reminders {
    reminder {
      id: "r1" content: "Buy oat milk on the way home" time { description: "Today, 5:00 PM" }
      creationTime { date { year: 2026 month: 1 day: 1 } timeOfDay { hour: 2 minute: 55 } }
    }
    actionChips { chipType: CHIP_TYPE_MARK_AS_DONE }
  }
  reminders {
    reminder {
      id: "r2" content: "Put the bins out" recurrence { description: "Every Monday" }
      lastUpdatedTime { date { year: 2025 month: 12 day: 30 } }
    }
    actionChips { chipType: CHIP_TYPE_MARK_AS_DONE }
  }
  reminders {
    reminder { id: "r3" content: "Call the plumber" location { location { name: "Home" address: "1 Elm St" } } }
  })pb";

// Puts the recorder behind one agent's broker and the clients on another's, both made from the
// same root, so a tap on a page travels through the broker before it reaches controllers_. The
// show helpers wrap a page in a theme and a logging service and let it settle; tests then look at
// the tree or at what was recorded.
class RemindersPagesTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override {
    // Created times are read against a fixed now.
    savedTime_ = presenter::currentTimeProvider;
    // The provider is a global, not part of the fixture, which is why the old value is saved first
    // and put back in TearDown. kList's r1 was created at 02:55 on the same date, so against this
    // clock its age stays the same on every run.
    presenter::currentTimeProvider = [] {
      return std::chrono::system_clock::time_point(std::chrono::seconds(1767225600 + 3 * 3600));  // 2026-01-01 03:00 UTC
    };
    // Comes before any page is shown, since the layout, the goldens and the distances passed to
    // dragAndHold all depend on this size.
    setWindow({1280, 800});
    root_ = ferrane::IsolateInternalBroker::Create(nullptr);
    const char* agent = "agent:reminders_test";
    auto broker = root_->getOrCreateBroker(ferrane::MakeAgentProvider(agent));
    // The two descriptors have different static types, and a braced list in a range-for needs one
    // common element type, hence the casts to the base pointer.
    for (const ferrane::InterfaceDescriptor* descriptor :
         {static_cast<const ferrane::InterfaceDescriptor*>(&reminders_proto::TabbedListControllerDescriptor::instance()),
          static_cast<const ferrane::InterfaceDescriptor*>(&reminders_proto::DetailControllerDescriptor::instance())}) {
      // A local shared_ptr copy, so the factory lambda below shares ownership of the recorder
      // instead of capturing the fixture through this.
      auto implementation = controllers_;
      // The factory hands out the same recorder for both descriptors rather than making a new one,
      // so calls from the list page and the detail page end up in the same vectors.
      broker->registerAnnotatedInterface(ferrane::AnnotatedInterface{
          descriptor,
          [implementation] {
            return toolkit::MakeFuture(std::static_pointer_cast<ferrane::Interface>(
                std::static_pointer_cast<reminders_proto::TabbedListController>(implementation)));
          },
          std::nullopt, true});
      // The handle pairs the interface id with the agent that registered it above. The provider
      // name must be the same in both places, so both are built from the one agent string.
      ferrane::Handle handle;
      *handle.mutable_interfaceid() = *descriptor->interfaceId();
      *handle.mutable_providerid() = ferrane::MakeAgentProvider(agent);
      root_->exportInterface(handle);
    }
    // A second agent, distinct from the one that registered the controllers. The clients therefore
    // hold no direct pointer to the recorder and depend on the exported handles to find it.
    auto pages = root_->getOrCreateBroker(ferrane::MakeAgentProvider("agent:reminders_pages"));
    listClient_ = std::make_shared<reminders_proto::TabbedListControllerClient>(pages);
    detailClient_ = std::make_shared<reminders_proto::DetailControllerClient>(pages);
    // The handler list is empty, so the visual elements get a logging service to talk to while no
    // event is passed on to a handler.
    logging_ = std::make_shared<ve::VELoggingService>(std::vector<std::unique_ptr<ve::EventHandler>>{});
  }
  // Both steps undo state that lives outside the fixture object. Left in place, the fixed clock
  // and the isolate's broker would carry over into the next test of the same program.
  void TearDown() override {
    presenter::currentTimeProvider = savedTime_;
    ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  }

  // Expects SetUp to have made logging_. It returns after the tree has settled, so callers can
  // search for widgets straight away.
  void showThemed(const TLTheme& theme, ComponentRef component) {
    show(Make<presenter::InheritedTheme>(theme, Make<ve::VELoggingServiceProvider>(logging_, component)));
    pumpUntilSettled();
  }
  // A fresh page (its tab controller starts on the model's initial tab).
  void showList(const ListModel& model, const TLTheme* theme = nullptr) {
    // The empty box takes the old page out of the tree first. Without it a second showList would
    // update the existing page in place, and that page keeps its selected tab instead of reading
    // initialTab again.
    show(Make<toolkit::SizedBox>(0.0, 0.0));
    showThemed(theme != nullptr ? *theme : light_, Make<TabbedListPage>(model, listClient_));
  }
  void showDetail(const DetailModel& model, const TLTheme* theme = nullptr) {
    // Picks the page from the model's viewType, as the tests expect of DetailView. Unlike showList
    // it does not clear the tree first. A null theme means the light one.
    showThemed(theme != nullptr ? *theme : light_,
               model.viewtype() == DetailModel::VIEW_TYPE_CREATION ? ComponentRef(Make<CreationPage>(model))
                                                                   : ComponentRef(Make<DetailPage>(model, detailClient_)));
  }
  int selectedTab() const {
    // Reads the index from the controller the shown TabBar was built with, so it follows taps and
    // drags as well as the initial tab. Without a tab bar the result is -1, which no real index
    // equals.
    auto tabs = find(ByType<toolkit::TabBar>());
    if (tabs.empty()) return -1;
    return static_cast<const toolkit::TabBar&>(tabs[0]->component()).args().controller->index();
  }
  // Collects the ids of the visual elements now in the tree; a type that occurs twice is listed
  // twice.
  std::vector<int> visualElementTypes() const {
    std::vector<int> types;
    for (toolkit::Element* element : find(ByType<ve::VisualElement>())) {
      types.push_back(static_cast<const ve::VisualElement&>(element->component()).args().veType.id());
    }
    return types;
  }
  bool hasType(int type) const {
    const std::vector<int> types = visualElementTypes();
    return std::find(types.begin(), types.end(), type) != types.end();
  }
  // A drag of `dx` over the shown cards in steps, held still before the
  // finger lifts (no fling).
  void dragAndHold(const std::string& onText, double dx) {
    // The start point is measured once, before the pointer goes down. The moves are offsets from
    // it, so they stay correct while the text itself slides away under the finger.
    const toolkit::Offset at = globalRect(ByText(onText)).center();
    binding_.dispatchPointerEvent(toolkit::PointerEvent::Down(1, at, isolate_.now()));
    // Twenty even steps of 16 ms with a frame pumped after each. For dx = -120 a step is 6 to the
    // left and the drag takes 320 ms; for dx = 1500 a step is 75.
    for (int i = 1; i <= 20; ++i) {
      isolate_.advance(toolkit::Milliseconds(16));
      binding_.dispatchPointerEvent(
          toolkit::PointerEvent::Move(1, at + toolkit::Offset(dx * i / 20, 0), {}, isolate_.now()));
      binding_.pump();
    }
    isolate_.advance(toolkit::Milliseconds(300));
    // Lifts at the same point as the last move, so the release adds no distance and the outcome
    // depends on how far the drag went.
    binding_.dispatchPointerEvent(toolkit::PointerEvent::Up(1, at + toolkit::Offset(dx, 0), isolate_.now()));
    pumpUntilSettled();
  }

  presenter::CurrentTimeProvider savedTime_;
  // The app's whole asset set, as the shipped module reads it.
  dockui::testing::ScopedAppAssets assets_;
  std::shared_ptr<ferrane::IsolateInternalBroker> root_;
  // Created with the fixture, before SetUp copies it into the broker's factories. Each test gets
  // its own fixture, so the recorded vectors start out empty.
  std::shared_ptr<RecordingControllers> controllers_ = std::make_shared<RecordingControllers>();
  std::shared_ptr<reminders_proto::TabbedListControllerClient> listClient_;
  std::shared_ptr<reminders_proto::DetailControllerClient> detailClient_;
  std::shared_ptr<ve::VELoggingService> logging_;
  // The theme showList and showDetail fall back to when the caller passes none.
  const TLTheme light_{presenter::lightThemeMode()};
  const TLTheme dark_{presenter::darkThemeMode()};
};

TEST_F(RemindersPagesTest, TabsAreKeptByPositionAndCountTheRemindersStillShown) {
  // The models are text, so a case can append fields to kList: protobuf text format accepts
  // further entries of a repeated field after the others. Hiding r1 takes Today from 2 to 1.
  // Hiding r2 and r3 takes Today to 1, because r2 is listed there too, and Repeating to 0, where
  // the brackets disappear. The id "gone" has no reminder and is not counted.
  struct Case {
    const char* name;
    std::string model;
    std::vector<std::string> texts;
  } cases[] = {
      {"counts, a reminder in two tabs, an empty tab", kList, {"Today (2)", "Repeating (2)", "Later"}},
      {"a hidden one-time reminder", std::string(kList) + " hiddenReminders: \"r1\"",
       {"Today (1)", "Repeating (2)", "Later"}},
      {"every reminder of a tab hidden", std::string(kList) + " hiddenReminders: \"r2\" hiddenReminders: \"r3\"",
       {"Today (1)", "Repeating", "Later"}},
      {"a repeated label and an id without a reminder",
       R"pb(tabs { label: "All" reminderIds: "r1" reminderIds: "gone" }
            tabs { label: "All" reminderIds: "r1" }
            reminders { reminder { id: "r1" } })pb",
       {"All (1)", "All (1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto model = ParseText<ListModel>(c.model);
    std::vector<std::string> texts;
    // One text per tab in tab order, so comparing whole vectors also catches a tab that was
    // merged, dropped or moved. The two "All" tabs have to stay two.
    for (const ReminderTab& tab : GroupReminders(model)) texts.push_back(TabText(tab, model));
    EXPECT_EQ(texts, c.texts);
  }
}

TEST_F(RemindersPagesTest, AnIdWithoutAReminderIsSkippedAndLoggedOnce) {
  // Has to exist before the first showList, because the line being counted is logged while that
  // page is shown.
  toolkit::ScopedLogCapture log;
  const auto model = ParseText<ListModel>(
      R"pb(tabs { label: "All" reminderIds: "missing-id" reminderIds: "r1" } reminders { reminder { id: "r1" } })pb");
  showList(model);
  // The same list again, and a rebuild of it: no second line.
  showThemed(light_, Make<TabbedListPage>(model, listClient_));
  // Counts records that match both the logger and the id, so unrelated log lines do not disturb
  // the result.
  int logged = 0;
  for (const auto& record : log.records()) {
    if (record.loggerName == kTabbedListLogger && record.message.find("missing-id") != std::string::npos) ++logged;
  }
  EXPECT_EQ(logged, 1);
  // The missing id takes nothing else with it: r1, listed after it, still gets its card.
  EXPECT_EQ(find(ByType<ReminderCard>()).size(), 1u);
}

TEST_F(RemindersPagesTest, TheListShowsTitleTabsCardsAndTheEmptyStates) {
  showList(ParseText<ListModel>(std::string(kList) + " initialTab: 0"));
  EXPECT_EQ(find(ByText("Your reminders")).size(), 1u);
  EXPECT_EQ(find(ByText("Today (2)")).size(), 1u);
  EXPECT_EQ(find(ByText("Buy oat milk on the way home")).size(), 1u);
  EXPECT_TRUE(hasType(kTabbedListVisualElement));
  EXPECT_TRUE(hasType(kTabBarVisualElement));
  // Without a create element there is no button.
  EXPECT_EQ(find(ByText("Create")).size(), 0u);
  // kList has no createButton, so neither the label nor the logged element may be present.
  EXPECT_FALSE(hasType(kCreateButtonVisualElement));

  // The empty tab: the picture and its line.
  showList(ParseText<ListModel>(std::string(kList) + " initialTab: 2"));
  // Index 2 is "Later", the tab of kList that lists no ids at all, which is what brings up the
  // empty state.
  EXPECT_EQ(selectedTab(), 2);
  EXPECT_EQ(find(ByText("No reminders here")).size(), 1u);

  // A tab whose reminders are all hidden keeps its slots, without the empty state.
  showList(ParseText<ListModel>(
      R"pb(tabs { label: "Today" reminderIds: "r1" } reminders { reminder { id: "r1" content: "gone" } }
           hiddenReminders: "r1")pb"));
  // This tab still lists r1, so it does not count as empty although no card is shown. Its label is
  // plain "Today", as the count has dropped to 0.
  EXPECT_EQ(find(ByText("No reminders here")).size(), 0u);
  EXPECT_EQ(find(ByType<ReminderCard>()).size(), 0u);
  EXPECT_EQ(find(ByText("Today")).size(), 1u);
  // An empty title reads "Reminders".
  EXPECT_EQ(find(ByText("Reminders")).size(), 1u);
}

TEST_F(RemindersPagesTest, TheCreateButtonSendsItsElement) {
  showList(ParseText<ListModel>(std::string(kList) + " createButton { clientInput { clientInputName: \"new\" } }"));
  EXPECT_TRUE(hasType(kCreateButtonVisualElement));
  tapAt(ByText("Create"));
  pumpUntilSettled();
  // The name "new" was set on the model's createButton, so finding it here shows that the tap sent
  // that very element through the client and the broker.
  EXPECT_EQ(controllers_->created, std::vector<std::string>{"new"});
}

TEST_F(RemindersPagesTest, InitialTabIsClampedAndANewListKeepsTheSelectedTab) {
  // With three tabs the valid indexes are 0 to 2, so 7 becomes 2 and, below, -3 becomes 0.
  showList(ParseText<ListModel>(std::string(kList) + " initialTab: 7"));
  EXPECT_EQ(selectedTab(), 2);
  showList(ParseText<ListModel>(std::string(kList) + " initialTab: -3"));
  EXPECT_EQ(selectedTab(), 0);

  // The view follows new models and keeps the selection the user made.
  auto view = std::make_shared<TabbedListView>();
  auto notifier = view->createModelNotifier(ferrane::Ref<ListModel>(ParseText<ListModel>(kList)));
  // Initialization returns a future, so the isolate is run until idle and completion is asserted
  // before the view is built.
  auto initialized = view->initFrameworkInternalOnlyDoNotUseOrElse(
      notifier, listClient_,
      std::make_shared<ferrane::client::LifecycleNotifier>(ferrane::client::impl::VIEW_LIFECYCLE_STATE_UNKNOWN));
  isolate_.runUntilIdle();
  ASSERT_TRUE(initialized.isCompleted());
  // Shows the view's own build instead of going through showList, which would replace the page and
  // lose the selection this part is about.
  showThemed(light_, Make<toolkit::Builder>([view](toolkit::BuildContext& context) { return view->build(context); }));
  // Moves off tab 0, where the model starts. Otherwise a page that wrongly reset itself would look
  // the same as one that kept its tab.
  tapAt(ByText("Repeating (2)"));
  pumpUntilSettled();
  EXPECT_EQ(selectedTab(), 1);
  // Hiding r3 leaves r2 in the tab, so the label goes from "Repeating (2)" to "Repeating (1)"
  // while index 1 stays selected.
  notifier->setModel(ferrane::Ref<ListModel>(ParseText<ListModel>(std::string(kList) + " hiddenReminders: \"r3\"")));
  pumpUntilSettled();
  EXPECT_EQ(selectedTab(), 1);
  EXPECT_EQ(find(ByText("Repeating (1)")).size(), 1u);
}

// A shown list whose tabs come and go, model after model: the page holds the
// tab controller of its current tabs only.
TEST_F(RemindersPagesTest, AListWhoseTabsChangeKeepsOnlyItsCurrentTabController) {
  const ListModel three = ParseText<ListModel>(kList);
  ListModel two = three;
  // Drops "Later", the last tab, so the two models differ in tab count and nothing else.
  two.mutable_tabs()->RemoveLast();
  auto view = std::make_shared<TabbedListView>();
  auto notifier = view->createModelNotifier(ferrane::Ref<ListModel>(three));
  auto initialized = view->initFrameworkInternalOnlyDoNotUseOrElse(
      notifier, listClient_,
      std::make_shared<ferrane::client::LifecycleNotifier>(ferrane::client::impl::VIEW_LIFECYCLE_STATE_UNKNOWN));
  isolate_.runUntilIdle();
  ASSERT_TRUE(initialized.isCompleted());
  showThemed(light_, Make<toolkit::Builder>([view](toolkit::BuildContext& context) { return view->build(context); }));
  // Weak pointers, so that the test does not itself keep alive the controllers it expects to be
  // released.
  std::vector<std::weak_ptr<toolkit::TabController>> controllers;
  for (int round = 0; round < 10; ++round) {
    // Even rounds show two tabs and odd rounds three. The view starts with three, so every round
    // changes the count, and a controller of the old length cannot serve the new tabs.
    notifier->setModel(ferrane::Ref<ListModel>(round % 2 == 0 ? two : three));
    pumpUntilSettled();
    auto tabs = find(ByType<toolkit::TabBar>());
    ASSERT_EQ(tabs.size(), 1u);
    // Bound by reference to avoid adding an owner. It points into the component now shown, so it
    // is used before the next setModel replaces that.
    const auto& controller = static_cast<const toolkit::TabBar&>(tabs[0]->component()).args().controller;
    ASSERT_EQ(controller->length(), round % 2 == 0 ? 2 : 3);
    controllers.push_back(controller);
  }
  // Stops one short of the end, since the last controller belongs to the tabs still on screen.
  // Writing i + 1 < size also avoids wrapping below zero if the vector were empty.
  for (size_t i = 0; i + 1 < controllers.size(); ++i) EXPECT_TRUE(controllers[i].expired()) << "controller " << i;
  EXPECT_FALSE(controllers.back().expired());
}

TEST_F(RemindersPagesTest, OverscrollPastTheRowsEndsSwitchesToTheNeighbouringTab) {
  showList(ParseText<ListModel>(kList));
  EXPECT_EQ(selectedTab(), 0);
  // Not far enough: the tab stays.
  dragAndHold("Buy oat milk on the way home", -120);
  EXPECT_EQ(selectedTab(), 0);
  // Never before the first tab.
  dragAndHold("Buy oat milk on the way home", 1500);
  EXPECT_EQ(selectedTab(), 0);
  // A drag to the left moves on to the next tab, one to the right goes back. Even 1500, wider than
  // the window, moves by a single tab.
  dragAndHold("Buy oat milk on the way home", -1500);
  EXPECT_EQ(selectedTab(), 1);
  // "Call the plumber" is r3, which kList puts under "Repeating" and not under "Today", so the
  // drag starts on a card of the newly selected tab.
  dragAndHold("Call the plumber", 1500);
  EXPECT_EQ(selectedTab(), 0);
}

TEST_F(RemindersPagesTest, ChipsShowByTypeAndOnlyTheActingOnesSend) {
  const auto model = ParseText<DetailModel>(R"pb(
    featureTitle: "Reminder"
    content: "Put the bins out"
    reminder { id: "r2" recurrence { description: "Every Monday" } creationTime { date { year: 2026 month: 1 day: 1 } } }
    actionChips { chipType: CHIP_TYPE_CHANGE_TITLE interactiveElement { interactionLoggingId: "title" } }
    actionChips { chipType: CHIP_TYPE_CHANGE_TIME text: "ignored" }
    actionChips { chipType: CHIP_TYPE_MARK_AS_DONE interactiveElement { clientInput { clientInputName: "done" } } }
    actionChips { chipType: CHIP_TYPE_DELETE }
    actionChips { chipType: CHIP_TYPE_CHANGE_RECURRENCE }
    actionChips { chipType: CHIP_TYPE_DISMISS text: "Not now" }
    actionChips { chipType: CHIP_TYPE_MARKED_AS_DONE }
    actionChips { chipType: CHIP_TYPE_SNOOZE text: "Snooze 10 min" }
    actionChips { chipType: CHIP_TYPE_CUSTOM text: "custom" }
  )pb");
  showDetail(model);
  // "Not now" and "Snooze 10 min" come from the chips' own text; the other labels follow from the
  // chip type. The time chip keeps its fixed label even though the model gives it a text, and the
  // custom chip's text appears nowhere.
  for (const char* label : {"Change title", "Change time", "Mark as done", "Make it weekly", "Not now", "Marked as done",
                            "Snooze 10 min"}) {
    EXPECT_EQ(find(ByText(label)).size(), 1u) << label;
  }
  EXPECT_EQ(find(ByText("ignored")).size(), 0u);
  EXPECT_EQ(find(ByText("custom")).size(), 0u);
  for (int type : {kDetailPageVisualElement, 134887, 134886, 134889, 134888, 134885, 135003, 134890}) {
    EXPECT_TRUE(hasType(type)) << type;
  }

  // These are tapped first, while requests is still empty, so the two entries counted later can
  // only come from the two taps that follow.
  for (const char* label : {"Not now", "Marked as done", "Snooze 10 min"}) {
    tapAt(ByText(label));
    pumpUntilSettled();
  }
  EXPECT_TRUE(controllers_->requests.empty());
  tapAt(ByText("Mark as done"));
  tapAt(ByText("Change title"));
  pumpUntilSettled();
  ASSERT_EQ(controllers_->requests.size(), 2u);
  // The entries are compared by position, so the order of the two taps above matters.
  EXPECT_EQ(controllers_->requests[0].first, "MarkReminderDone");
  const ReminderRequest& done = controllers_->requests[0].second;
  EXPECT_EQ(done.interactiveelement().clientinput().clientinputname(), "done");
  // The id and the recurring flag come from the page's reminder, not from the chip: r2 has a
  // recurrence, hence true. The chip contributes its interactiveElement.
  EXPECT_EQ(done.reminderid(), "r2");
  EXPECT_TRUE(done.isrecurring());
  EXPECT_FALSE(done.has_touchinteractionid());
  EXPECT_EQ(controllers_->requests[1].first, "ChangeReminderTitle");
  EXPECT_EQ(controllers_->requests[1].second.interactiveelement().interactionloggingid(), "title");

  // A change-title chip with a text shows it.
  showDetail(ParseText<DetailModel>(
      R"pb(reminder { id: "r1" } actionChips { chipType: CHIP_TYPE_CHANGE_TITLE text: "Rename it" })pb"));
  EXPECT_EQ(find(ByText("Rename it")).size(), 1u);
  EXPECT_EQ(find(ByText("Change title")).size(), 0u);
}

TEST_F(RemindersPagesTest, EmptyTextsShowTheirPromptsAndTheSubtitleNeedsATime) {
  // The reminder has a due time but neither a creation nor an update time, and the due time alone
  // brings up no subtitle. Below, lastUpdatedTime on its own is enough.
  showDetail(ParseText<DetailModel>(R"pb(reminder { id: "r1" time { description: "5 PM" } })pb"));
  EXPECT_EQ(find(ByText("What do you want it to say?")).size(), 1u);
  EXPECT_EQ(find(ByType<ReminderSubtitle>()).size(), 0u);
  showDetail(ParseText<DetailModel>(
      R"pb(content: "milk" reminder { id: "r1" lastUpdatedTime { date { year: 2026 month: 1 day: 1 } } })pb"));
  EXPECT_EQ(find(ByType<ReminderSubtitle>()).size(), 1u);

  // Title and content are both empty here, so the page falls back to "New Reminder" and the
  // prompt. The next model sets both, and its texts are shown instead.
  showDetail(ParseText<DetailModel>("viewType: VIEW_TYPE_CREATION"));
  EXPECT_EQ(find(ByText("New Reminder")).size(), 1u);
  EXPECT_EQ(find(ByText("What do you want it to say?")).size(), 1u);
  EXPECT_TRUE(hasType(kCreationPageVisualElement));
  showDetail(ParseText<DetailModel>("viewType: VIEW_TYPE_CREATION featureTitle: \"Groceries\" content: \"What?\""));
  EXPECT_EQ(find(ByText("Groceries")).size(), 1u);
  EXPECT_EQ(find(ByText("What?")).size(), 1u);
}

TEST_F(RemindersPagesTest, TheDetailViewShowsThePageOfItsViewType) {
  auto view = std::make_shared<DetailView>();
  auto notifier = view->createModelNotifier(ferrane::Ref<DetailModel>(
      ParseText<DetailModel>(R"pb(content: "Call mum" reminder { id: "r1" })pb")));
  auto initialized = view->initFrameworkInternalOnlyDoNotUseOrElse(
      notifier, detailClient_,
      std::make_shared<ferrane::client::LifecycleNotifier>(ferrane::client::impl::VIEW_LIFECYCLE_STATE_UNKNOWN));
  isolate_.runUntilIdle();
  ASSERT_TRUE(initialized.isCompleted());
  showThemed(light_, Make<toolkit::Builder>([view](toolkit::BuildContext& context) { return view->build(context); }));
  EXPECT_EQ(find(ByType<DetailPage>()).size(), 1u);
  // The same initialized view gets a model of the other view type. The page has to be swapped on
  // the model change alone, with the detail page gone rather than left beneath the new one.
  notifier->setModel(ferrane::Ref<DetailModel>(ParseText<DetailModel>("viewType: VIEW_TYPE_CREATION")));
  pumpUntilSettled();
  EXPECT_EQ(find(ByType<DetailPage>()).size(), 0u);
  EXPECT_EQ(find(ByType<CreationPage>()).size(), 1u);
}

TEST_F(RemindersPagesTest, PagesMatchTheirGoldens) {
  const auto list = ParseText<ListModel>(std::string(kList) + " createButton { }");
  const auto detail = ParseText<DetailModel>(R"pb(
    featureTitle: "Reminder"
    content: "Buy oat milk on the way home"
    reminder {
      id: "r1" time { description: "Today, 5:00 PM" }
      creationTime { date { year: 2026 month: 1 day: 1 } timeOfDay { hour: 2 minute: 55 } }
    }
    actionChips { chipType: CHIP_TYPE_CHANGE_TIME }
    actionChips { chipType: CHIP_TYPE_MARK_AS_DONE }
    actionChips { chipType: CHIP_TYPE_DELETE }
    actionChips { chipType: CHIP_TYPE_SNOOZE text: "Snooze" })pb");
  const auto creation = ParseText<DetailModel>("viewType: VIEW_TYPE_CREATION");
  // The themes are copied into a temporary vector that lives as long as the loop, so the &theme
  // pointers given to the show helpers stay valid. The name completes the golden's, as in
  // "tabbed_list_dark".
  for (const auto& [theme, name] : std::vector<std::pair<TLTheme, std::string>>{{light_, "light"}, {dark_, "dark"}}) {
    showList(list, &theme);
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "tabbed_list_" + name, 2));
    showDetail(detail, &theme);
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "reminder_detail_page_" + name, 2));
    showDetail(creation, &theme);
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "creation_page_" + name, 2));
  }
}

}  // namespace
}  // namespace dockui::features::cards::reminders
