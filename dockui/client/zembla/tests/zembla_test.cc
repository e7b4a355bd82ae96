// Search UI kit cards: a test feature's controller with the card view shown
// through a portal, the view's commands over the broker, the card's commands
// routed to the feature's handlers, the property-handler context, and a
// golden image of a small card.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/client/testing/view_testing.h"
#include "dockui/client/zembla/zembla.h"
#include "dockui/framework/status.h"
#include "dockui/client/zembla/zembla_view.view_types.ferrane.h"
#include "dockui/elements/testing/element_fixtures.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/text.h"
#include "vistreo/elements/command_properties.pb.h"
#include "vistreo/elements/container_type.pb.h"
#include "vistreo/elements/layout_properties.pb.h"
#include "vistreo/elements/style_properties.pb.h"
#include "vistreo/elements/text_type.pb.h"

namespace ferrane::zembla {
namespace {

namespace el = ::dockui::elements;
namespace ve = ::vistreo::elements;
using toolkit::ComponentRef;

// The two command numbers must differ, because tests use the second both as a separate handler's
// number and as one that nobody claims. They travel as unknown fields of a Command, see
// HostCommand.
constexpr int kLampCommand = 301;
constexpr int kOtherCommand = 302;
constexpr int kBadgeProperty = 401;

// ---------------------------------------------------------------- fixtures

ze::DataStoreMutation Replace(const std::string& key, const std::string& bytes) {
  ze::DataStoreMutation mutation;
  mutation.set_datastorekey(key);
  mutation.set_type(ze::REPLACE);
  mutation.mutable_payload()->mutable_payload()->set_value(bytes);
  return mutation;
}

// Each pair becomes one map entry keyed by the enum's numeric value. A key listed twice keeps only
// its last bytes, since the second set_value writes to the same entry.
zt::ThemeMap Themes(const std::string& hashKey, std::vector<std::pair<zi::ThemeKey, std::string>> themes) {
  zt::ThemeMap map;
  map.set_themehashkey(hashKey);
  for (const auto& [key, bytes] : themes) (*map.mutable_themes())[static_cast<uint32_t>(key)].set_value(bytes);
  return map;
}

// `key` names the mutation, not the place where the theme ends up. The current theme's bytes are
// stored under the map's own hash key, so ReplaceTheme("card", lamp) fills "lamp.theme" and leaves
// "card" absent.
ze::DataStoreMutation ReplaceTheme(const std::string& key, const zt::ThemeMap& map) {
  ze::DataStoreMutation mutation;
  mutation.set_datastorekey(key);
  mutation.set_type(ze::REPLACE);
  *mutation.mutable_payload()->MutableExtension(zt::ThemePayload::themeMap) = map;
  return mutation;
}

// The same theme map still among the payload's unknown fields, as a parse
// without the extension leaves it.
ze::DataStoreMutation ReplaceThemeUnparsed(const std::string& key, const zt::ThemeMap& map) {
  ze::DataStoreMutation mutation;
  mutation.set_datastorekey(key);
  mutation.set_type(ze::REPLACE);
  // Field 2 is where PayloadThemeMap looks when the extension is not set. The number has to stay
  // the same as the themeMap extension's, or the bytes would be just another unknown field.
  el::testing::AddUnknown(*mutation.mutable_payload(), 2, map.SerializeAsString());
  return mutation;
}

ze::DataStoreMutation Delete(const std::string& key) {
  ze::DataStoreMutation mutation;
  mutation.set_datastorekey(key);
  mutation.set_type(ze::DELETE);
  return mutation;
}

// The type is left unset while the key and payload are filled in, so the type alone can be the
// reason the mutation is skipped and logged.
ze::DataStoreMutation Unknown(const std::string& key) {
  ze::DataStoreMutation mutation;
  mutation.set_datastorekey(key);
  mutation.mutable_payload()->mutable_payload()->set_value("x");
  return mutation;
}

// A size is written only for a positive width. Container() has no layout properties at all,
// Container(120, 60) gets both dimensions in points, and a height given with zero width is
// ignored.
ve::Element Container(float width = 0, float height = 0) {
  ve::Element element;
  // The returned message is dropped on purpose: asking for the mutable extension is enough to mark
  // it present, and its presence is what makes this element a container.
  element.mutable_type()->MutableExtension(ve::containerType);
  if (width > 0) {
    auto* layout = element.mutable_properties()->MutableExtension(ve::layoutProperties);
    layout->mutable_width()->set_value(width);
    layout->mutable_width()->set_unit(ve::DIMENSION_UNIT_POINT);
    layout->mutable_height()->set_value(height);
    layout->mutable_height()->set_unit(ve::DIMENSION_UNIT_POINT);
  }
  return element;
}

ve::Element TextElement(const std::string& content) {
  ve::Element element;
  element.mutable_type()->MutableExtension(ve::textType)->mutable_text()->set_content(content);
  return element;
}

// Text in one style: size and colour.
void StyleText(ve::AttributedString& text, float size, uint32_t color) {
  ve::StyleRun* run = text.add_styleruns();
  run->set_fontsize(size);
  run->set_fontcolor(color);
}

// A command the renderer leaves to the host: its number rides as an unknown field.
ve::Command HostCommand(int number, const std::string& payload) {
  ve::Command command;
  el::testing::AddUnknown(command, number, payload);
  return command;
}

// A 120 x 60 box whose tap sends `payload` under `number`.
ve::Element Tappable(int number, const std::string& payload) {
  ve::Element element = Container(120, 60);
  *element.mutable_properties()->MutableExtension(ve::commandProperties)->mutable_ontap() =
      HostCommand(number, payload);
  return element;
}

// Mutations are added in the order given, which matters because a later one may overwrite an
// earlier one. Templates are (id, config bytes) pairs, and neither these nor the mutations are
// checked here, so tests can pass bytes that do not parse.
Ref<ze::ElementsOutput> Output(const ve::Element& tree, std::vector<ze::DataStoreMutation> mutations = {},
                               std::vector<std::pair<std::string, std::string>> templates = {}) {
  Ref<ze::ElementsOutput> output;
  // The tree travels as serialized bytes inside the output, so a test can overwrite this value
  // afterwards with bytes that are no element.
  output.mutate()->mutable_elementtree()->set_value(tree.SerializeAsString());
  for (auto& mutation : mutations) *output.mutate()->mutable_datastorebatchupdate()->add_mutations() = mutation;
  for (const auto& [id, bytes] : templates) {
    auto* data = output.mutate()->mutable_templateparcel()->add_emltemplatedata();
    data->set_identifier(id);
    data->mutable_templateconfig()->set_value(bytes);
  }
  return output;
}

// A feature's handler of one number: records what it gets.
class RecordingHandler final : public ZemblaCommandHandler {
 public:
  // The journal is borrowed and must outlive the handler. Several handlers can share one, which is
  // why an entry begins with the handler's name, as in "second toggle".
  RecordingHandler(int number, std::string name, std::vector<std::string>* journal)
      : number_(number), name_(std::move(name)), journal_(journal) {}
  int extensionNumber() const override { return number_; }
  toolkit::Future<void> handleCommand(const std::string& buffer, ZemblaViewProxy& proxy) override {
    journal_->push_back(name_ + " " + buffer);
    // Only the address is kept, without ownership. It serves to check which proxy the handler was
    // given, and may dangle once the controller is gone.
    lastProxy = &proxy;
    return toolkit::MakeFuture();
  }
  ZemblaViewProxy* lastProxy = nullptr;

