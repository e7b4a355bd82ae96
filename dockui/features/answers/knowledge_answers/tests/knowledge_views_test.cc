// The three knowledge view types and their host-side views, shown through the
// view harness with fake controllers.
#include "dockui/features/answers/knowledge_answers/knowledge_views.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/client/testing/view_testing.h"
#include "dockui/features/answers/knowledge_answers/knowledge_entity/knowledge_entity.h"
#include "dockui/features/answers/knowledge_answers/property_answer/property_answer.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/features/answers/knowledge_answers/knowledge_views.view_types.ferrane.h"
#include "dockui/protocol/testing/proto_text.h"

namespace dockui::features::answers::knowledge_answers {
namespace {

using ::dockui::protocol::testing::ParseText;
using ::ferrane::Ref;
using ::ferrane::client::SkeinViewPortalService;

// Records what the views send to their controllers.
struct Journal {
  // The entity and property fakes both append here, so an entry doesn't tell which of the two
  // controllers received it; each test shows a single view, which keeps that clear.
  std::vector<ka::PaletteRequest> palettes;
  std::vector<std::string> links;
  std::vector<::orrindale::api::client_op::ui::ShowPropertyAnswerArgs> maps;
  std::vector<std::string> selections;
  // One string for each hero request: the entity token followed by " yes" or " no" for the hero
  // flag, so token "tok" with the flag set is kept as "tok yes".
  std::vector<std::string> heroes;
  std::vector<bool> overrides;
};

// Stands in for the entity view's controller. It writes each request to the Journal it shares with
// the fixture and answers at once, so a view's call can finish as soon as the harness settles.
class FakeEntityController final : public ferrane::LifecycleHost, public ka::KnowledgeEntityViewController {
 public:
  explicit FakeEntityController(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
  toolkit::Future<void> onImageChange(ferrane::CalleeContext&, Ref<ka::PaletteRequest> request) override {
    // The message is copied out of the Ref, so the checks at the end of a test don't depend on how
    // long the request lives.
    journal_->palettes.push_back(*request);
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> openAttributionsLink(ferrane::CalleeContext&, Ref<google::protobuf::StringValue> url) override {
    journal_->links.push_back(url->value());
    return toolkit::MakeFuture();
  }

 private:
  std::shared_ptr<Journal> journal_;
};

class FakePropertyController final : public ferrane::LifecycleHost, public ka::PropertyAnswerViewController {
 public:
  explicit FakePropertyController(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
  toolkit::Future<void> onImageChange(ferrane::CalleeContext&, Ref<ka::PaletteRequest> request) override {
    journal_->palettes.push_back(*request);
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> onShowImmersiveMap(ferrane::CalleeContext&,
                                           Ref<::orrindale::api::client_op::ui::ShowPropertyAnswerArgs> args) override {
    journal_->maps.push_back(*args);
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> openAttributionsLink(ferrane::CalleeContext&, Ref<google::protobuf::StringValue> url) override {
    journal_->links.push_back(url->value());
    return toolkit::MakeFuture();
  }

 private:
  std::shared_ptr<Journal> journal_;
};

// Unlike the other two fakes, this one can hold an answer back: handleSelection stays open until
// the test completes `selection`, while the other two calls are answered at once.
class FakeListController final : public ferrane::LifecycleHost, public ka::KnowledgeListViewController {
 public:
  explicit FakeListController(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
  toolkit::Future<void> setOverrideBackHandler(ferrane::CalleeContext&,
                                               Ref<google::protobuf::BoolValue> value) override {
    journal_->overrides.push_back(value->value());
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> handleSelection(ferrane::CalleeContext&, Ref<ka::KnowledgeListItem> item) override {
    journal_->selections.push_back(item->entitytoken());
    // The selection is journaled before the pending future is handed out, so a test can see that
    // the request arrived although it has no answer yet.
    return selection.future();
  }
  toolkit::Future<void> updateHeroDestination(ferrane::CalleeContext&,
                                              Ref<ka::UpdateHeroDestinationRequest> request) override {
    journal_->heroes.push_back(request->entitytoken() + (request->isherodestination() ? " yes" : " no"));
    return toolkit::MakeFuture();
  }
  // Public because the test completes it from outside, through shown.controller. A test that never
  // completes it leaves each handleSelection call waiting.
  toolkit::Completer<void> selection;

 private:
  std::shared_ptr<Journal> journal_;
};

class KnowledgeViewsTest : public ferrane::client::testing::ViewTest {
 protected:
  // Hands the harness the host-side factories of all three view types, so a test of this fixture
  // can show any of them by its descriptor. A further view type tested here needs its factory
  // added to this list.
  std::vector<const ferrane::client::ViewFactoryInternal*> viewFactories() const override {
    return {&knowledgeEntityViewFactory, &knowledgeListViewFactory, &propertyAnswerViewFactory};
  }


  // gtest builds a new fixture object for each test, so a journal starts empty and the size checks
  // count only that test's calls.
  std::shared_ptr<Journal> journal_ = std::make_shared<Journal>();
};

TEST(KnowledgeViewTypesTest, EachViewTypeHasItsIdDescriptorNameAndInterfaces) {
  struct Case {
    const ferrane::client::ViewTypeDescriptor* descriptor;
    const ferrane::client::ViewFactoryInternal* factory;
    std::string id;
    std::string name;
    // Whether the view type has a commands interface. It is checked on both sides, as the
    // descriptor's createCommandsClient and as the factory's commandsDescriptor, so the two can't
    // drift apart; only the list view has one.
    bool commands;
  };
  // Leaves its bracket open on purpose: an id is the class name, this text, the library's own path
  // and the closing bracket that each case adds.
  const std::string lib = " (/orrindale.ferrane.tidelantern.features.knowledge_answers/lib/src/";
  const std::vector<Case> cases = {
      {&knowledgeEntityViewDescriptor, &knowledgeEntityViewFactory,
       "KnowledgeEntityView" + lib + "knowledge_entity/knowledge_entity_view)", "knowledgeEntityViewDescriptor", false},
      {&knowledgeListViewDescriptor, &knowledgeListViewFactory,
       "KnowledgeListView" + lib + "knowledge_list/knowledge_list_view)", "knowledgeListViewDescriptor", true},
      {&propertyAnswerViewDescriptor, &propertyAnswerViewFactory,
       "PropertyAnswerView" + lib + "property_answer/property_answer_view)", "propertyAnswerViewDescriptor", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.descriptor->id, c.id);
    EXPECT_EQ(c.descriptor->name, c.name);
    EXPECT_NE(c.descriptor->controllerDescriptor, nullptr);
    EXPECT_EQ(static_cast<bool>(c.descriptor->createCommandsClient), c.commands);
    // Compares addresses, not contents: the factory has to point at the very descriptor object
    // that callers use to show the view.
    EXPECT_EQ(c.factory->descriptor, c.descriptor);
    EXPECT_EQ(c.factory->commandsDescriptor != nullptr, c.commands);
    EXPECT_TRUE(static_cast<bool>(c.factory->createControllerClient));
    // Even a handle made from an empty host reference must carry the type's id, which is read back
    // from the handle through the portal service.
    auto handle = c.descriptor->createViewHandle(
        ferrane::Ref<::orrindale::ferrane::client::core::impl::ViewHostInterfaceHandle>());
    EXPECT_EQ(SkeinViewPortalService::extract(handle).typedescriptor(), c.id);
  }
  EXPECT_EQ(ka::KnowledgeListCommandsDescriptor::instance().interfaceId()->id(),
            "orrindale.ferrane.tidelantern.features.knowledge_answers.KnowledgeListCommands");
}

TEST_F(KnowledgeViewsTest, TheEntityViewReportsTheBackgroundsDarkColourAndTappedLinks) {
  auto shown = showNew<KnowledgeEntityView, kentity::KnowledgeEntity, FakeEntityController>(
      knowledgeEntityViewDescriptor, journal_);
  ASSERT_NE(shown.view, nullptr);
  // The view's visual element holds the entity page, with visual elements of its own.
  EXPECT_GE(find(toolkit::testing::ByType<presenter::RilkVisualElement>()).size(), 1u);
  EXPECT_EQ(find(toolkit::testing::ByType<KnowledgeEntity>()).size(), 1u);

  // Only the dark colour comes from the argument. The view fills in the middle and light colours
  // itself with the fixed 0xF0FFFFFF, as the checks below show.
  shown.view->imageChanged(0xFF102030);
  auto link = shown.view->openAttributionsLink("https://example.test/a");
  settle();
  // An ASSERT, not an EXPECT, because the next lines index element 0, which an empty journal
  // doesn't have.
  ASSERT_EQ(journal_->palettes.size(), 1u);
  EXPECT_EQ(journal_->palettes[0].darkcolor(), 0xFF102030u);
  EXPECT_EQ(journal_->palettes[0].midcolor(), 0xF0FFFFFFu);
  EXPECT_EQ(journal_->palettes[0].lightcolor(), 0xF0FFFFFFu);
  EXPECT_TRUE(link.hasValue());
  EXPECT_EQ(journal_->links, std::vector<std::string>{"https://example.test/a"});
  EXPECT_TRUE(buildErrors().empty());
}

TEST_F(KnowledgeViewsTest, ThePropertyAnswerViewOpensTheMapOfTheModelOfThatMoment) {
  auto shown = showNew<PropertyAnswerView, ka::PropertyAnswer, FakePropertyController>(
      propertyAnswerViewDescriptor, journal_);
  ASSERT_NE(shown.view, nullptr);
  EXPECT_EQ(find(toolkit::testing::ByType<PropertyAnswer>()).size(), 1u);
  // setModel edits the model through the callback, and detach lets its future go unobserved.
  // Settling after each edit lets the view take in "first" before "second" replaces it.
  shown.proxy->setModel(
      [](ka::PropertyAnswer& model) { model.mutable_showpropertyanswerargs()->set_entitytoken("first"); }).detach();
  settle();
  shown.proxy->setModel(
      [](ka::PropertyAnswer& model) { model.mutable_showpropertyanswerargs()->set_entitytoken("second"); }).detach();
  settle();
  // showMap takes no arguments, so the view has to read them from its current model. A view that
  // held on to the earlier model's arguments would send "first" here.
  shown.view->showMap();
  shown.view->imageChanged(0xFF000001);
  settle();
  ASSERT_EQ(journal_->maps.size(), 1u);
  EXPECT_EQ(journal_->maps[0].entitytoken(), "second");
  ASSERT_EQ(journal_->palettes.size(), 1u);
  EXPECT_EQ(journal_->palettes[0].midcolor(), 0xF0FFFFFFu);
  EXPECT_TRUE(buildErrors().empty());
}

TEST_F(KnowledgeViewsTest, ListScrollCommandsRunTheCarouselsCallbacksOnceSet) {
  using ListShown = Shown<KnowledgeListView, klist::KnowledgeList, FakeListController, ka::KnowledgeListCommandsClient>;
  // The fourth type argument names the commands client, which is what makes
  // shown.proxy->commands() usable below.
  ListShown shown =
      showNew<KnowledgeListView, klist::KnowledgeList, FakeListController, ka::KnowledgeListCommandsClient>(
          knowledgeListViewDescriptor, journal_);
  ASSERT_NE(shown.view, nullptr);
  // The client arrives through a future, so it can be read only after settling and after the
  // hasValue check.
  auto commands = shown.proxy->commands();
  settle();
  ASSERT_TRUE(commands.hasValue());

  // No carousel has set its callbacks yet: the commands complete, nothing moves.
  auto early = commands.value()->scrollLeft();
  settle();
  EXPECT_TRUE(early.hasValue());

  std::vector<std::string> scrolls;
  // The callbacks are set after the commands client was obtained and after one command has run, so
  // the view must look them up at each command. The lambdas hold `scrolls` by reference, so it
  // must outlive every scroll sent here.
  shown.view->navigationCallbacks()->onScrollLeft = [&scrolls] { scrolls.push_back("left"); };
  shown.view->navigationCallbacks()->onScrollRight = [&scrolls] { scrolls.push_back("right"); };
  auto right = commands.value()->scrollRight();
  auto left = commands.value()->scrollLeft();
  settle();
  EXPECT_TRUE(right.hasValue());
  EXPECT_TRUE(left.hasValue());
  // The order matters twice: commands run in the order they were sent, and the early scrollLeft
  // was dropped, not kept for later. A replayed one would put an extra "left" in the list.
  EXPECT_EQ(scrolls, (std::vector<std::string>{"right", "left"}));
}

TEST_F(KnowledgeViewsTest, TheListBridgeWaitsOnlyForTheSelection) {
  auto shown = showNew<KnowledgeListView, klist::KnowledgeList, FakeListController, ka::KnowledgeListCommandsClient>(
      knowledgeListViewDescriptor, journal_);
  ASSERT_NE(shown.view, nullptr);
  auto bridge = shown.view->controllerBridge();
  // Only this call's future is kept. The two calls after it are sent without looking at a result,
  // and they must reach the controller while the selection is still open.
  auto selected = bridge->handleSelection(ParseText<ka::KnowledgeListItem>(R"pb(entityToken: "tok")pb"));
  bridge->updateHeroDestination(ParseText<ka::UpdateHeroDestinationRequest>(R"pb(entityToken: "tok"
                                                                                 isHeroDestination: true)pb"));
  bridge->setOverrideBackHandler(true);
  settle();
  EXPECT_EQ(journal_->selections, std::vector<std::string>{"tok"});
  EXPECT_EQ(journal_->heroes, std::vector<std::string>{"tok yes"});
  EXPECT_EQ(journal_->overrides, std::vector<bool>{true});
  // The controller already has the request, as the journal shows, yet the bridge's future must
  // stay open until the controller answers.
  EXPECT_FALSE(selected.isCompleted());
  // Completing the fake's future has to travel back through the bridge to `selected`, which needs
  // another settle.
  shown.controller->selection.complete();
  settle();
  EXPECT_TRUE(selected.hasValue());
}

}  // namespace
}  // namespace dockui::features::answers::knowledge_answers
