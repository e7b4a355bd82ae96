// The three knowledge controllers over in-memory view proxies, with the theme
// mode, shelves and browser window served by fakes of another agent.
#include "dockui/features/answers/knowledge_answers/knowledge_controllers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "testing/systest/tool.h"
#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/features/answers/knowledge_answers/tests/knowledge_fakes.h"
#include "dockui/protocol/testing/proto_text.h"

namespace dockui::features::answers::knowledge_answers {
namespace {

using ::dockui::shell::testing::AgentsTest;
using ::dockui::protocol::testing::ParseText;
using ::ferrane::Ref;
using ::orrindale::api::client_op::ui::ShowPropertyAnswerArgs;
using ::orrindale::api::client_op::ui::ShowShelvesArgs;
using testing::FakeView;
using Control = activities::activity::ScreenNavigationControl;

// The fixture registers its fake services under this agent and reaches them through the broker of
// the feature agent below, so a controller's call crosses from one agent to another.
constexpr char kHost[] = "agent:host";
constexpr char kFeature[] = "agent:orrindale.ferrane.tidelantern.features.knowledge_answers.knowledge_answers";

// Stands in for the scroll commands that a list view offers to its controller. Each call notes its
// direction and returns a finished future, so one run of the loop is enough for a navigation to
// complete.
class FakeListCommands final : public ka::KnowledgeListCommands {
 public:
  toolkit::Future<void> scrollLeft(ferrane::CalleeContext&) override {
    calls.push_back("left");
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> scrollRight(ferrane::CalleeContext&) override {
    calls.push_back("right");
    return toolkit::MakeFuture();
  }
  // Kept in call order, because the back test compares the whole sequence and not just the number
  // of scrolls.
  std::vector<std::string> calls;
};

class KnowledgeControllersTest : public AgentsTest {
 protected:
  // The services are provided first, and feature_ is taken last. The clients in the helpers below
  // are built on feature_, so no helper may run before this.
  void SetUp() override {
    provide(kHost, theme::ThemeModeServiceDescriptor::instance(), themeMode_);
    provide(kHost, testing::shelves::AnswerShelvesServiceDescriptor::instance(), shelves_);
    provide(kHost, testing::browser_window::BrowserWindowServiceDescriptor::instance(), browser_);
    provide(kHost, testing::liborrindale::TtsServiceDescriptor::instance(), tts_);
    provide(kHost, testing::liborrindale::OrrindaleExecutionServiceDescriptor::instance(),
            std::make_shared<testing::FakeExecution>());
    feature_ = agent(kFeature);
  }
  // Disposes the controllers while the agents they talk to still exist, then ends the agents. Some
  // tests dispose a controller themselves and it stays in controllers_, so dispose() has to accept
  // a second call.
  void TearDown() override {
    for (auto& host : controllers_) toolkit::RunUntilComplete(host->dispose());
    endAgents();
  }

  ShelfServices shelfServices() {
    // A local copy of the shared pointer, so that the lambdas below hold the broker itself and do
    // not capture the fixture. Each of them builds its client only when the commands factory asks
    // for it.
    auto broker = feature_;
    return ShelfServices{.themeMode = theme::ThemeModeServiceClient(feature_),
                         .answerShelves = AnswerShelvesClient(feature_),
                         .viewFactory = shelfFactory_,
                         .commandsFactory = std::make_shared<presenter::RilkZemblaCommandsFactory>(
                             [broker] { return testing::liborrindale::TtsServiceClient(broker); },
                             [broker] { return testing::liborrindale::OrrindaleExecutionServiceClient(broker); },
                             [broker] { return BrowserWindowClient(broker); })};
  }