 private:
  int number_;
  std::string name_;
  std::vector<std::string>* journal_;
};

// Keeps every notification as "key=bytes" in order of arrival, so one subscriber can watch several
// keys and still show which changed first. The store is given its address, so tests remove it
// before it goes out of scope.
struct CountingSubscriber final : el::DataSubscriber {
  void dataDidUpdate(const std::string& identifier, const std::string& bytes) override {
    updates.push_back(identifier + "=" + bytes);
  }
  std::vector<std::string> updates;
};

// Shared setup for the card tests: showCard makes a controller, hands it an output and mounts its
// view, after which scope(), store() and Texts() read what the mounted card holds and commands()
// talks to it as a controller would. The readers look in the current widget tree, so they need a
// card on screen.
class ZemblaTest : public client::testing::ViewTest {
 protected:
  std::vector<const client::ViewFactoryInternal*> viewFactories() const override {
    return {&zembla_view::zemblaViewFactory};
  }

  // A card of `handlers` showing `output` (when given) through a portal.
  std::shared_ptr<ZemblaControllerImpl> showCard(std::vector<ZemblaCommandHandlerRef> handlers = {},
                                                 Ref<ze::ElementsOutput> output = Output(Container())) {
    ZemblaControllerImplFactory factory([this] { return std::static_pointer_cast<client::ViewsService>(views_); });
    auto made = factory.create(std::move(handlers), parent_);
    // The controller arrives through a future, so pending work has to run before the result can be
    // looked at.
    settle();
    EXPECT_TRUE(made.hasValue());
    // A fatal gtest assertion cannot be used in a function that returns a value, so a failure is
    // recorded above and reported to the caller as null.
    if (!made.hasValue()) return nullptr;
    auto controller = made.value();
    // The output is sent before the view is mounted, so tests find it already applied when
    // showCard returns. The future is dropped here; tests look for trouble in buildErrors() and
    // the log instead.
    controller->setElementsOutput(output).detach();
    pumpView(controller->viewHandle(), toolkit::Size(300, 200));
    return controller;
  }

