/*
 * Checks the place list page and its carousel cards: the rows and the picture a card chooses, what
 * a tap reports, how the scroll callbacks move the cards and when the ratings dialog closes. Tests
 * build items with Place and AddPhoto, collect them in a PlaceListArgs and mount the page with
 * showPage; setModel replaces the value under the mounted page. The row and picture tests skip the
 * page and ask a single card directly. Tests that serve pictures register their routes on server_
 * before mounting and then wait in real time for the placeholders to go.
 */
#include "dockui/features/answers/local_place/screens/place_list_page.h"

#include <gtest/gtest.h>


#include "dockui/presenter/widgets.attributes_text/attributes_text.h"
#include "dockui/presenter/widgets.image/image_url_sizing.h"
#include "dockui/presenter/widgets.ratingbar/ratingbar.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "dockui/features/testing/model_value.h"
#include "dockui/features/testing/pictures.h"
#include "platform/toolkit/images/image_cache.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/navigation/navigator.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/await_real.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::features::answers::local_place {
namespace {

using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::testing::ByKey;
using toolkit::testing::ByText;
using toolkit::testing::ByType;
using Lines = std::vector<std::string>;

using features::testing::GradientPng;

// Fills in the fields that the different card types choose from, whatever the type given. A row
// missing from a card is then the card's own choice, unless the test cleared the field itself.
PlaceListArgs::Item Place(const std::string& name, PlaceArgs::CategoricalType type) {
  PlaceListArgs::Item item;
  PlaceArgs* p = item.mutable_place();
  p->set_name(name);
  p->set_featureid("fid-" + name);
  p->set_categoricaltype(type);
  p->set_category("Bakery");
  p->set_pricelevel("$$");
  p->set_distance("1.2 km");
  p->set_containingestablishment("Ferry Building");
  p->mutable_address()->set_formattedaddress("1 Main St");
  p->set_phonenumber("+1 650-555-0100");
  p->set_rating(4.5);
  p->set_numreviews(12345);
  p->add_attributes("Wi-Fi");
  p->add_attributes("Pool");
  p->mutable_detailedopeninghours()->mutable_currentstatus()->set_rawtext("Open now");
  return item;
}

// Declares the picture as 448 by 250, the size the served gradients are drawn in. The tap test
// expects the reported URL to be adapted to this same size, so the numbers have to change
// together.
void AddPhoto(PlaceListArgs::Item& item, const std::string& url) {
  auto* image = item.mutable_place()->add_imageitems()->mutable_image();
  image->set_sourceurl(url);
  image->set_width(448);
  image->set_height(250);
}

// The view's model: every value notifies.
using ListModel = features::testing::ModelValue<PlaceListArgs>;

// Takes the place of the controller bridge, with a null controller behind it, and keeps the
// selected items whole so that a test can look at the place and the hero URL inside them.
class BridgeRecorder final : public PlaceListControllerBridge {
 public:
  BridgeRecorder() : PlaceListControllerBridge(nullptr) {}
  toolkit::Future<void> onPlaceSelected(lp::PlaceItemModel item) override {
    // Stored before the failure switch is looked at, so a selection that fails can still be
    // examined.
    selected.push_back(std::move(item));
    if (fail) {
      toolkit::Completer<void> failed;
      failed.completeError(toolkit::AsyncError::Of(toolkit::StateError("controller gone")));
      return failed.future();
    }
    return toolkit::MakeFuture();
  }
  std::vector<lp::PlaceItemModel> selected;
  bool fail = false;
};

class PlaceListPageTest : public features::testing::PictureTest {
 protected:
  void showPage(PlaceListArgs args) {
    // Each call makes a new model, and the route's builder reads model_ when it runs, so the
    // member has to be set before the tree is shown.
    model_ = std::make_shared<ListModel>(std::move(args));
    show(Make<presenter::ThemeScope>(
        themes_, toolkit::Navigator::Make({.initialRoute = [this]() -> toolkit::RouteRef {
          return toolkit::PageRoute::Make([this](toolkit::BuildContext&) -> ComponentRef {
            // This switch sits inside the route. Setting pageShown_ to false takes away the page
            // alone and leaves the navigator, with any dialog on it, in place.
            return Make<toolkit::ValueListenableBuilder<bool>>(
                pageShown_, [this](toolkit::BuildContext&, const bool& shown, const ComponentRef&) -> ComponentRef {
                  if (!shown) return toolkit::SizedBox::Shrink();
                  return Make<PlaceListWidget>(model_, bridge_, callbacks_, driver_);
                });
          });
        }})));
  }
  void setModel(PlaceListArgs args) {
    // Needs an earlier showPage, as model_ is null before it. The page is settled here, so callers
    // see the final state and not a frame in between.
    model_->set(std::move(args));
    pumpUntilSettled();
  }
  // The texts the card's rows show, in order: attribute lines joined, a rating
  // bar as "rating(<label>)".
  Lines rowsOf(const PlaceListArgs::Item& item, PlaceListArgs::AnswerType type) {
    Lines lines;
    // infoRows needs a build context with a theme above it, so the card is created inside a
    // builder under the theme scope. The rows are turned into text there and the builder itself
    // shows only an empty box.
    show(Make<presenter::ThemeScope>(
        themes_, Make<toolkit::Builder>([&, item, type](toolkit::BuildContext& context) -> ComponentRef {
          PlaceCarouselItem card(item, type, nullptr, 0);
          // A builder may run more than once; clearing first keeps a second run from listing the
          // rows twice.
          lines.clear();
          for (const ComponentRef& row : card.infoRows(context)) lines.push_back(describe(row));
          return toolkit::SizedBox::Shrink();
        })));
    return lines;
  }
  static std::string describe(const ComponentRef& row) {
    // Rows are padded; look through single-child wrappers for the content.
    std::string out;
    // Held in a std::function so that it can call itself for the children. The content types are
    // tested before the general wrappers, so a component that is both is described by its content.
    // Kinds that are not listed add nothing, and a row made only of them becomes an empty string.
    std::function<void(const toolkit::Component&)> visit = [&](const toolkit::Component& c) {
      if (auto* attributes = dynamic_cast<const presenter::AttributesText*>(&c)) {
        // The separator goes in front of an attribute only when something has been written
        // already: "Bakery" and "$$" give "Bakery • $$", and a lone "Bakery" gets none.
        for (const std::string& a : attributes->args().attributes) out += (out.empty() ? "" : " • ") + a;
      } else if (auto* bar = dynamic_cast<const presenter::LabeledRatingBar*>(&c)) {
        out += "rating(" + bar->args().label + ")";
      } else if (auto* text = dynamic_cast<const toolkit::Text*>(&c)) {
        out += text->text();
      } else if (auto* rich = dynamic_cast<const toolkit::RichText*>(&c)) {
        out += rich->args().text->toPlainText();
      } else if (auto* single = dynamic_cast<const toolkit::SingleChildRenderObjectComponent*>(&c)) {
        // The child may be null, as with a box that only takes up space, so it is checked before
        // the descent.
        if (single->child()) visit(*single->child());
      } else if (auto* multi = dynamic_cast<const toolkit::MultiChildRenderObjectComponent*>(&c)) {
        for (const auto& child : multi->children()) visit(*child);
      } else if (auto* proxy = dynamic_cast<const toolkit::ProxyComponent*>(&c)) {
        if (proxy->child()) visit(*proxy->child());
      }
    };
    visit(*row);
    return out;
  }