  // Builds an entity controller on the fixture's one entity view and model. Running the loop
  // before returning lets the work started by create() finish, so a test can publish straight away
  // and expect the controller to hear it.
  std::shared_ptr<KnowledgeEntityViewControllerImpl> entityController() {
    auto controller = KnowledgeEntityViewControllerImpl::create(
        {.view = entityView_,
         .model = entityModel_,
         .openAttributionsLink = [this](const std::string& url) { links_.push_back(url); },
         .enableListViewItemSelection = [this] { ++selectionsEnabled_; },
         .shelves = shelfServices(),
         .activity = nullptr});
    // Kept for TearDown. This also means that a controller outlives the test's own pointer to it.
    controllers_.push_back(controller);
    isolate_.runUntilIdle();
    return controller;
  }
  // The property answer counterpart of entityController(). Both write to the same links_, and both
  // take their shelves from the same factory, so a test using the two together has to tell the
  // entries apart by order.
  std::shared_ptr<PropertyAnswerViewControllerImpl> propertyController() {
    auto controller = PropertyAnswerViewControllerImpl::create(
        {.activity = nullptr,
         .view = propertyView_,
         .model = propertyModel_,
         .openAttributionsLink = [this](const std::string& url) { links_.push_back(url); },
         .browserWindow = BrowserWindowClient(feature_),
         .shelves = shelfServices(),
         .mapSettings = {}});
    controllers_.push_back(controller);
    isolate_.runUntilIdle();
    return controller;
  }
  // Registers the fake commands with the feature's broker and wraps the resulting handle in a
  // client, so a scroll goes through the broker as a real call before it lands in the fake. Tests
  // that need the recorded calls keep their own pointer to the commands.
  std::shared_ptr<KnowledgeListViewControllerImpl> listController(std::shared_ptr<FakeListCommands> commands) {
    auto typed = feature_->registerInstance(ka::KnowledgeListCommandsDescriptor::instance(), commands);
    auto client = std::make_shared<ka::KnowledgeListCommandsClient>(
        ka::KnowledgeListCommandsClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(feature_,
                                                                                       ferrane::UnwrapHandle(*typed)));
    // The view needs the commands client when it is constructed, so it is made here and not with
    // the other views. Until this helper has run, listView_ is null.
    listView_ = std::make_shared<FakeView<klist::KnowledgeList, ka::KnowledgeListCommandsClient>>(client);
    auto controller = KnowledgeListViewControllerImpl::create(
        {.view = listView_,
         .model = listModel_,
         .handleSelection =
             [this](ka::KnowledgeListItem item, testing::liborrindale::ClientOpContext context) {
               // Joins the item's token and the conversation it was selected in, for example "d
               // first", so one string shows both which item was chosen and which context came
               // with it.
               selections_.push_back(item.entitytoken() + " " + context.conversationid());
               return toolkit::MakeFuture();
             },
         .updateHeroDestination = nullptr,
         .clientOpContext = ParseText<testing::liborrindale::ClientOpContext>(R"pb(conversationId: "first")pb")});
    controllers_.push_back(controller);
    isolate_.runUntilIdle();
    return controller;
  }

  // Publishes a theme mode, waits for the publish to complete and then drains the loop, so the
  // effects on suggestions and shelves can be checked as soon as this returns.
  void publishMode(theme::TLThemeMode::Mode mode) {
    Ref<theme::TLThemeMode> message;
    message.mutate()->set_mode(mode);
    message.freeze();
    toolkit::RunUntilComplete(themeMode_->modes->publish(message));
    isolate_.runUntilIdle();
  }
  // Publishes a set of empty shelves, where only their number matters. Every live controller that
  // listens makes its own views: with an entity and a property controller alive, a count of 1 adds
  // two views to the factory.
  void publishShelves(int count) {
    Ref<ShowShelvesArgs> args;
    for (int i = 0; i < count; ++i) args.mutate()->add_shelves();
    args.freeze();
    toolkit::RunUntilComplete(shelves_->shelves->publish(args));
    isolate_.runUntilIdle();
  }
  // Builds a frozen palette of three ARGB colours. The colour test shows their roles for a
  // property answer: dark is the background, mid the stroke and light the text.
  static Ref<ka::PaletteRequest> Palette(uint32_t dark, uint32_t mid, uint32_t light) {
    Ref<ka::PaletteRequest> request;
    request.mutate()->set_darkcolor(dark);
    request.mutate()->set_midcolor(mid);
    request.mutate()->set_lightcolor(light);
    request.freeze();
    return request;
  }

