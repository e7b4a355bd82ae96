// The reminder card, its footer button and the detail heading and subtitle,
// in the tree tester with a real generated controller client over a
// recording controller, the present fixed.
#include "dockui/features/cards/reminders/reminder_card.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>

#include "dockui/features/cards/reminders/reminders_theme.h"
#include "dockui/presenter/utils/date_instant.h"
#include "dockui/framework/broker.h"
#include "dockui/framework/localization.h"
#include "dockui/shell/deployment/messages.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/utils/utils.h"
#include "dockui/app_assets/testing/app_assets.h"
#include "dockui/visualelements/visual_element.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "dockui/protocol/testing/proto_text.h"

namespace dockui::features::cards::reminders {
namespace {

namespace ve = ::dockui::visualelements;
using presenter::TLTheme;
using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::testing::ByText;
using toolkit::testing::ByType;
using Clock = std::chrono::system_clock;

// 2026-03-10 09:15:00 UTC.
Clock::time_point Now() {
  using namespace std::chrono;
  // The sum of a calendar day, hours and minutes carries no time zone, so the instant is the same
  // whatever zone the test machine is set to.
  return sys_days(year(2026) / 3 / 10) + hours(9) + minutes(15);
}

::orrindale::api::DateTime PbDateTime(Clock::time_point at) {
  using namespace std::chrono;
  // Rounding down, not towards zero, puts an instant before 1970 on the day that holds it, and so
  // the rest taken below is never negative.
  const auto day = floor<days>(at);
  const year_month_day date(day);
  // Anything finer than a second is dropped here. Now() less 30 seconds is 09:14:30 and gives hour
  // 9, minute 14, second 30 on the same day.
  const hh_mm_ss<seconds> time(duration_cast<seconds>(at - day));
  ::orrindale::api::DateTime out;
  out.mutable_date()->set_year(int(date.year()));
  out.mutable_date()->set_month(unsigned(date.month()));
  out.mutable_date()->set_day(unsigned(date.day()));
  out.mutable_timeofday()->set_hour(int(time.hours().count()));
  out.mutable_timeofday()->set_minute(int(time.minutes().count()));
  out.mutable_timeofday()->set_second(int(time.seconds().count()));
  return out;
}

SingleReminderData Data(const std::string& text) { return dockui::protocol::testing::ParseText<SingleReminderData>(text); }

// The far end of the brokered calls: each method notes its name and the reminder's id, in the
// order of arrival, and answers with a future that carries no error, so the card under test never
// sees a failing call.
class RecordingController final : public reminders_proto::TabbedListController {
 public:
  // The second string is the reminder's id, and is left empty for the create button, whose call
  // names no reminder.
  std::vector<std::pair<std::string, std::string>> calls;  // method, request as text
  // Only the delete and done calls add here, while taps on a card or the create button grow the
  // calls alone. The two lists therefore share their indices only in tests that press nothing but
  // the footer button.
  std::vector<ReminderRequest> requests;
  toolkit::Future<void> deleteReminder(ferrane::CalleeContext&, ferrane::Ref<ReminderRequest> request) override {
    calls.emplace_back("DeleteReminder", request->reminderid());
    // The whole message is copied, so a test can still read its fields once the call and its
    // reference are gone.
    requests.push_back(*request);
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> markReminderDone(ferrane::CalleeContext&, ferrane::Ref<ReminderRequest> request) override {
    calls.emplace_back("MarkReminderDone", request->reminderid());
    requests.push_back(*request);
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> onCardTap(ferrane::CalleeContext&, ferrane::Ref<SingleReminderData> data) override {
    calls.emplace_back("OnCardTap", data->reminder().id());
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> onCreateButtonTap(ferrane::CalleeContext&,
                                          ferrane::Ref<::orrindale::api::core_types::InteractiveElement>) override {
    calls.emplace_back("OnCreateButtonTap", "");
    return toolkit::MakeFuture();
  }
};

// Joins a client to the recording controller through two agents' brokers, so that a tap travels
// the same generated client code as in the app. Calls therefore arrive only once the isolate has
// run: tests call settle() between a tap and their checks.
class ReminderCardTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override {
    // The time provider is a global, so the old one is kept before it is replaced; TearDown puts
    // it back, or later tests in the same process would run at the fixed time.
    savedTime_ = presenter::currentTimeProvider;
    presenter::currentTimeProvider = [] { return Now(); };
    setWindow({1280, 800});
    root_ = ferrane::IsolateInternalBroker::Create(nullptr);
    const char* agent = "agent:reminders_test";
    auto broker = root_->getOrCreateBroker(ferrane::MakeAgentProvider(agent));
    // A local copy lets the factory below hold the controller itself; naming the member in the
    // lambda would capture the fixture instead.
    auto implementation = controller_;
    broker->registerAnnotatedInterface(ferrane::AnnotatedInterface{
        &reminders_proto::TabbedListControllerDescriptor::instance(),
        [implementation] { return toolkit::MakeFuture(std::static_pointer_cast<ferrane::Interface>(implementation)); },
        std::nullopt, true});
    // The handle pairs the interface's id with the agent that provides it. Both must be the ones
    // used for the registration above, or the export would name something nobody registered.
    ferrane::Handle handle;
    *handle.mutable_interfaceid() = *reminders_proto::TabbedListControllerDescriptor::instance().interfaceId();
    *handle.mutable_providerid() = ferrane::MakeAgentProvider(agent);
    root_->exportInterface(handle);
    // The client sits on the broker of a second agent, so its calls have to cross from one agent
    // to the other.
    client_ = std::make_shared<TabbedListControllerClient>(
        root_->getOrCreateBroker(ferrane::MakeAgentProvider("agent:reminders_card")));
    // The cards' visual elements get a logging service to report to, but it has no handlers, so
    // nothing is sent on.
    logging_ = std::make_shared<ve::VELoggingService>(std::vector<std::unique_ptr<ve::EventHandler>>{});
  }
  void TearDown() override {
    presenter::currentTimeProvider = savedTime_;
    // SetUp creates a root broker for each test, so the one registered for the isolate is taken
    // away here.
    ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  }

  // The theme is outermost, then the logging service, so that the component and everything it
  // builds can look up both. Each call replaces the tree shown before, which lets a test run its
  // cases in a loop.
  void showThemed(ComponentRef component, const TLTheme& theme = TLTheme(presenter::lightThemeMode())) {
    show(Make<presenter::InheritedTheme>(
        theme, Make<ve::VELoggingServiceProvider>(logging_, Make<toolkit::Align>(toolkit::Alignment::TopLeft(), component))));
    pumpUntilSettled();
  }
  void showCard(const SingleReminderData& data) { showThemed(Make<ReminderCard>(data, client_)); }
  void settle() {
    // The order matters: the pending calls run first, then the frames they may have asked for.
    // Pumped the other way round, a rebuild caused by a call would still be outstanding when the
    // checks look at the tree.
    isolate_.runUntilIdle();
    pumpUntilSettled();
  }
  bool hasVisualElement(int type) const {
    for (toolkit::Element* element : find(ByType<ve::VisualElement>())) {
      // The cast holds because the search above returned only elements whose component is a
      // VisualElement.
      if (static_cast<const ve::VisualElement&>(element->component()).args().veType.id() == type) return true;
    }
    return false;
  }
  bool shows(const std::string& text) const { return !find(ByText(text)).empty(); }

  presenter::CurrentTimeProvider savedTime_;
  // The app's whole asset set, as the shipped module reads it.
  dockui::testing::ScopedAppAssets assets_;
  std::shared_ptr<ferrane::IsolateInternalBroker> root_;
  // Made with the fixture, before SetUp runs, since SetUp registers this very object; the tests
  // then read what it recorded.
  std::shared_ptr<RecordingController> controller_ = std::make_shared<RecordingController>();
  std::shared_ptr<TabbedListControllerClient> client_;
  std::shared_ptr<ve::VELoggingService> logging_;
};

// Several rows tell of a precedence. The done reminder also has a time, yet gets the done icon and
// no text; a place's name wins over its address; a reminder with nothing to tell falls back to the
// repeat icon with an empty text.
TEST(ReminderHeaderRule, TheFirstMatchingHeaderWins) {
  struct Case {
    const char* name;
    std::string reminder;
    std::string icon, text;
  };
  const std::vector<Case> cases = {
      {"done", R"pb(isDone: true time { description: "Tomorrow 9 AM" })pb", kDoneIcon, ""},
      {"time", R"pb(time { description: "Tomorrow 9 AM" })pb", kTimeIcon, "Tomorrow 9 AM"},
      {"named place", R"pb(location { location { name: "Home" address: "1 Main St" } })pb", kLocationIcon, "At Home"},
      {"address only", R"pb(location { location { address: "1 Main St" } })pb", kLocationIcon, "At 1 Main St"},
      {"repetition", R"pb(recurrence { description: "Every Monday" })pb", kRepeatIcon, "Every Monday"},
      {"none", "", kRepeatIcon, ""},
  };
  const RemindersLocalizations texts("");
  for (const Case& c : cases) {
    const ReminderHeader header = reminderHeader(dockui::protocol::testing::ParseText<Reminder>(c.reminder), texts);
    EXPECT_EQ(header.icon, c.icon) << c.name;
    EXPECT_EQ(header.text, c.text) << c.name;
  }
}

TEST(ReminderCreatedTime, DateTimesAreReadWholeAndHeldToTheClocksReach) {
  using namespace std::chrono;
  // The count is compared with whole seconds below, and the limit is the same on both sides of the
  // epoch: kReach for times too late, -kReach for times too early.
  constexpr int64_t kReach = presenter::kDateInstantReach.count();  // about 146,000 years
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  // Puts one number in all six fields, so that each part of the sum is pushed towards the same
  // extreme at once.
  auto allFields = [](int32_t v) {
    const std::string n = std::to_string(v);
    return "date { year: " + n + " month: " + n + " day: " + n + " } timeOfDay { hour: " + n + " minute: " + n +
           " second: " + n + " }";
  };
  struct Case {
    const char* name;
    std::string dateTime;
    int64_t seconds;  // since the epoch, UTC
  };
  // Fields out of range are carried over, not refused: month 0 of 2026 is December 2025, and its
  // day 0 is the day before the 1st, November 30. In the last row the day counts back some 5.9
  // million years, far more than the year 3000 adds, so the result is held at the early limit.
  const std::vector<Case> cases = {
      {"the epoch", R"pb(date { year: 1970 month: 1 day: 1 })pb", 0},
      {"an afternoon", R"pb(date { year: 2026 month: 6 day: 15 } timeOfDay { hour: 16 })pb", 1781539200},
      {"month and day 0 count back", R"pb(date { year: 2026 })pb", 1764460800},  // 2025-11-30
      // Past the system clock's nanoseconds (2262) and its half (2116).
      {"the year 2117", R"pb(date { year: 2117 month: 1 day: 1 })pb", 4638902400},
      {"the year 2300", R"pb(date { year: 2300 month: 1 day: 1 })pb", 10413792000},
      {"the largest fields", allFields(kMax), kReach},
      {"the smallest fields", allFields(kMin), -kReach},
      {"a late year with a day far back", "date { year: 3000 month: 1 day: " + std::to_string(kMin) + " }", -kReach},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dateTime = dockui::protocol::testing::ParseText<::orrindale::api::DateTime>(c.dateTime);
    EXPECT_EQ(duration_cast<seconds>(timeFromPbDateTime(dateTime).time_since_epoch()).count(), c.seconds);
  }
}

TEST(ReminderHeaderFit, TheFirstSizeOfTwentyNineteenOrSixteenThatFits) {
  const toolkit::TextStyle style = RemindersTheme::cardHeaderStyle(TLTheme(presenter::lightThemeMode()), 20);
  const std::string text = "Tomorrow at 9:00 AM";
  // Measures the text's natural width at a size. Only the font size of the copied style changes,
  // and the huge width allowed keeps the line from being limited, so the numbers are comparable
  // with the ones the function under test works from.
  auto widthAt = [&](double size) {
    toolkit::TextStyle sized = style;
    sized.fontSize = size;
    toolkit::TextLayout layout(text, sized, toolkit::TextAlign::kStart, 1);
    layout.layout(0, 1e9);
    return layout.maxIntrinsicWidth();
  };
  const double at20 = widthAt(20), at19 = widthAt(19);
  // The checks below need room between the two widths; if they were equal, the midpoint could not
  // tell size 20 from size 19.
  ASSERT_GT(at20, at19);
  EXPECT_EQ(fittingHeaderFontSize(text, style, at20 + 1), 20);
  // Halfway between the widths the text is too wide at 20 but fits at 19.
  EXPECT_EQ(fittingHeaderFontSize(text, style, (at20 + at19) / 2), 19);
  // One pixel too narrow for 19 goes straight to 16, with no size tried in between.
  EXPECT_EQ(fittingHeaderFontSize(text, style, at19 - 1), 16);
  // Sixteen is also the floor: it is returned for a width of 10, where the text does not fit at
  // that size either.
  EXPECT_EQ(fittingHeaderFontSize(text, style, 10), 16);
}

TEST_F(ReminderCardTest, TheCreatedTimeIsShortRelativeAndLowerCase) {
  using namespace std::chrono;
  struct Case {
    const char* name;
    // How long before Now() each time lies; without a value the field is left unset in the
    // message.
    std::optional<Clock::duration> created, updated;
    std::string shown;
  };
  // The second row has both times and shows that the creation time wins, 5 minutes and not 3
  // hours. The last has only the update time, which then stands in for it.
  const std::vector<Case> cases = {
      {"30 seconds", seconds(30), std::nullopt, "now"},
      {"5 minutes", minutes(5), hours(3), "5m ago"},
      {"400 days", hours(24 * 400), std::nullopt, "1y ago"},
      {"no creation time", std::nullopt, hours(2), "2h ago"},
  };
  for (const Case& c : cases) {
    SingleReminderData data = Data(R"pb(reminder { id: "r" content: "Water the plants" time { description: "Today" } })pb");
    if (c.created) *data.mutable_reminder()->mutable_creationtime() = PbDateTime(Now() - *c.created);
    if (c.updated) *data.mutable_reminder()->mutable_lastupdatedtime() = PbDateTime(Now() - *c.updated);
    showCard(data);
    // The label and the relative time are separate texts on the card, so each is looked up by
    // itself.
    EXPECT_TRUE(shows("Created")) << c.name;
    EXPECT_TRUE(shows(c.shown)) << c.name;
  }
  // A creation time past 2262 (the system clock's end) reads its own distance.
  SingleReminderData future = Data(R"pb(reminder { id: "r" content: "Water the plants" time { description: "Today" } })pb");
  *future.mutable_reminder()->mutable_creationtime() =
      dockui::protocol::testing::ParseText<::orrindale::api::DateTime>(
          R"pb(date { year: 2300 month: 3 day: 10 } timeOfDay { hour: 9 minute: 15 })pb");
  showCard(future);
  // From March 2026 to March 2300 there are 274 * 365 = 100,010 days and 66 leap days, as 2100,
  // 2200 and 2300 have none.
  EXPECT_TRUE(shows("in 274y"));  // 100,076 days
  // Without either time the card tells of no creation.
  showCard(Data(R"pb(reminder { id: "r" content: "Water the plants" time { description: "Today" } })pb"));
  EXPECT_FALSE(shows("Created"));
}

TEST_F(ReminderCardTest, ADoneReminderShowsDoneAndItsDeleteButtonSendsDeleteReminder) {
  // The chip to mark as done comes first on purpose: a done card must pick its chip by type, so
  // the button has to carry the input of the second one.
  showCard(Data(R"pb(
    reminder { id: "r1" content: "Call the dentist" isDone: true time { description: "Today 4 PM" } }
    actionChips { chipType: CHIP_TYPE_MARK_AS_DONE interactiveElement { clientInput { clientInputName: "mark" } } }
    actionChips { chipType: CHIP_TYPE_DELETE interactiveElement { clientInput { clientInputName: "delete r1" } } }
  )pb"));
  EXPECT_FALSE(shows("Today 4 PM")) << "no header text on a done card";
  EXPECT_TRUE(shows("Done"));
  EXPECT_FALSE(shows("Created"));
  EXPECT_TRUE(hasVisualElement(kReminderCardVisualElement));
  EXPECT_TRUE(hasVisualElement(kDoneFooterButtonVisualElement));
  // The footer button has one visual element type on a done card and another on an open one, and
  // only the first may be in the tree.
  EXPECT_FALSE(hasVisualElement(kFooterButtonVisualElement));
  const std::string tree = toolkit::BuildSemanticsTree(binding_.renderView()).toString();
  // The button's label is looked for in the semantics tree, which is what assistive tools read;
  // the whole tree is printed when it is missing.
  EXPECT_NE(tree.find("Delete Reminder"), std::string::npos) << tree;

  tapAt(ByType<FooterButton>());
  settle();
  // An assertion, because the lines below read the first entry and must not run on an empty list.
  ASSERT_EQ(controller_->calls.size(), 1u);
  EXPECT_EQ(controller_->calls[0].first, "DeleteReminder");
  const ReminderRequest& request = controller_->requests[0];
  EXPECT_EQ(request.interactiveelement().clientinput().clientinputname(), "delete r1");
  EXPECT_EQ(request.reminderid(), "r1");
  // The card makes up this id itself, so only its presence can be checked.
  EXPECT_FALSE(request.touchinteractionid().empty());
  EXPECT_FALSE(request.isrecurring());
}

TEST_F(ReminderCardTest, TheButtonOfAnOpenReminderMarksItDoneAndSaysWhetherItRepeats) {
  struct Case {
    const char* name;
    std::string header;
    bool recurring;
  };
  // The kind of header decides the flag: a reminder with a recurrence is sent as recurring, one
  // with a time is not.
  const Case cases[] = {{"one time", R"pb(time { description: "Today" })pb", false},
                        {"repeating", R"pb(recurrence { description: "Every day" })pb", true}};
  for (const Case& c : cases) {
    // Both lists are cleared in each round, as the controller lives as long as the test; otherwise
    // the second round would find two requests and read the first one's.
    controller_->calls.clear();
    controller_->requests.clear();
    // The case's header is spliced into the middle of the reminder. The delete chip comes first
    // here, the reverse of the done card's test, so again the position cannot decide.
    showCard(Data(R"pb(reminder { id: "r2" content: "Stretch" )pb" + c.header + R"pb( }
      actionChips { chipType: CHIP_TYPE_DELETE interactiveElement { clientInput { clientInputName: "delete" } } }
      actionChips { chipType: CHIP_TYPE_MARK_AS_DONE interactiveElement { clientInput { clientInputName: "mark r2" } } }
    )pb"));
    EXPECT_TRUE(hasVisualElement(kFooterButtonVisualElement)) << c.name;
    tapAt(ByType<FooterButton>());
    settle();
    ASSERT_EQ(controller_->requests.size(), 1u) << c.name;
    EXPECT_EQ(controller_->calls[0].first, "MarkReminderDone");
    EXPECT_EQ(controller_->requests[0].interactiveelement().clientinput().clientinputname(), "mark r2");
    EXPECT_EQ(controller_->requests[0].isrecurring(), c.recurring) << c.name;
  }
}

TEST_F(ReminderCardTest, WithoutItsChipTheButtonsPlaceStaysEmptyAndACardTapOpensTheReminder) {
  // An open reminder needs the chip to mark it as done; the delete chip alone gives it no button
  // of either kind.
  showCard(Data(R"pb(reminder { id: "r3" content: "Buy stamps" location { location { name: "Post office" } } }
                    actionChips { chipType: CHIP_TYPE_DELETE })pb"));
  EXPECT_FALSE(hasVisualElement(kFooterButtonVisualElement));
  EXPECT_FALSE(hasVisualElement(kDoneFooterButtonVisualElement));
  EXPECT_TRUE(shows("At Post office"));
  tapAt(ByText("Buy stamps"));
  settle();
  ASSERT_EQ(controller_->calls.size(), 1u);
  // Exactly one call, naming the tapped reminder, shows that the tap on the content reaches the
  // card and sets off nothing else.
  EXPECT_EQ(controller_->calls[0], (std::pair<std::string, std::string>{"OnCardTap", "r3"}));
}

TEST_F(ReminderCardTest, TheDetailHeadingAndSubtitle) {
  struct Case {
    const char* name;
    std::string reminder;
    std::string heading;
  };
  // "Done" replaces the text of a header that exists. Without a header the heading stays "New
  // Reminder", even when the reminder is marked done.
  const std::vector<Case> cases = {
      {"time", R"pb(time { description: "Friday 8 AM" })pb", "Friday 8 AM"},
      {"done with a header", R"pb(isDone: true location { location { name: "Gym" } })pb", "Done"},
      {"no header", "", "New Reminder"},
      {"done without a header", "isDone: true", "New Reminder"},
  };
  for (const Case& c : cases) {
    Reminder reminder = dockui::protocol::testing::ParseText<Reminder>(c.reminder);
    *reminder.mutable_creationtime() = PbDateTime(Now() - std::chrono::minutes(5));
    showThemed(toolkit::Column::Make(
        {.children = {Make<ReminderHeading>(reminder), Make<ReminderSubtitle>(reminder, ""),
                      Make<ReminderSubtitle>(reminder, "Family reminder")}}));
    EXPECT_TRUE(shows(c.heading)) << c.name;
    EXPECT_TRUE(shows("Reminder · Created 5m ago")) << c.name;
    EXPECT_TRUE(shows("Family reminder · Created 5m ago")) << c.name;
  }
  // Without either time the subtitle tells of no creation, as the card does
  // (not of one counted from the year 0).
  showThemed(Make<ReminderSubtitle>(dockui::protocol::testing::ParseText<Reminder>(R"pb(id: "r")pb"), "Family reminder"));
  // No text at all is left: the feature title goes together with the created time instead of
  // standing alone.
  EXPECT_TRUE(find(ByType<toolkit::Text>()).empty());
}

// The created time of a screen in another locale is lower-cased by that
// locale's rules, beyond ASCII: Turkish keeps the dot of İ and drops it from I.
TEST_F(ReminderCardTest, TheCreatedTimeIsLowerCasedAsTheScreensLocaleDoes) {
  namespace messages = ::dockui::shell::deployment::messages;
  // Static, so that the lambda below can use it without a capture and the text outlives this
  // test's body. The messages are in capitals to make the lower-casing visible; the 0 in the list
  // marks where the number goes, giving "5 DAKİKA ILK" for five minutes.
  static const std::string kTurkish =
      R"({"Now": "ŞİMDİ", "RelativeDateLocalizationsShort_relativeTimeMinutesPast": [0, " DAKİKA ILK"]})";
  messages::internal::EnsureMessageLookup().addLocale(
      "tr", [](const std::string& name) { return std::make_shared<const messages::MessageLookup>(name, kTurkish); });
  ferrane::I18n::setOverrideLocale("tr");
  struct Case {
    std::chrono::seconds ago;
    std::string shown;
  };
  // Plain ASCII rules would turn the last word into "ilk"; the dotless first letter expected here
  // comes only from the Turkish ones.
  for (const Case& c : {Case{std::chrono::seconds(30), "şimdi"}, Case{std::chrono::minutes(5), "5 dakika ılk"}}) {
    SingleReminderData data = Data(R"pb(reminder { id: "r" content: "Water the plants" time { description: "Today" } })pb");
    *data.mutable_reminder()->mutable_creationtime() = PbDateTime(Now() - c.ago);
    showCard(data);
    EXPECT_TRUE(shows(c.shown)) << c.shown;
  }
  // The locale and the messages are shared by the whole process and would turn later tests
  // Turkish. The checks above are expectations, which do not leave the test when they fail, so
  // these resets are still reached.
  ferrane::I18n::resetForTesting();
  messages::resetMessagesForTesting();
}

TEST_F(ReminderCardTest, CardsMatchTheirGoldens) {
  // One card for each state of the footer: open with its button, open without a chip for it, and
  // done with the delete button.
  std::vector<SingleReminderData> cards = {
      Data(R"pb(reminder { id: "a" content: "Pick up the dry cleaning before the shop closes" time { description: "Tomorrow at 5:30 PM" } }
               actionChips { chipType: CHIP_TYPE_MARK_AS_DONE })pb"),
      Data(R"pb(reminder { id: "b" content: "Buy stamps" location { location { name: "Post office on Harbour Street" } } })pb"),
      Data(R"pb(reminder { id: "c" content: "Water the plants" isDone: true recurrence { description: "Every Sunday" } }
               actionChips { chipType: CHIP_TYPE_DELETE })pb"),
  };
  // Counted back from the fixed present, so the pictures do not change with the day the test runs.
  for (auto& card : cards) *card.mutable_reminder()->mutable_creationtime() = PbDateTime(Now() - std::chrono::hours(3));
  // Less the padding of 40 on every side, 872 by 352 pixels are left for the row.
  setWindow({952, 432});  // the three cards and their margin
  for (const auto& [name, theme] : {std::pair{"light", TLTheme(presenter::lightThemeMode())},
                                    std::pair{"dark", TLTheme(presenter::darkThemeMode())}}) {
    // Built anew for each theme, because the list is moved into the row below and is not to be
    // used again.
    std::vector<ComponentRef> row;
    for (const auto& card : cards) row.push_back(Make<ReminderCard>(card, client_));
    toolkit::BoxDecoration background;
    background.gradient = RemindersTheme::viewGradient(theme);
    showThemed(toolkit::Container::Make(
                   {.padding = toolkit::EdgeInsets::All(40),
                    .decoration = background,
                    .child = toolkit::Row::Make({.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                                                 .children = std::move(row)})}),
               theme);
    // Each theme has its own picture, reminder_cards_light and reminder_cards_dark.
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), std::string("reminder_cards_") + name, 2));
  }
}

}  // namespace
}  // namespace dockui::features::cards::reminders