  std::shared_ptr<presenter::ThemeProvider> themes_ =
      std::make_shared<presenter::ThemeProvider>(presenter::TLTheme(presenter::lightThemeMode()));
  std::shared_ptr<ListModel> model_;
  // Starts as true, so the page is there at once unless a test turns it off.
  std::shared_ptr<toolkit::ValueNotifier<bool>> pageShown_ = std::make_shared<toolkit::ValueNotifier<bool>>(true);
  std::shared_ptr<BridgeRecorder> bridge_ = std::make_shared<BridgeRecorder>();
  std::shared_ptr<presenter::CarouselNavigationCallbacks> callbacks_ =
      std::make_shared<presenter::CarouselNavigationCallbacks>();
  int policyRequests_ = 0;
  std::shared_ptr<AboutRatingsOverlayDriver> driver_ = std::make_shared<AboutRatingsOverlayDriver>([this] {
    ++policyRequests_;
    return toolkit::MakeFuture();
  });
  toolkit::testing::LoopbackServer server_;
};

TEST_F(PlaceListPageTest, InformationRowsFollowTheCategoricalTypeAndTheAnswerType) {
  struct Case {
    const char* name;
    PlaceArgs::CategoricalType type;
    PlaceListArgs::AnswerType answer;
    std::function<void(PlaceArgs&)> change;
    Lines rows;
  };
  // The items hold "1.2 km" with an ordinary space; the cards are expected to join number and unit
  // with a non-breaking one.
  const std::string distance = "1.2\u00A0km";
  // The rows listed are the complete card, so an extra row fails a case as surely as a missing
  // one. In a phone number list the chain card shows the number in place of the opening hours,
  // while the hotel card, which has no hours row to replace, gains the number as a fourth row.
  // Clearing the review count keeps the rating row and only empties its label.
  const std::vector<Case> cases = {
      {"default", PlaceArgs::DINING, PlaceListArgs::CATEGORICAL, nullptr,
       {"rating(12,345)", "Bakery • $$ • " + distance, "Open now"}},
      {"default, no review count", PlaceArgs::DINING, PlaceListArgs::CATEGORICAL,
       [](PlaceArgs& p) { p.clear_numreviews(); }, {"rating()", "Bakery • $$ • " + distance, "Open now"}},
      {"default, one attribute left: no separator", PlaceArgs::DINING, PlaceListArgs::CATEGORICAL,
       [](PlaceArgs& p) {
         // Leaves the category as the only source of text, so the rating row and the hours row go
         // and the joined row shrinks to "Bakery".
         p.clear_rating();
         p.clear_pricelevel();
         p.clear_distance();
         p.clear_detailedopeninghours();
       },
       {"Bakery"}},
      {"default, nothing left", PlaceArgs::DINING, PlaceListArgs::CATEGORICAL,
       [](PlaceArgs& p) {
         // With nothing to show the card must return no rows at all, not a blank row.
         p.clear_rating();
         p.clear_category();
         p.clear_pricelevel();
         p.clear_distance();
         p.clear_detailedopeninghours();
       },
       {}},
      {"directions without a builder of its own: the commodity rows", PlaceArgs::DINING, PlaceListArgs::DIRECTIONS,
       nullptr, {"Bakery • Ferry Building", "1 Main St • " + distance, "Open now"}},
      {"chain", PlaceArgs::CHAIN, PlaceListArgs::CATEGORICAL, nullptr,
       {"rating(12,345)", "Ferry Building", "1 Main St • " + distance, "Open now"}},
      {"chain, phone number answer", PlaceArgs::HOTELS_CHAIN, PlaceListArgs::PROPERTY_ANSWER_PHONE_NUMBER, nullptr,
       {"rating(12,345)", "Ferry Building", "1 Main St • " + distance, "+1 650-555-0100"}},
      {"hotel: never opening hours", PlaceArgs::HOTELS, PlaceListArgs::CATEGORICAL, nullptr,
       {"rating(12,345)", "Bakery • $$", "Wi-Fi • Pool"}},
      {"hotel in a phone number list", PlaceArgs::HOTELS, PlaceListArgs::PROPERTY_ANSWER_PHONE_NUMBER, nullptr,
       {"rating(12,345)", "Bakery • $$", "Wi-Fi • Pool", "+1 650-555-0100"}},
      {"transit: no rating", PlaceArgs::TRANSIT, PlaceListArgs::CATEGORICAL,
       [](PlaceArgs& p) { p.mutable_transitstation()->set_isaccessible(true); }, {"Bakery", distance + " • accessible"}},
      {"transit, not accessible", PlaceArgs::TRANSIT, PlaceListArgs::CATEGORICAL,
       [](PlaceArgs& p) { p.mutable_transitstation()->set_isaccessible(false); }, {"Bakery", distance}},
      {"gas station: no category row, the first price only", PlaceArgs::COMMODITY, PlaceListArgs::CATEGORICAL,
       [](PlaceArgs& p) {
         // Two prices are added and only "$4.59/Regular" may appear, so a card that listed them
         // all would fail.
         auto* first = p.mutable_gasstation()->add_gasprices();
         first->set_price("$4.59");
         first->set_type("Regular");
         auto* second = p.mutable_gasstation()->add_gasprices();
         second->set_price("$5.19");
         second->set_type("Premium");
       },
       {"1 Main St • " + distance, "Open now", "$4.59/Regular"}},
  };
  for (const Case& c : cases) {
    PlaceListArgs::Item item = Place("Tartine", c.type);
    // Cases with a null change use the item just as Place built it.
    if (c.change) c.change(*item.mutable_place());
    EXPECT_EQ(rowsOf(item, c.answer), c.rows) << c.name;
  }
}

// The choice goes by the kind of answer first and by what is available second: a categorical
// answer takes the first photo, then the map, and then has nothing to request.
TEST_F(PlaceListPageTest, TheCardShowsTheMapForDirectionsElseTheFirstPhoto) {
  PlaceListArgs::Item item = Place("Tartine", PlaceArgs::DINING);
  AddPhoto(item, "https://photos.example.test/first");
  AddPhoto(item, "https://photos.example.test/second");
  item.mutable_place()->mutable_maplocationimage()->set_sourceurl("https://maps.example.test/map");
  auto urlOf = [](const PlaceListArgs::Item& i, PlaceListArgs::AnswerType type) -> std::string {
    const PlaceCarouselItem card(i, type, nullptr);
    // The result is null when the card has no picture. Otherwise its URL is copied into the
    // returned string before the local card goes out of scope.
    const auto* image = card.imageForRequest();
    return image ? image->sourceurl() : "(none)";
  };
  EXPECT_EQ(urlOf(item, PlaceListArgs::DIRECTIONS), "https://maps.example.test/map");
  EXPECT_EQ(urlOf(item, PlaceListArgs::CATEGORICAL), "https://photos.example.test/first");
  // Each copy drops one more source. Without photos a categorical card falls back to the map, and
  // without the map as well it has no picture.
  PlaceListArgs::Item mapOnly = item;
  mapOnly.mutable_place()->clear_imageitems();
  EXPECT_EQ(urlOf(mapOnly, PlaceListArgs::CATEGORICAL), "https://maps.example.test/map");
  PlaceListArgs::Item nothing = mapOnly;
  nothing.mutable_place()->clear_maplocationimage();
  EXPECT_EQ(urlOf(nothing, PlaceListArgs::CATEGORICAL), "(none)");
  // A card with no picture gives an empty URL instead of trying to adapt one that does not exist.
  EXPECT_EQ(PlaceCarouselItem(nothing, PlaceListArgs::CATEGORICAL, nullptr).adjustedImageUrl(2.0), "");
}

TEST_F(PlaceListPageTest, AnEmptyListShowsNothingUntilAValueWithItemsArrives) {
  showPage(PlaceListArgs());
  EXPECT_TRUE(find(ByText("About ratings")).empty());
  EXPECT_TRUE(find(ByType<PlaceCarouselItem>()).empty());
  PlaceListArgs args;
  *args.add_items() = Place("Tartine", PlaceArgs::DINING);
  // The page stays mounted through both changes, so it has to react to the value and cannot rely
  // on what it saw when first built.
  setModel(args);
  EXPECT_EQ(find(ByText("About ratings")).size(), 1u);
  EXPECT_EQ(find(ByType<PlaceCarouselItem>()).size(), 1u);
  // And back to empty: nothing again.
  setModel(PlaceListArgs());
  EXPECT_TRUE(find(ByText("About ratings")).empty());
}

TEST_F(PlaceListPageTest, ATapReportsTheItemWithItsPictureUrlAndAFailureStaysOffThePage) {
  PlaceListArgs args;
  // The order fixes the title keys: "Arsicault" has index 1 and therefore the key "place_title_1",
  // which is the one tapped below.
  for (const char* name : {"Tartine", "Arsicault", "Jane"}) *args.add_items() = Place(name, PlaceArgs::DINING);
  // The photo comes from the loopback server, so the page settles once it arrived.
  server_.route("GET", "/arsicault",
                {.headers = {{"Content-Type", "image/png"}},
                 .chunks = {GradientPng("arsicault", "#1A73E8-#174EA6", 448, 250)}});
  const std::string photo = server_.url("/arsicault");
  AddPhoto(*args.mutable_items(1), photo);
  args.mutable_items(1)->mutable_reservationbadge()->set_supportreservationbadge(true);
  args.mutable_items(1)->mutable_reservationbadge()->set_badgedisplaytext("Reserve");
  // Sets a badge text without the support flag, so this card must show no badge. That is why one
  // badge is expected although two items carry a text.
  args.mutable_items(2)->mutable_reservationbadge()->set_badgedisplaytext("Hidden");
  // Set before the page is shown, so the tap below meets a failing bridge. The recorder keeps the
  // item all the same.
  bridge_->fail = true;
  showPage(args);
  // The photo comes over a real connection, so the condition pumps a frame at each try and is met
  // when no pulsing placeholder remains.
  const std::function<bool()> loaded = [&] {
    binding_.pump();
    return find(ByType<presenter::TLPulsingAnimationWidget>()).empty();
  };
  ASSERT_TRUE(toolkit::testing::AwaitRealCondition(loaded));
  pumpUntilSettled();
  EXPECT_EQ(find(ByType<CarouselItemBadge>()).size(), 1u);
  EXPECT_EQ(find(ByText("Reserve")).size(), 1u);
  EXPECT_EQ(find(ByKey(toolkit::MakeValueKey("place_title_1"))).size(), 1u);
  // Capturing starts before the tap so that the warning about the failed selection is caught.
  toolkit::ScopedLogCapture capture;
  tapAt(ByKey(toolkit::MakeValueKey("place_title_1")));
  pumpUntilSettled();
  EXPECT_NE(std::find(capture.lines().begin(), capture.lines().end(), "WARNING local_place Place selection failed"),
            capture.lines().end());
  // An ASSERT, because the next checks index into the list.
  ASSERT_EQ(bridge_->selected.size(), 1u);
  EXPECT_EQ(bridge_->selected[0].placeitem().place().name(), "Arsicault");
  // The reported hero URL is the adapted form of the photo's address, for a ratio of 1.0 and the
  // declared 448 by 250, and not the address as it was given.
  EXPECT_EQ(bridge_->selected[0].herourl(),
            presenter::adaptUrl(photo, 1.0, {448, 250}));
  EXPECT_EQ(find(ByType<PlaceCarouselItem>()).size() > 0, true);
}

TEST_F(PlaceListPageTest, NavigationScrollsTwoCardsAndDoesNothingWithoutCards) {
  // The callbacks object exists before any page is attached to it; the call must return quietly
  // without one.
  callbacks_->scrollRight();  // no page yet: nothing
  PlaceListArgs args;
  // Two scrolls of two cards bring index 4 to the front. With seven cards, indexes 0 to 6, two
  // more still follow it.
  for (int i = 0; i < 7; ++i) *args.add_items() = Place("Place " + std::to_string(i), PlaceArgs::DINING);
  showPage(args);
  // Measures the title of a card, not the card itself, so the positions below include the title's
  // distance from the card's edge.
  auto firstVisibleLeft = [&](int index) {
    return globalRect(ByKey(toolkit::MakeValueKey("place_title_" + std::to_string(index)))).left;
  };
  const double before = firstVisibleLeft(2);
  callbacks_->scrollRight();
  pumpUntilSettled();
  EXPECT_LT(firstVisibleLeft(2), before);
  // The third card leads after one page, the card itself 20 from the edge
  // (its title 8 inside it); the gap before it lies outside the screen.
  EXPECT_NEAR(firstVisibleLeft(2), 20 + 8, 1.0);
  // Then two cards on, and back: each scroll counts cards, not gaps.
  callbacks_->scrollRight();
  pumpUntilSettled();
  // The leading index runs 0, 2, 4 and then back 2, 0. Landing at 28 each time shows that no error
  // builds up over several scrolls.
  EXPECT_NEAR(firstVisibleLeft(4), 20 + 8, 1.0);
  callbacks_->scrollLeft();
  pumpUntilSettled();
  EXPECT_NEAR(firstVisibleLeft(2), 20 + 8, 1.0);
  callbacks_->scrollLeft();
  pumpUntilSettled();
  EXPECT_NEAR(firstVisibleLeft(0), 20 + 8, 1.0);
}

TEST_F(PlaceListPageTest, AboutRatingsOpensOneDialogThatClosesWithThePage) {
  PlaceListArgs args;
  *args.add_items() = Place("Tartine", PlaceArgs::DINING);
  showPage(args);
  // The second tap comes before anything has settled, while the first dialog is still opening, and
  // must not put another one on top.
  tapAt(ByText("About ratings"));
  tapAt(ByText("About ratings"));
  pumpUntilSettled();
  EXPECT_EQ(find(ByType<AboutRatingsOverlay>()).size(), 1u);
  EXPECT_TRUE(driver_->isShowing());
  // The page goes away: the dialog with it.
  pageShown_->setValue(false);
  pumpUntilSettled();
  EXPECT_FALSE(driver_->isShowing());
  EXPECT_TRUE(find(ByType<AboutRatingsOverlay>()).empty());
  EXPECT_TRUE(find(ByType<PlaceListWidget>()).empty());

  // The whole screen goes away with a dialog open: the navigator and the page
  // leave together, and the driver is closed again.
  pageShown_->setValue(true);
  pumpUntilSettled();
  // Opening again after that close also shows that the driver can be used a second time.
  tapAt(ByText("About ratings"));
  pumpUntilSettled();
  ASSERT_TRUE(driver_->isShowing());
  // Here the navigator disappears together with the page, so there may be no navigator left to
  // take the dialog off; the driver must still end up not showing.
  binding_.attachRoot(toolkit::SizedBox::Shrink());
  pumpUntilSettled();
  EXPECT_FALSE(driver_->isShowing());
}

TEST_F(PlaceListPageTest, FourRestaurantsMatchTheGolden) {
  const std::vector<std::pair<std::string, std::string>> photos = {
      {"tartine", "#F9AB00-#E37400"}, {"arsicault", "#1A73E8-#174EA6"}, {"jane", "#34A853-#0D652D"},
      {"mister", "#EA4335-#A50E0E"}};
  PlaceListArgs args;
  args.set_answertype(PlaceListArgs::CATEGORICAL);
  // Goes with the photos by index: the first name belongs to the first picture, and so on. Both
  // lists must keep the same length.
  const std::vector<std::string> names = {"Tartine Bakery", "Arsicault Bakery", "Jane on Larkin", "Mister Jiu's"};
  for (size_t i = 0; i < photos.size(); ++i) {
    server_.route("GET", "/" + photos[i].first,
                  {.headers = {{"Content-Type", "image/png"}},
                   .chunks = {GradientPng(photos[i].first, photos[i].second, 448, 250)}});
    PlaceListArgs::Item item = Place(names[i], PlaceArgs::DINING);
    AddPhoto(item, server_.url("/" + photos[i].first));
    // The second card gets a badge and the third an alias, so a single picture covers the plain
    // card and both variations.
    if (i == 1) {
      item.mutable_reservationbadge()->set_supportreservationbadge(true);
      item.mutable_reservationbadge()->set_badgedisplaytext("Reserve a table");
    }
    if (i == 2) item.mutable_place()->set_alias("Jane");
    *args.add_items() = item;
  }
  showPage(args);
  // Waits until no card shows the pulsing placeholder any more; otherwise the image compared could
  // depend on how fast the pictures arrived.
  const std::function<bool()> loaded = [&] {
    binding_.pump();
    return find(ByType<presenter::TLPulsingAnimationWidget>()).empty();
  };
  ASSERT_TRUE(toolkit::testing::AwaitRealCondition(loaded));
  pumpUntilSettled();
  EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(toolkit::Color(0xFFFFFFFF)), "place_list_page", 2));
}

}  // namespace
}  // namespace dockui::features::answers::local_place