  std::shared_ptr<ferrane::BrokerImpl> feature_;
  // The fakes are created with the fixture object, before SetUp() hands them to provide(), and the
  // tests keep using these same pointers to publish and to inspect.
  std::shared_ptr<testing::FakeThemeMode> themeMode_ = std::make_shared<testing::FakeThemeMode>();
  std::shared_ptr<testing::FakeAnswerShelves> shelves_ = std::make_shared<testing::FakeAnswerShelves>();
  std::shared_ptr<testing::FakeBrowserWindow> browser_ = std::make_shared<testing::FakeBrowserWindow>();
  std::shared_ptr<testing::FakeTts> tts_ = std::make_shared<testing::FakeTts>();
  std::shared_ptr<testing::FakeZemblaViewFactory> shelfFactory_ = testing::MakeShelfFactory();
  std::shared_ptr<FakeView<kentity::KnowledgeEntity>> entityView_ =
      std::make_shared<FakeView<kentity::KnowledgeEntity>>();
  std::shared_ptr<FakeView<ka::PropertyAnswer>> propertyView_ = std::make_shared<FakeView<ka::PropertyAnswer>>();
  // Empty until listController() fills it, since it depends on a commands client.
  std::shared_ptr<FakeView<klist::KnowledgeList, ka::KnowledgeListCommandsClient>> listView_;
  std::shared_ptr<ModelNotifier<kentity::KnowledgeEntity>> entityModel_ =
      std::make_shared<ModelNotifier<kentity::KnowledgeEntity>>(Ref<kentity::KnowledgeEntity>::Frozen(
          ParseText<kentity::KnowledgeEntity>(R"pb(showKnowledgeEntityArgs { title: "Dune" entityToken: "dune" })pb")));
  std::shared_ptr<ModelNotifier<ka::PropertyAnswer>> propertyModel_ =
      std::make_shared<ModelNotifier<ka::PropertyAnswer>>(Ref<ka::PropertyAnswer>::Frozen(
          ParseText<ka::PropertyAnswer>(R"pb(showPropertyAnswerArgs { entityToken: "tower" propertyLabel: "height" }
                                             heroAnimationDelay: true)pb")));
  // Starts with an empty message. A test may set the list before the controller exists or replace
  // it afterwards, and the list model test does both.
  std::shared_ptr<ModelNotifier<klist::KnowledgeList>> listModel_ =
      std::make_shared<ModelNotifier<klist::KnowledgeList>>(Ref<klist::KnowledgeList>());
  // Held as the common lifecycle type, so TearDown can dispose the different controllers in one
  // loop.
  std::vector<std::shared_ptr<ferrane::LifecycleHost>> controllers_;
  std::vector<std::string> links_;
  std::vector<std::string> selections_;
  // Counts the calls with which an entity controller hands item selection back to the list that
  // opened it.
  int selectionsEnabled_ = 0;
};

// Both controllers take the background from the palette's dark colour. They differ in stroke and
// text: an entity picks them by theme mode, a property answer copies the palette's mid and light
// colours whatever the mode is.
TEST_F(KnowledgeControllersTest, SuggestionColoursFollowTheSystemThemeForEntitiesAndThePaletteForPropertyAnswers) {
  struct Case {
    const char* name;
    theme::TLThemeMode::Mode mode;
    uint32_t entityStroke;
    uint32_t entityText;
  };
  // The entity strokes are white at different strengths: alpha 0x99 is 153 of 255, or 60 percent,
  // in the light theme, and 0x66 is 102 of 255, or 40 percent, in the dark one.
  const std::vector<Case> cases = {
      {"light", theme::TLThemeMode::LIGHT_THEME, 0x99FFFFFF, 0xFFFFFFFF},
      {"dark", theme::TLThemeMode::DARK_THEME, 0x66FFFFFF, 0xFFE8EAED},
  };
  // Created once for both cases, so the second case also shows that a running controller picks up
  // a changed mode.
  auto entity = entityController();
  auto property = propertyController();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    publishMode(c.mode);
    ferrane::CalleeContext context;
    // The mid and light colours here are 0xF0FFFFFF, which equals none of the expected entity
    // strokes or texts. An entity that copied them from the palette would fail the checks below.
    auto entityDone = entity->onImageChange(context, Palette(0xFF203040, 0xF0FFFFFF, 0xF0FFFFFF));
    // Three different colours, so a mix-up between background, stroke and text would show.
    auto propertyDone = property->onImageChange(context, Palette(0xFF102030, 0xFF445566, 0xFF778899));
    isolate_.runUntilIdle();
    EXPECT_TRUE(entityDone.hasValue());
    EXPECT_TRUE(propertyDone.hasValue());
    const auto& e = entityView_->attributes;
    EXPECT_TRUE(e.suggestionsenabled());
    EXPECT_EQ(e.suggestioncolor().backgroundcolor(), 0xFF203040u);
    EXPECT_EQ(e.suggestioncolor().strokecolor(), c.entityStroke);
    EXPECT_EQ(e.suggestioncolor().textcolor(), c.entityText);
    const auto& p = propertyView_->attributes;
    EXPECT_EQ(p.suggestioncolor().backgroundcolor(), 0xFF102030u);
    EXPECT_EQ(p.suggestioncolor().strokecolor(), 0xFF445566u);
    EXPECT_EQ(p.suggestioncolor().textcolor(), 0xFF778899u);
  }
}

// The image change sets the image theme first and updates the view's attributes afterwards. A
// failure in the second step reaches the caller through the future, but does not undo the first.
TEST_F(KnowledgeControllersTest, AFailingAttributeUpdateFailsTheImageChange) {
  auto entity = entityController();
  // Switched on only after the controller exists, so that its creation runs against a working
  // view.
  entityView_->failAttributes = true;
  ferrane::CalleeContext context;
  auto done = entity->onImageChange(context, Palette(1, 2, 3));
  isolate_.runUntilIdle();
  EXPECT_TRUE(done.hasError());
  // The image theme was set before the failing step.
  EXPECT_EQ(entity->imageTheme(), zi::DARK);
}

// Covers the order of precedence for a shelf's theme: once an image change has arrived the shelf
// is DARK, and before that each kind of answer applies its own rule.
TEST_F(KnowledgeControllersTest, ShelvesTakeTheImageThemeOnceThereIsOneAndUntilThenTheirOwnRule) {
  auto entity = entityController();
  auto property = propertyController();
  publishMode(theme::TLThemeMode::DARK_THEME);
  publishShelves(1);  // one shelf for each controller
  // The factory lists views in the order they were made. The entity controller was created first,
  // so its shelf is at index 0 and the property answer's at index 1.
  ASSERT_EQ(shelfFactory_->made.size(), 2u);
  auto& entityShelf = *shelfFactory_->made[0];
  auto& propertyShelf = *shelfFactory_->made[1];
  // An entity shelf is LIGHT until the first image, whatever the system
  // theme; a property answer shelf follows the system theme.
  EXPECT_EQ(entityShelf.themes, std::vector<zi::ThemeKey>{zi::LIGHT});
  // Comparing the whole list, not just its last entry, shows that the shelf got the right theme at
  // once, with no other theme before it.
  EXPECT_EQ(propertyShelf.themes, std::vector<zi::ThemeKey>{zi::DARK});
  // From here on only the latest theme is compared, so the test does not depend on how many
  // updates a shelf receives on the way.
  publishMode(theme::TLThemeMode::LIGHT_THEME);
  EXPECT_EQ(entityShelf.themes.back(), zi::LIGHT);
  EXPECT_EQ(propertyShelf.themes.back(), zi::LIGHT);

  ferrane::CalleeContext context;
  // The results are not looked at here, so the futures are detached and the loop below carries
  // them to their end. The context lives in the test's scope and outlasts that run.
  entity->onImageChange(context, Palette(1, 2, 3)).detach();
  property->onImageChange(context, Palette(1, 2, 3)).detach();
  isolate_.runUntilIdle();
  EXPECT_EQ(entityShelf.themes.back(), zi::DARK);
  EXPECT_EQ(propertyShelf.themes.back(), zi::DARK);
  // The image theme stays whatever the system does.
  publishMode(theme::TLThemeMode::LIGHT_THEME);
  // Before the image this same mode turned the property answer's shelf LIGHT. Now it has no effect
  // on either shelf.
  EXPECT_EQ(entityShelf.themes.back(), zi::DARK);
  EXPECT_EQ(propertyShelf.themes.back(), zi::DARK);
}

// The image theme is remembered by the controller and not merely passed on to the shelves that
// exist at the time, so shelves that arrive later get it too.
TEST_F(KnowledgeControllersTest, APaletteBeforeAnyShelfMakesTheLaterShelvesDark) {
  auto entity = entityController();
  ferrane::CalleeContext context;
  entity->onImageChange(context, Palette(1, 2, 3)).detach();
  isolate_.runUntilIdle();
  publishShelves(2);
  ASSERT_EQ(shelfFactory_->made.size(), 2u);
  // A list with the single entry DARK means that the shelf did not start out LIGHT, as an entity
  // shelf without an image would.
  for (const auto& shelf : shelfFactory_->made) EXPECT_EQ(shelf->themes, std::vector<zi::ThemeKey>{zi::DARK});
}

// A new set of shelves replaces the previous one and is not appended to it: two shelves followed
// by one leave one, in the controller, in the model and in the view.
TEST_F(KnowledgeControllersTest, NewShelvesReplaceTheHandlesInTheModelAndTheView) {
  auto entity = entityController();
  publishShelves(2);
  ASSERT_EQ(entity->shelfViews().size(), 2u);
  publishShelves(1);
  ASSERT_EQ(entity->shelfViews().size(), 1u);
  // The handle must belong to made[2]. The first publish made views 0 and 1, so the third view is
  // the one from the second publish.
  ASSERT_EQ(entityModel_->value()->zemblaviewhandles_size(), 1);
  EXPECT_TRUE(
      ferrane::MessageEquals(entityModel_->value()->zemblaviewhandles(0), *shelfFactory_->made[2]->viewHandle()));
  // The view receives the changed model as well. The title check shows that writing the handles
  // leaves the rest of the model as it was.
  ASSERT_EQ(entityView_->model()->zemblaviewhandles_size(), 1);
  EXPECT_EQ(entityView_->model()->showknowledgeentityargs().title(), "Dune");
}

// An answer that lives on while the voice service sends shelf after shelf:
// each replaced set goes (its views' host and its speech subscriptions),
// not when the answer closes.
TEST_F(KnowledgeControllersTest, ReplacedShelvesGoWhileTheAnswerStays) {
  // The entries are functions, so each answer is created only when its turn comes. The previous
  // one has been disposed by then and cannot add shelves or subscriptions to the counts.
  const std::vector<std::pair<std::string, std::function<std::shared_ptr<ferrane::LifecycleHost>()>>> answers = {
      {"entity", [this] { return entityController(); }},
      {"property answer", [this] { return propertyController(); }},
  };
  for (const auto& [name, make] : answers) {
    SCOPED_TRACE(name);
    std::shared_ptr<ferrane::LifecycleHost> answer = make();
    // The factory keeps its entries from the previous answer, so positions are counted from here.
    const size_t before = shelfFactory_->parents.size();
    // Five rounds of two shelves make ten that get replaced, and the single shelf after them is
    // the eleventh and the one left showing.
    for (int round = 0; round < 5; ++round) publishShelves(2);
    publishShelves(1);
    ASSERT_EQ(shelfFactory_->parents.size(), before + 11);
    for (size_t i = before; i < before + 10; ++i) {
      // The factory's reference does not keep the host alive, so a replaced host may be gone
      // altogether. One that still exists passes only if its disposal has finished.
      std::shared_ptr<ferrane::LifecycleHost> parent = shelfFactory_->parents[i].lock();
      EXPECT_TRUE(parent == nullptr || parent->isDisposed()) << "shelf " << i - before << " is still held";
    }
    std::shared_ptr<ferrane::LifecycleHost> shown = shelfFactory_->parents.back().lock();
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->isDisposalStarted());
    // Ten replaced shelves and one shown would add up to eleven if the old subscriptions stayed.
    EXPECT_EQ(tts_->states->subscriptionCount(), 1u) << "one shelf's speech subscription";
    EXPECT_FALSE(answer->isDisposalStarted());
    // Closing the answer takes the last shelf's subscription with it. TearDown will dispose the
    // same answer again.
    toolkit::RunUntilComplete(answer->dispose());
    EXPECT_EQ(tts_->states->subscriptionCount(), 0u);
  }
}

// A controller passes on the model's value at creation and each later change, until it is
// disposed.
TEST_F(KnowledgeControllersTest, ModelsReachTheirViewsUntilTheControllerGoes) {
  auto entity = entityController();
  auto property = propertyController();
  EXPECT_EQ(entityView_->model()->showknowledgeentityargs().entitytoken(), "dune");
  EXPECT_TRUE(propertyView_->model()->heroanimationdelay());
  EXPECT_EQ(propertyView_->model()->showpropertyanswerargs().propertylabel(), "height");

  // No loop run follows the two setValue calls, so the new models have to reach the views within
  // the call.
  entityModel_->setValue(Ref<kentity::KnowledgeEntity>::Frozen(
      ParseText<kentity::KnowledgeEntity>(R"pb(showKnowledgeEntityArgs { title: "Dune Messiah" })pb")));
  // The new value replaces the old one as a whole and is not merged into it. It leaves
  // heroAnimationDelay out, so the view reads false again below.
  propertyModel_->setValue(
      Ref<ka::PropertyAnswer>::Frozen(ParseText<ka::PropertyAnswer>(R"pb(showPropertyAnswerArgs { propertyLabel: "age" }
                                                                         resetAutoScrollOnUpdate: true)pb")));
  EXPECT_EQ(entityView_->model()->showknowledgeentityargs().title(), "Dune Messiah");
  EXPECT_EQ(propertyView_->model()->showpropertyanswerargs().propertylabel(), "age");
  EXPECT_TRUE(propertyView_->model()->resetautoscrollonupdate());
  EXPECT_FALSE(propertyView_->model()->heroanimationdelay());

  // Disposing the entity controller gives the list its selection back and
  // stops following the model.
  toolkit::RunUntilComplete(entity->dispose());
  toolkit::RunUntilComplete(property->dispose());
  // The one call comes from the entity controller, as the property answer is given no such
  // callback.
  EXPECT_EQ(selectionsEnabled_, 1);
  // Read after disposal, so an update sent during disposal would not count. Only a reaction to the
  // next setValue could change the number.
  const int sets = entityView_->modelUpdates;
  entityModel_->setValue(Ref<kentity::KnowledgeEntity>::Frozen(
      ParseText<kentity::KnowledgeEntity>(R"pb(showKnowledgeEntityArgs { title: "Children of Dune" })pb")));
  EXPECT_EQ(entityView_->modelUpdates, sets);
}

// Each controller hands the link to the callback it was given, and the browser window stays
// unused. The futures are checked without running the loop, so they must already be finished on
// return.
TEST_F(KnowledgeControllersTest, AttributionLinksGoToTheAgent) {
  auto entity = entityController();
  auto property = propertyController();
  ferrane::CalleeContext context;
  Ref<google::protobuf::StringValue> url;
  url.mutate()->set_value("https://example.test/source");
  EXPECT_TRUE(entity->openAttributionsLink(context, url).hasValue());
  EXPECT_TRUE(property->openAttributionsLink(context, url).hasValue());
  EXPECT_EQ(links_, (std::vector<std::string>{"https://example.test/source", "https://example.test/source"}));
  EXPECT_TRUE(browser_->requests.empty());
}

// Takes the HTML page back out of a data URL. The checks are EXPECT and not ASSERT, because a
// function that returns a value cannot use ASSERT.
std::string DecodedPage(const std::string& url) {
  const std::string prefix = "data:text/html;base64,";
  // Searching backwards from position 0 can match only at the very start, which makes this a test
  // for the prefix. The message shows just the first 40 characters, since the encoded page is
  // long.
  EXPECT_EQ(url.rfind(prefix, 0), 0u) << url.substr(0, 40);
  const systest::ToolResult decoded = systest::RunTool({"base64", "-d"}, url.substr(prefix.size()));
  EXPECT_TRUE(decoded.ok()) << decoded.err;
  return decoded.out;
}

// Drives the map request through to the URL that the browser window receives and then reads the
// page inside it, so the checks are on what would be shown and not on intermediate values.
TEST_F(KnowledgeControllersTest, AMapRequestOpensTheBrowserWindowWithTheMapPage) {
  struct Case {
    const char* name;
    const char* args;
    // Text that must appear in the page and text that must not. The second list catches
    // coordinates written out although the request did not have them.
    std::vector<std::string> inPage;
    std::vector<std::string> notInPage;
  };
  // Coordinates are written with a decimal point even when whole: latitude 3 and longitude 4 give
  // "northEast={lat:3.0,lng:4.0};". Each place that is missing leaves out its own assignment, and
  // a request without any place still opens a page.
  const std::vector<Case> cases = {
      {"the detailed address wins",
       R"pb(localEntity {
              name: "Corner Bakery"
              address { formattedAddress: "1 Main St" formattedAddressDetail: "1 Main St, Floor 2" }
              coordinates { latitude: 1.0 longitude: 2.5 }
            })pb",
       {"Corner Bakery", "1 Main St, Floor 2", "center={lat:1.0,lng:2.5};"},
       {"northEast=", "southWest="}},
      {"the plain address without a detail",
       R"pb(localEntity {
              address { formattedAddress: "1 Main St" }
              northEast { latitude: 3 longitude: 4 }
            })pb",
       {"1 Main St", "northEast={lat:3.0,lng:4.0};"},
       {"center=", "Floor"}},
      {"no place at all", R"pb(entityLabel: "nothing")pb", {}, {"center=", "northEast=", "southWest="}},
  };
  auto property = propertyController();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fake collects requests across cases, so it is emptied to let each case expect exactly
    // one.
    browser_->requests.clear();
    ferrane::CalleeContext context;
    auto done = property->onShowImmersiveMap(
        context, Ref<ShowPropertyAnswerArgs>::Frozen(ParseText<ShowPropertyAnswerArgs>(c.args)));
    isolate_.runUntilIdle();
    EXPECT_TRUE(done.hasValue());
    ASSERT_EQ(browser_->requests.size(), 1u);
    const auto& request = browser_->requests[0];
    EXPECT_EQ(request.source(),
              ::logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata::KNOWLEDGE_ANSWERS);
    EXPECT_TRUE(request.has_activity());
    const std::string page = DecodedPage(request.url());
    for (const auto& text : c.inPage) EXPECT_NE(page.find(text), std::string::npos) << text;
    for (const auto& text : c.notInPage) EXPECT_EQ(page.find(text), std::string::npos) << text;
  }
  // The failure is set up after the table, so the cases above run against a working browser
  // window. The error must then come out of the controller's future and not be swallowed.
  browser_->fail(toolkit::StateError("no browser here"));
  ferrane::CalleeContext context;
  auto failed = property->onShowImmersiveMap(context, Ref<ShowPropertyAnswerArgs>());
  isolate_.runUntilIdle();
  EXPECT_TRUE(failed.hasError());
}