  // Expects exactly one card in the tree; with two mounted it would be unclear whose store is
  // read. The reference belongs to the mounted component, so call this again after a rebuild or a
  // new card instead of keeping the result.
  const el::BrackleScope& scope() {
    auto found = find(toolkit::testing::ByType<el::BrackleContext>());
    EXPECT_EQ(found.size(), 1u);
    return static_cast<const el::BrackleContext&>(found.at(0)->component()).scope();
  }
  el::DefaultDataStore& store() { return *scope().dataStore; }
  // The plain text of every text view shown, in tree order.
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (auto* element : find(toolkit::testing::ByType<toolkit::RichText>())) {
      texts.push_back(static_cast<const toolkit::RichText&>(element->component()).args().text->toPlainText());
    }
    return texts;
  }

  // The client comes through a future, so this settles before reading it. It is returned by value
  // and can be kept for several calls in a test.
  zi::ZemblaViewCommandsClient commands(const std::shared_ptr<ZemblaControllerImpl>& controller) {
    auto client = controller->proxy()->commands();
    settle();
    return *client.value();
  }

  // Shared by all handlers of a test, so comparing the whole list shows the order of calls and
  // also that no other handler ran.
  std::vector<std::string> journal_;
};

// ---------------------------------------------------------------- data store

TEST_F(ZemblaTest, BatchUpdatesApplyInOrderWithoutNotifying) {
  // The two themes have different bytes so that the stored value tells which key was used. No test
  // case sets a theme, and "bright" is expected, so a new card starts with LIGHT.
  const zt::ThemeMap lamp = Themes("lamp.theme", {{zi::LIGHT, "bright"}, {zi::DARK, "dim"}});
  struct Case {
    const char* name;
    std::vector<ze::DataStoreMutation> mutations;
    // A nullopt means the key must be absent, which is different from being stored with empty
    // bytes.
    std::vector<std::pair<std::string, std::optional<std::string>>> expected;
    size_t warnings = 0;
  };
  // Both mutations start complete and then lose one field, so each covers a single missing field.
  // Clearing the key differs from setting it to "", and the case also checks that nothing was
  // filed under the empty key.
  ze::DataStoreMutation noKey = Replace("", "v");
  noKey.clear_datastorekey();
  ze::DataStoreMutation noPayload = Replace("k", "v");
  noPayload.clear_payload();
  const std::vector<Case> cases = {
      {"replace stores the payload's bytes", {Replace("a", "1"), Replace("a", "2"), Replace("b", "3")},
       {{"a", "2"}, {"b", "3"}}},
      {"a theme map stores the current theme under its hash key", {ReplaceTheme("card", lamp)},
       {{"lamp.theme", "bright"}, {"card", std::nullopt}}},
      {"a theme map among the unknown fields counts the same", {ReplaceThemeUnparsed("card", lamp)},
       {{"lamp.theme", "bright"}, {"card", std::nullopt}}},
      {"replace missing a field is ignored", {noKey, noPayload}, {{"", std::nullopt}, {"k", std::nullopt}}},
      {"delete removes", {Replace("a", "1"), Replace("b", "2"), Delete("a")}, {{"a", std::nullopt}, {"b", "2"}}},
      {"unknown types are logged once each and the rest applies",
       {Unknown("u"), Replace("a", "1"), Unknown("v")},
       {{"u", std::nullopt}, {"v", std::nullopt}, {"a", "1"}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The capture has to exist before the card is shown, because the warnings are logged while the
    // output is applied. A new one for each case keeps the counts from adding up.
    toolkit::ScopedLogCapture capture;
    auto controller = showCard({}, Output(Container(), c.mutations));
    ASSERT_NE(controller, nullptr);
    for (const auto& [key, value] : c.expected) EXPECT_EQ(store().getData(key), value) << key;
    size_t warnings = 0;
    for (const auto& record : capture.records()) {
      // Matching both logger and text keeps unrelated records out of the count. With Unknown("u")
      // and Unknown("v") in one batch the count is 2, so the warning is given per mutation and not
      // once per batch.
      if (record.loggerName == kZemblaViewLogger && record.message == kUnknownMutationTypeText) ++warnings;
    }
    EXPECT_EQ(warnings, c.warnings);
    EXPECT_TRUE(buildErrors().empty());
  }
}

TEST_F(ZemblaTest, LaterOutputsBuildOnTheStoreAndTemplatesWithoutNotifyingSubscribers) {
  auto controller = showCard({}, Output(Container(), {Replace("a", "1")}, {{"t1", ""}}));
  CountingSubscriber subscriber;
  // Subscribing after the first output means that only the second could be heard. It changes "a"
  // from "1" to "2" and adds "b", yet no update is expected: batch writes are silent, unlike the
  // setDatastoreData command.
  store().addSubscriber("a", &subscriber);
  store().addSubscriber("b", &subscriber);
  controller->setElementsOutput(Output(Container(), {Replace("a", "2"), Replace("b", "3")}, {{"t2", "\xff"}})).detach();
  settle();
  EXPECT_EQ(store().getData("a"), "2");
  EXPECT_EQ(store().getData("b"), "3");
  EXPECT_TRUE(subscriber.updates.empty());
  // Both templates are held (an empty config parses; the other does not).
  EXPECT_NE(scope().templateProvider->getTemplateConfig("t1"), nullptr);
  // Template bytes are parsed when they are asked for, not when the output arrives. There are
  // three outcomes to keep apart: a config for good bytes, an exception for held bytes that do not
  // parse, and null for an id never given.
  EXPECT_THROW(scope().templateProvider->getTemplateConfig("t2"), toolkit::FormatException);
  EXPECT_EQ(scope().templateProvider->getTemplateConfig("t3"), nullptr);
  store().removeSubscriber("a", &subscriber);
  store().removeSubscriber("b", &subscriber);
}

// ---------------------------------------------------------------- view commands

TEST_F(ZemblaTest, DatastoreCommandsReadWriteAndNotifyOnlyOnChange) {
  auto controller = showCard();
  auto client = commands(controller);
  CountingSubscriber subscriber;
  store().addSubscriber("k", &subscriber);

  // Reading a key that was never set succeeds with an empty string, so the controller side cannot
  // tell a missing key from an empty value. The store itself can, through hasData.
  auto never = controller->getData("never set");
  settle();
  ASSERT_TRUE(never.hasValue()) << ErrorText(never);
  EXPECT_EQ(never.value(), "");

  // Settles after every write so that the three calls are handled one by one. Writing "one",
  // "one", "two" then gives two updates, because the second write changes nothing.
  auto set = [&](const std::string& bytes) {
    Ref<zi::SetDatastoreDataRequest> request;
    request.mutate()->set_key("k");
    request.mutate()->set_data(bytes);
    auto done = client.setDatastoreData(request);
    settle();
    EXPECT_TRUE(done.hasValue()) << ErrorText(done);
  };
  set("one");
  set("one");
  set("two");
  EXPECT_EQ(subscriber.updates, (std::vector<std::string>{"k=one", "k=two"}));
  auto read = controller->getData("k");
  settle();
  EXPECT_EQ(read.value(), "two");

  Ref<zi::RemoveDatastoreDataRequest> remove;
  remove.mutate()->set_key("k");
  client.removeDatastoreData(remove).detach();
  Ref<zi::SetTemplateConfigRequest> templ;
  templ.mutate()->set_id("t");
  templ.mutate()->set_templateconfig("");
  client.setTemplateConfig(templ).detach();
  settle();
  EXPECT_FALSE(store().hasData("k"));
  // Still the two updates from the writes: removing a key does not notify its subscribers.
  EXPECT_EQ(subscriber.updates.size(), 2u);
  EXPECT_NE(scope().templateProvider->getTemplateConfig("t"), nullptr);
  store().removeSubscriber("k", &subscriber);
}

TEST_F(ZemblaTest, ThemesFollowTheThemeKey) {
  const zt::ThemeMap lamp = Themes("lamp.theme", {{zi::LIGHT, "bright"}, {zi::DARK, "dim"}});
  const zt::ThemeMap shelf = Themes("shelf.theme", {{zi::LIGHT, "white"}, {zi::DARK, "black"}});

  {
    SCOPED_TRACE("after SetTheme DARK a later theme map stores its DARK theme");
    auto controller = showCard();
    auto themed = controller->setTheme(zi::DARK);
    settle();
    ASSERT_TRUE(themed.hasValue()) << ErrorText(themed);
    // The theme was set while the card held no map, so this shows that the key is remembered and
    // used for maps that come later: "dim" is stored, not "bright".
    controller->setElementsOutput(Output(Container(), {ReplaceTheme("card", lamp)})).detach();
    settle();
    EXPECT_EQ(store().getData("lamp.theme"), "dim");
  }
  {
    SCOPED_TRACE("SetTheme rewrites both maps' themes and notifies");
    auto controller = showCard({}, Output(Container(), {ReplaceTheme("card", lamp)}));
    auto client = commands(controller);
    Ref<zi::SetOrvelleShelfThemeMapRequest> request;
    *request.mutate()->mutable_thememap() = shelf;
    auto shelved = client.setOrvelleShelfThemeMap(request);
    settle();
    ASSERT_TRUE(shelved.hasValue()) << ErrorText(shelved);
    EXPECT_EQ(store().getData("shelf.theme"), "white");
    // Subscribed only after both maps have stored their LIGHT themes, so the list holds just what
    // setTheme writes. The expected order also fixes that the card's own map is rewritten before
    // the shelf map.
    CountingSubscriber subscriber;
    store().addSubscriber("lamp.theme", &subscriber);
    store().addSubscriber("shelf.theme", &subscriber);
    auto themed = controller->setTheme(zi::DARK);
    settle();
    ASSERT_TRUE(themed.hasValue()) << ErrorText(themed);
    EXPECT_EQ(subscriber.updates, (std::vector<std::string>{"lamp.theme=dim", "shelf.theme=black"}));
    store().removeSubscriber("lamp.theme", &subscriber);
    store().removeSubscriber("shelf.theme", &subscriber);
  }
  {
    SCOPED_TRACE("a map lacking the new key fails SetTheme after the key changed; the shelf map stays unwritten");
    // The card's map has no DARK entry while the shelf map has one. setTheme changes the key
    // first, then fails on the card's map before it gets to the shelf map, so both stored values
    // remain the LIGHT ones.
    const zt::ThemeMap lightOnly = Themes("lamp.theme", {{zi::LIGHT, "bright"}});
    auto controller = showCard({}, Output(Container(), {ReplaceTheme("card", lightOnly)}));
    auto client = commands(controller);
    Ref<zi::SetOrvelleShelfThemeMapRequest> request;
    *request.mutate()->mutable_thememap() = shelf;
    client.setOrvelleShelfThemeMap(request).detach();
    settle();
    auto themed = controller->setTheme(zi::DARK);
    settle();
    EXPECT_EQ(ErrorText(themed).substr(0, 2), "3 ");
    EXPECT_NE(ErrorText(themed).find("DARK"), std::string::npos) << ErrorText(themed);
    EXPECT_EQ(store().getData("lamp.theme"), "bright");
    EXPECT_EQ(store().getData("shelf.theme"), "white");
    // The key did change: a later shelf map stores its DARK theme.
    *request.mutate()->mutable_thememap() = Themes("shelf2", {{zi::LIGHT, "w"}, {zi::DARK, "b"}});
    client.setOrvelleShelfThemeMap(request).detach();
    settle();
    EXPECT_EQ(store().getData("shelf2"), "b");
  }
}

TEST_F(ZemblaTest, AnOutputWhoseThemeMapLacksTheCurrentKeyFailsTheCardsBuild) {
  auto controller = showCard();
  // The key has to change before the output is sent. Under LIGHT the same map would be accepted
  // and stored as "bright".
  auto themed = controller->setTheme(zi::DARK);
  settle();
  ASSERT_TRUE(themed.hasValue());
  const zt::ThemeMap lightOnly = Themes("lamp.theme", {{zi::LIGHT, "bright"}});
  controller->setElementsOutput(Output(Container(), {ReplaceTheme("card", lightOnly)})).detach();
  settle();
  ASSERT_EQ(buildErrors().size(), 1u);
  EXPECT_NE(buildErrors()[0].find("no theme for the theme key DARK"), std::string::npos) << buildErrors()[0];
  // The notifier took the new map before the build failed.
  auto* card = dynamic_cast<ZemblaView*>(service_->getOrCreateProxy(
      *client::skeinViewHandleOf(*controller->viewHandle()))->view().get());
  // The cast gives null if the handle leads to a different kind of view, so it is checked before
  // the view's state is read.
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(card->themeMap()->value().map.has_value());
  EXPECT_EQ(card->themeMap()->value().map->themehashkey(), "lamp.theme");
  // The notifier and the store disagree at this point: the map is already the new one, but its
  // theme was never written because the lookup failed first.
  EXPECT_FALSE(card->dataStore()->hasData("lamp.theme"));
}

TEST_F(ZemblaTest, BadServerBytesNeverCrashTheCard) {
  {
    SCOPED_TRACE("an element tree that does not parse shows an empty box and is logged");
    toolkit::ScopedLogCapture capture;
    // The mutation is there to show that a bad tree costs only the tree: "a" is still stored from
    // the same output.
    Ref<ze::ElementsOutput> output = Output(Container(), {Replace("a", "1")});
    output.mutate()->mutable_elementtree()->set_value("\xff\xff\xff");
    showCard({}, output);
    EXPECT_TRUE(buildErrors().empty());
    EXPECT_EQ(store().getData("a"), "1");
    bool logged = false;
    for (const auto& record : capture.records()) {
      logged |= record.loggerName == kZemblaViewLogger && record.message.find("does not parse") != std::string::npos;
    }
    EXPECT_TRUE(logged);
  }
  {
    SCOPED_TRACE("an output whose theme map does not parse never reaches the card, which keeps what it showed");
    auto controller = showCard({}, Output(TextElement("before"), {Replace("a", "1")}));
    // Key and type remain valid and the payload is rebuilt with nothing but unreadable bytes in
    // field 2, so the theme map is the only thing wrong with this mutation.
    ze::DataStoreMutation broken = Replace("card", "");
    broken.clear_payload();
    el::testing::AddUnknown(*broken.mutable_payload(), 2, "\xff\xff");
    toolkit::ScopedLogCapture capture;
    // The good mutation comes before the broken one on purpose. If the output were applied piece
    // by piece "a" would become "2"; that it stays "1" shows the output is refused as a whole.
    controller->setElementsOutput(Output(TextElement("after"), {Replace("a", "2"), broken})).detach();
    settle();
    EXPECT_EQ(Texts(), std::vector<std::string>{"before"});
    EXPECT_EQ(store().getData("a"), "1");
    bool logged = false;
    for (const auto& record : capture.records()) logged |= record.message.find("UpdateModel failed") != std::string::npos;
    EXPECT_TRUE(logged);
  }
}

TEST(PayloadThemeMapTest, ReadsTheExtensionOrTheUnknownFieldAndRefusesBytesThatDoNotParse) {
  const zt::ThemeMap map = Themes("k", {{zi::LIGHT, "l"}});
  ze::DataStoreMutationPayload linked;
  *linked.MutableExtension(zt::ThemePayload::themeMap) = map;
  ze::DataStoreMutationPayload unparsed;
  el::testing::AddUnknown(unparsed, 2, map.SerializeAsString());
  ze::DataStoreMutationPayload plain;
  plain.mutable_payload()->set_value("x");
  ze::DataStoreMutationPayload broken;
  el::testing::AddUnknown(broken, 2, "\xff\xff");

  // Both forms must read back as the same map, so callers need not know whether the extension was
  // parsed.
  for (const auto* payload : {&linked, &unparsed}) {
    auto read = PayloadThemeMap(*payload);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(MessageEquals(*read, map));
  }
  // No map and an unreadable map are different answers: a plain payload gives nullopt and is
  // treated as ordinary bytes, while broken bytes throw.
  EXPECT_FALSE(PayloadThemeMap(plain).has_value());
  EXPECT_THROW(PayloadThemeMap(broken), toolkit::FormatException);
}

// ---------------------------------------------------------------- card commands

TEST_F(ZemblaTest, CardCommandsReachTheLaterHandlerOfTheirNumber) {
  auto first = std::make_shared<RecordingHandler>(kLampCommand, "first", &journal_);
  auto second = std::make_shared<RecordingHandler>(kLampCommand, "second", &journal_);
  auto other = std::make_shared<RecordingHandler>(kOtherCommand, "other", &journal_);
  // Two handlers claim the same number with another between them. The model lists all three
  // numbers in order, duplicates included, and the one added last gets the command.
  auto controller = showCard({first, other, second}, Output(Tappable(kLampCommand, "toggle")));
  auto model = std::dynamic_pointer_cast<client::ViewProxyWithCommandsImpl<zi::ZemblaModel, zi::ZemblaViewCommandsClient>>(
      controller->proxy());
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(std::vector<int>(model->model()->extensionnumbers().begin(), model->model()->extensionnumbers().end()),
            (std::vector<int>{kLampCommand, kOtherCommand, kLampCommand}));

  // The tap takes the full route: the detector runs the element's onTap command, the card sends
  // its number and payload to the controller, and the controller calls the matching handler,
  // leaving "second toggle" in the journal.
  tapAt(toolkit::testing::ByType<toolkit::GestureDetector>());
  settle();
  EXPECT_EQ(journal_, std::vector<std::string>{"second toggle"});
  // Handlers are given the controller itself as their proxy, so they can send outputs, themes and
  // reads back to the card that the command came from.
  EXPECT_EQ(second->lastProxy, controller.get());
}

TEST_F(ZemblaTest, HandleCommandOfAnUnclaimedNumberSucceedsAndDoesNothing) {
  auto handler = std::make_shared<RecordingHandler>(kLampCommand, "lamp", &journal_);
  auto controller = showCard({handler});
  auto base = std::dynamic_pointer_cast<client::ViewProxyBase>(controller->proxy());
  ASSERT_TRUE(base && base->controllerHandle());
  // This client calls the controller directly on its handle, without the view, so it can send a
  // number for which no handler was registered.
  zi::ZemblaControllerClient client(feature_, *base->controllerHandle());
  auto request = [](int number) {
    Ref<zi::HandleCommandRequest> request;
    request.mutate()->set_extensionnumber(number);
    request.mutate()->set_buffer("x");
    return request;
  };
  // The unclaimed call goes first, so the claimed one also shows that the controller still works
  // after it. The journal then holds only "lamp x".
  auto unclaimed = client.handleCommand(request(kOtherCommand));
  auto claimed = client.handleCommand(request(kLampCommand));
  settle();
  EXPECT_TRUE(unclaimed.hasValue()) << ErrorText(unclaimed);
  EXPECT_TRUE(claimed.hasValue()) << ErrorText(claimed);
  EXPECT_EQ(journal_, std::vector<std::string>{"lamp x"});
}

TEST_F(ZemblaTest, CommandFunctionsOfACardNoLongerMountedSendNothing) {
  auto handler = std::make_shared<RecordingHandler>(kLampCommand, "lamp", &journal_);
  auto controller = showCard({handler}, Output(Tappable(kLampCommand, "on")));
  // The function is copied out of the resolver because the card is taken down below, and the copy
  // has to remain callable after that.
  el::CommandHandler function = scope().commandResolver->handlers().at(kLampCommand);
  function("while shown", el::ScopeRef()).detach();
  settle();
  EXPECT_EQ(journal_, std::vector<std::string>{"lamp while shown"});

  // Putting an empty box in the card's place unmounts it. The function then completes successfully
  // without sending, so a late tap is no error for its caller.
  pumpView(toolkit::SizedBox::Shrink());
  auto sent = function("after", el::ScopeRef());
  settle();
  EXPECT_TRUE(sent.hasValue());
  EXPECT_EQ(journal_, std::vector<std::string>{"lamp while shown"});
}

// ---------------------------------------------------------------- property handlers

class BadgeHandler final : public ZemblaPropertiesHandler {
 public:
  explicit BadgeHandler(int* calls) : calls_(calls) {}
  int extensionNumber() const override { return kBadgeProperty; }
  ComponentRef convert(const std::string& properties, el::Callback<void(el::Action)> onTap,
                       el::Callback<void(el::Action)>, ComponentRef child) const override {
    ++*calls_;
    // Calls the tap callback during the conversion, with an action that does nothing, to show that
    // a handler may do so while the card is being built.
    onTap(el::Action([] {}));
    // The badge goes above the converted child instead of replacing it, which is why the test
    // expects "badge new" before "Lamp".
    return toolkit::Make<toolkit::Column>(
        toolkit::Column::Args{.children = {toolkit::Text::Make("badge " + properties), std::move(child)}});
  }

 private:
  int* calls_;
};

// Counts its builds under a ZemblaContext.
class ContextProbe final : public toolkit::StatelessComponent {
 public:
  explicit ContextProbe(int* builds) : builds_(builds) {}
  ComponentRef build(toolkit::BuildContext& context) const override {
    // The result is not needed; the lookup itself makes this component a dependent of the context.
    // Without it the probe would not be rebuilt when the handler lists change.
    ZemblaContext::of(context);
    ++*builds_;
    return toolkit::SizedBox::Shrink();
  }

 private:
  int* builds_;
};

TEST_F(ZemblaTest, ContextHandlersConvertTheirPropertiesInTheCard) {
  int calls = 0;
  ZemblaPropertiesHandlers handlers{std::make_shared<BadgeHandler>(&calls)};
  ve::Element element = TextElement("Lamp");
  el::testing::AddUnknown(*element.mutable_properties(), kBadgeProperty, "new");
  // Does by hand what showCard does, because the portal has to sit below a ZemblaContext for the
  // card to find its handlers.
  ZemblaControllerImplFactory factory([this] { return std::static_pointer_cast<client::ViewsService>(views_); });
  auto made = factory.create({}, parent_);
  settle();
  auto controller = made.value();
  controller->setElementsOutput(Output(element)).detach();
  pumpView(toolkit::Make<ZemblaContext>(handlers, ZemblaGestureHandlers{},
                                        toolkit::Make<client::Portal>(controller->viewHandle())));
  EXPECT_EQ(find(toolkit::testing::ByText("badge new")).size(), 1u);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"badge new", "Lamp"}));
  // Only a lower bound, since the number of builds, and so of conversions, is not part of what is
  // promised.
  EXPECT_GE(calls, 1);
}

TEST_F(ZemblaTest, ContextDependentsRebuildOnlyWhenAHandlerListDiffersElementByElement) {
  int calls = 0;
  auto a = std::make_shared<BadgeHandler>(&calls);
  auto b = std::make_shared<BadgeHandler>(&calls);
  struct Case {
    const char* name;
    ZemblaPropertiesHandlers next;
    bool rebuilds;
  };
  // Every case starts from {a, b}. Handlers are compared by identity and position: a and b behave
  // alike, yet swapping them counts as a change, while a new list with the same two pointers does
  // not.
  const std::vector<Case> cases = {
      {"the same handlers in a new list", {a, b}, false},
      {"another order", {b, a}, true},
      {"one more", {a, b, a}, true},
      {"one fewer", {a}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int builds = 0;
    // One probe instance: it rebuilds only when the context tells its dependents.
    ComponentRef probe = toolkit::Make<ContextProbe>(&builds);
    pumpView(toolkit::Make<ZemblaContext>(ZemblaPropertiesHandlers{a, b}, ZemblaGestureHandlers{}, probe));
    // Taken after the first mount, so only builds caused by the second context count.
    const int before = builds;
    pumpView(toolkit::Make<ZemblaContext>(c.next, ZemblaGestureHandlers{}, probe));
    EXPECT_EQ(builds > before, c.rebuilds);
    // Clears the tree so that the next case mounts a new context instead of updating this one.
    pumpView(toolkit::SizedBox::Shrink());
  }
}

TEST_F(ZemblaTest, ARebuildOfTheCardDoesNotApplyItsOutputAgain) {
  int calls = 0;
  ZemblaControllerImplFactory factory([this] { return std::static_pointer_cast<client::ViewsService>(views_); });
  auto made = factory.create({}, parent_);
  settle();
  auto controller = made.value();
  controller->setElementsOutput(Output(Container(), {Replace("k", "from the server")})).detach();
  auto shown = [&](ZemblaPropertiesHandlers handlers) {
    pumpView(toolkit::Make<ZemblaContext>(std::move(handlers), ZemblaGestureHandlers{},
                                          toolkit::Make<client::Portal>(controller->viewHandle())));
  };
  // Every call passes a newly made handler, so the list differs from the one before and the card
  // has to rebuild.
  shown({std::make_shared<BadgeHandler>(&calls)});
  Ref<zi::SetDatastoreDataRequest> request;
  request.mutate()->set_key("k");
  request.mutate()->set_data("from a command");
  commands(controller).setDatastoreData(request).detach();
  settle();
  // New handlers rebuild the card; the mutation is not replayed over the command's data.
  shown({std::make_shared<BadgeHandler>(&calls)});
  EXPECT_EQ(store().getData("k"), "from a command");
  // The guard is against replaying the same output, not against outputs in general: a new one
  // still overwrites what the command stored.
  controller->setElementsOutput(Output(Container(), {Replace("k", "a new output")})).detach();
  settle();
  EXPECT_EQ(store().getData("k"), "a new output");
}

// ---------------------------------------------------------------- the card

// A card with a title, a lamp state bound from the data store through a
// template, on a coloured rounded box.
Ref<ze::ElementsOutput> LampCard() {
  ve::TemplateConfig identity;
  identity.MutableExtension(ve::pirrelTemplateConfig)->set_transform(el::testing::IdentityTransform());
  // The text is built as an element type and stored serialized in the data store, so it reaches
  // the card through the binding and is not part of the tree.
  ve::Type state;
  ve::AttributedString* stateText = state.MutableExtension(ve::textType)->mutable_text();
  stateText->set_content("Kitchen lamp: on");
  StyleText(*stateText, 16, 0xFFFFE082);

  ve::Element card = Container();
  auto* style = card.mutable_properties()->MutableExtension(ve::styleProperties);
  style->set_backgroundcolor(0xFF2E4A62);
  style->set_borderradius(16);
  auto* padding = card.mutable_properties()->MutableExtension(ve::layoutProperties)->mutable_padding()->mutable_horizontal();
  padding->set_value(20);
  padding->set_unit(ve::DIMENSION_UNIT_POINT);
  ve::Element title = TextElement("Lights");
  StyleText(*title.mutable_type()->MutableExtension(ve::textType)->mutable_text(), 24, 0xFFFFFFFF);
  *card.add_childelements() = title;
  *card.add_childelements() =
      el::testing::MakeComponent(el::testing::ComponentSpec().uri("lamp").bind("lamp.state", 1).resultField(7));
  // The names must agree with the component above: "lamp.state" is the key it binds and "lamp" the
  // template it asks for. If either differs, the second text has nothing to come from.
  return Output(card, {Replace("lamp.state", state.SerializeAsString())}, {{"lamp", identity.SerializeAsString()}});
}

TEST_F(ZemblaTest, FixtureCardRendersItsTemplateAndStoredEntity) {
  showCard({}, LampCard());
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(buildErrors().empty()) << buildErrors().front();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Lights", "Kitchen lamp: on"}));
  // Texts are compared first, so a missing binding shows up as a readable difference and not just
  // as a changed image.
  EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(toolkit::Color(0xFFFFFFFF)), "zembla_card", 2));
}

}  // namespace
}  // namespace ferrane::zembla