// The view gets the full list plus attributes derived from it. Of the three items only "b" has an
// entityMention, so there is one interactable, and an empty mention message is enough to count.
TEST_F(KnowledgeControllersTest, TheListViewGetsItsModelWithOneInteractablePerMentionedItem) {
  listModel_->setValue(Ref<klist::KnowledgeList>::Frozen(ParseText<klist::KnowledgeList>(R"pb(
    showListCardArgs {
      items { title: "a" entityToken: "a" }
      items {
        title: "b"
        entityToken: "b"
        entityMention {}
      }
      items { title: "c" entityToken: "c" }
    }
    clientOpContext { conversationId: "first" })pb")));
  // The model already holds the list at this point, so the checks below cover what the view
  // receives on creation.
  auto list = listController(std::make_shared<FakeListCommands>());
  EXPECT_EQ(listView_->model()->showlistcardargs().items_size(), 3);
  EXPECT_EQ(listView_->model()->clientopcontext().conversationid(), "first");
  EXPECT_EQ(listView_->attributes.pumicedisplaycontextparams().interactables_size(), 1);
  EXPECT_TRUE(listView_->attributes.orrindaleinteractionoption().ttsplayingbehavior().allowtapontarget());
  EXPECT_TRUE(listView_->attributes.orrindaleinteractionoption().ttsplayingbehavior().has_allowtapontarget());

  // A list updated in place keeps the context it was created with for selections.
  listModel_->setValue(Ref<klist::KnowledgeList>::Frozen(ParseText<klist::KnowledgeList>(R"pb(
    showListCardArgs { items { entityToken: "d" } }
    clientOpContext { conversationId: "second" })pb")));
  // The view sees the new conversation "second", while the selection below still reports "first".
  EXPECT_EQ(listView_->model()->clientopcontext().conversationid(), "second");
  // The attributes are worked out again for the new list. Its only item has no mention, so the
  // earlier interactable is gone.
  EXPECT_EQ(listView_->attributes.pumicedisplaycontextparams().interactables_size(), 0);
  ferrane::CalleeContext context;
  auto item = Ref<ka::KnowledgeListItem>::Frozen(ParseText<ka::KnowledgeListItem>(R"pb(entityToken: "d")pb"));
  EXPECT_TRUE(list->handleSelection(context, item).hasValue());
  EXPECT_EQ(selections_, std::vector<std::string>{"d first"});
}

// BACK scrolls left only while the override is on. Otherwise it is reported as not handled and
// causes no scroll.
TEST_F(KnowledgeControllersTest, BackScrollsTheListOnlyAfterTheViewAskedForIt) {
  auto commands = std::make_shared<FakeListCommands>();
  auto list = listController(commands);
  // The handler is installed while the controller is being created. It is checked first because
  // the lambda below calls it directly.
  ASSERT_TRUE(static_cast<bool>(listView_->navigation));
  // Returns true only when the future has completed with the value true, so an unfinished or
  // failed navigation counts as not handled.
  auto navigate = [this](Control control) {
    auto handled = listView_->navigation(control);
    isolate_.runUntilIdle();
    return handled.hasValue() && handled.value();
  };
  EXPECT_FALSE(navigate(::orrindale::api::client_op::ScreenNavigationArgs::BACK));
  EXPECT_TRUE(commands->calls.empty());
  EXPECT_TRUE(navigate(::orrindale::api::client_op::ScreenNavigationArgs::NEXT));
  EXPECT_TRUE(navigate(::orrindale::api::client_op::ScreenNavigationArgs::SCROLL_LEFT));
  // HOME is not one of the list's controls: it is refused and leaves no entry in calls.
  EXPECT_FALSE(navigate(::orrindale::api::client_op::ScreenNavigationArgs::HOME));

  ferrane::CalleeContext context;
  Ref<google::protobuf::BoolValue> on;
  on.mutate()->set_value(true);
  EXPECT_TRUE(list->setOverrideBackHandler(context, on).hasValue());
  EXPECT_TRUE(navigate(::orrindale::api::client_op::ScreenNavigationArgs::BACK));
  // NEXT gave "right", SCROLL_LEFT gave "left", and BACK with the override on gave the second
  // "left". The refused BACK and HOME left nothing.
  EXPECT_EQ(commands->calls, (std::vector<std::string>{"right", "left", "left"}));
  Ref<google::protobuf::BoolValue> off;
  off.mutate()->set_value(false);
  // Switching the override off restores the first behaviour, so the view can turn it on and off as
  // its scroll position changes.
  list->setOverrideBackHandler(context, off).detach();
  EXPECT_FALSE(navigate(::orrindale::api::client_op::ScreenNavigationArgs::BACK));
}

}  // namespace
}  // namespace dockui::features::answers::knowledge_answers
