/*
 * Mounts the place detail page in a 1280 by 800 test window and checks its information column, its
 * picture grid, its taps and its rendered look. A page test usually starts from a FullPlace, adds
 * pictures with the Add helpers, wraps the result with Model and passes it to showPage, which
 * mounts a new tree. setModel then changes the value that the mounted page listens to, so layout
 * changes and their animations can be watched frame by frame. The page reports to the shared
 * bridge_, which stores each request as a string for comparison. Expected rectangles and times are
 * worked out from the window size and the entrance delays, so a change to either shifts many
 * numbers at once.
 */
#include "dockui/features/answers/local_place/screens/place_detail_page.h"

#include <gtest/gtest.h>

#include "dockui/features/testing/model_value.h"

#include <algorithm>

#include "dockui/presenter/feature_headers/feature_headers.h"
#include "dockui/presenter/widgets.ratingbar/ratingbar.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "dockui/app_assets/testing/app_assets.h"
#include "dockui/features/testing/pictures.h"
#include "platform/toolkit/images/image_cache.h"
#include "platform/toolkit/localization/asset_bundle.h"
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
using Place = PlaceDetailControllerBridge::Place;
using SlideshowModel = ::orrindale::ferrane::tidelantern::features::local_place::SlideshowModel;
using Lines = std::vector<std::string>;

using features::testing::GradientPng;

// The id sits inside the nested element, and BridgeRecorder reads it back from there:
// Action("call") later shows up in the recorded calls as "execute call".
orrindale::api::core_types::HomeScreenInteractiveElement Action(const std::string& id) {
  orrindale::api::core_types::HomeScreenInteractiveElement action;
  action.mutable_interactiveelement()->set_interactionloggingid(id);
  return action;
}

// A place with every row the column can show.
Place FullPlace() {
  Place p;
  p.set_name("Tartine Bakery");
  p.set_featureid("fid-tartine");
  p.set_rating(4.5);
  // Large enough to need a thousands separator, so the column test can expect the label "12,345".
  p.set_numreviews(12345);
  p.set_category("Bakery");
  p.set_pricelevel("$$");
  // Written with an ordinary space; the page is expected to show it with a non-breaking one.
  p.set_distance("1.2 km");
  p.mutable_detailedopeninghours()->mutable_currentstatus()->set_rawtext("Open now");
  p.set_phonenumber("+1 415-487-2600");
  *p.mutable_callphonenumber() = Action("call");
  // Both forms of the address are set so that a test can tell which one the column prefers.
  p.mutable_address()->set_formattedaddress("600 Guerrero St");
  p.mutable_address()->set_formattedaddressdetail("600 Guerrero St, San Francisco, CA 94110");
  *p.mutable_address()->mutable_directions() = Action("directions");
  p.set_description("Bread and pastries baked through the day.");
  return p;
}

// Appends to the pictures already there, numbering the URLs from 0: a base ending in "photo" with
// a count of 2 gives "photo0" and "photo1". The layout tests keep the default base, which no route
// registered here serves, because cell sizes are checked without picture bytes.
void AddPhotos(Place& place, int count, const std::string& base = "http://127.0.0.1:9/p") {
  for (int i = 0; i < count; ++i) place.add_imageitems()->mutable_image()->set_sourceurl(base + std::to_string(i));
}
void AddMap(Place& place, const std::string& url = "http://127.0.0.1:9/map") {
  place.mutable_maplocationimage()->set_sourceurl(url);
}
void AddStreetView(Place& place, const std::string& url = "http://127.0.0.1:9/pano") {
  place.mutable_streetviewparams()->mutable_panothumbnail()->set_sourceurl(url);
}

// The about-ratings icon beside the rating.
toolkit::testing::Finder AboutRatingsIcon() {
  // Matches on the code point because the icon carries no text to search for. Elements that hold
  // another component fail the cast and are skipped.
  return {[](const toolkit::Element& e) {
            const auto* icon = dynamic_cast<const toolkit::Icon*>(&e.component());
            return icon && icon->args().icon.codePoint == 0xE88E;
          },
          "the about-ratings icon"};
}

// Rich texts (plain texts build one) showing exactly `text`.
toolkit::testing::Finder Showing(std::string text) {
  // Compares the whole flattened text, so a row joined from several fields must match as one
  // string, separators included. The text is captured by value because the finder is used after
  // this function has returned.
  return {[text](const toolkit::Element& e) {
            const auto* rich = dynamic_cast<const toolkit::RichText*>(&e.component());
            return rich && rich->args().text && rich->args().text->toPlainText() == text;
          },
          "showing \"" + text + "\""};
}

// The place is copied in, so later edits to the caller's Place reach the page only through another
// Model and setModel. Without a hero the URL is set to an empty string, the case in which the grid
// is expected to animate its first cell.
SlideshowModel Model(Place place, const std::string& hero = "") {
  SlideshowModel model;
  *model.mutable_place() = std::move(place);
  model.set_herourl(hero);
  return model;
}

using ModelValue = features::testing::ModelValue<SlideshowModel>;

// Stands in for the controller bridge: the base gets a null controller, and the overrides below
// turn each request into a short string with the place name, index or id it carried. A test can
// then compare both the order and the arguments of the calls with one list.
class BridgeRecorder final : public PlaceDetailControllerBridge {
 public:
  BridgeRecorder() : PlaceDetailControllerBridge(nullptr) {}
  toolkit::Future<void> showImmersiveImages(const Place& place) override { return record("images " + place.name()); }
  toolkit::Future<void> showImmersiveMap(const Place& place) override { return record("map " + place.name()); }
  toolkit::Future<void> showImmersiveStreetView(const Place& place) override {
    return record("street view " + place.name());
  }
  toolkit::Future<void> onDisplayedImageChange(int index) override { return record("image " + std::to_string(index)); }
  toolkit::Future<void> executeInteractiveElement(const orrindale::api::core_types::InteractiveElement& e) override {
    return record("execute " + e.interactionloggingid());
  }
  Lines calls;
  // Read at each call, so a test can let the page settle normally and make just the later requests
  // fail.
  bool fail = false;

 private:
  // The call is stored before the failure switch is looked at, so a request that fails is still
  // listed. In the failing case the future already holds its error when the page receives it, and
  // the page has to handle it there.
  toolkit::Future<void> record(std::string call) {
    calls.push_back(std::move(call));
    if (!fail) return toolkit::MakeFuture();
    toolkit::Completer<void> failed;
    failed.completeError(toolkit::AsyncError::Of(toolkit::StateError("controller gone")));
    return failed.future();
  }
};

class PlaceDetailPageTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override {
    // The grid constants further down are computed from this size; changing one means changing the
    // other.
    setWindow({1280, 800});
  }
  void TearDown() override {
    // The page is unmounted and a frame is pumped before the picture cache is emptied, so the old
    // tree has let go of its pictures by then. The cache is a single shared instance, and its
    // contents would otherwise carry over into the next test.
    binding_.attachRoot(toolkit::SizedBox::Shrink());
    binding_.pump();
    toolkit::ImageCache::Instance().clear();
    toolkit::ImageCache::Instance().clearLiveImages();
  }
  // A fresh page, mounted anew (never an update of the one shown before).
  void showPage(SlideshowModel model) {
    // Replacing the root with an empty box and pumping a frame removes the old elements. Without
    // this step the new page could be matched to the old one and keep its state, and the entrance
    // would not start afresh.
    binding_.attachRoot(toolkit::SizedBox::Shrink());
    binding_.pump();
    model_ = std::make_shared<ModelValue>(std::move(model));
    // The theme scope sits above the navigator, so routes pushed on it find the theme too. themes_
    // is read here, which is why a test that wants another theme must replace it before calling
    // showPage.
    show(Make<presenter::ThemeScope>(
        themes_, toolkit::Navigator::Make({.initialRoute = [this]() -> toolkit::RouteRef {
          return toolkit::PageRoute::Make([this](toolkit::BuildContext&) -> ComponentRef {
            return Make<PlaceDetailWidget>(model_, bridge_, infoKeys_, imageKeys_, driver_);
          });
        }})));
  }
  // Needs an earlier showPage, since model_ is null until then. A single frame without a duration
  // is pumped, so the caller sees the rebuilt page before its new animations have moved on.
  void setModel(SlideshowModel model) {
    model_->set(std::move(model));
    binding_.pump();
  }
  // Frames every 50 ms for `duration` of clock time.
  void wait(toolkit::Duration duration) {
    // Small steps let animations and timers advance as they would on screen instead of in one
    // jump. A duration that is not a multiple of 50 ms is rounded up: 120 ms would pump three
    // frames, 150 ms in all.
    for (toolkit::Duration passed{0}; passed < duration; passed += toolkit::Milliseconds(50)) {
      binding_.pump(toolkit::Milliseconds(50));
    }
  }
  // Gives access to the state of the mounted grid, so tests can read its recorded delay. The casts
  // are unchecked and rely on the finder having matched a DetailsImageLayout; the reference is
  // good only while that grid stays mounted.
  DetailsImageLayoutState& grid() {
    return static_cast<DetailsImageLayoutState&>(
        static_cast<toolkit::StatefulElement&>(findOne(ByType<DetailsImageLayout>())).state());
  }
  // Tells whether the key is in the tree, not whether its element can be seen: a cell that is
  // still fading in counts as shown.
  bool shown(const toolkit::KeyRef& key) { return !find(ByKey(key)).empty(); }
  toolkit::Rect rectOf(const toolkit::KeyRef& key) { return globalRect(ByKey(key)); }
  // Whether a fade-in-slide-up animation wraps the element of `key` below the grid.
  bool animated(const toolkit::KeyRef& key) {
    // Starts at the parent, so an animation that itself carries the key is not counted.
    for (toolkit::Element* e = findOne(ByKey(key)).parent(); e; e = e->parent()) {
      if (toolkit::testing::HasComponentType<presenter::FadeInSlideUpAnimation>(*e)) return true;
      // Stopping at the grid keeps an animation further up, around the whole grid, from being
      // taken for one of the cell's own.
      if (toolkit::testing::HasComponentType<DetailsImageLayout>(*e)) return false;
    }
    return false;
  }
  // Returns the delay of the nearest animation above the key, or nothing when the walk reaches the
  // root without meeting one. Unlike animated(), it does not stop at the grid.
  std::optional<toolkit::Duration> animationDelay(const toolkit::KeyRef& key) {
    for (toolkit::Element* e = findOne(ByKey(key)).parent(); e; e = e->parent()) {
      if (const auto* a = dynamic_cast<const presenter::FadeInSlideUpAnimation*>(&e->component())) return a->delay();
    }
    return std::nullopt;
  }
  // Whether a tap area lies between the text and the information column.
  bool tappable(const std::string& text) {
    for (toolkit::Element* e = findOne(ByText(text)).parent(); e; e = e->parent()) {
      if (toolkit::testing::HasComponentType<toolkit::GestureDetector>(*e)) return true;
      // The walk ends at the column, so a gesture detector around the page or the route does not
      // make a plain row look tappable.
      if (toolkit::testing::HasComponentType<PlaceDetailInfo>(*e)) return false;
    }
    return false;
  }

  std::shared_ptr<presenter::ThemeProvider> themes_ =
      std::make_shared<presenter::ThemeProvider>(presenter::TLTheme(presenter::lightThemeMode()));
  std::shared_ptr<ModelValue> model_;
  // Shared by all the pages a test mounts, so recorded calls add up until the test clears them.
  std::shared_ptr<BridgeRecorder> bridge_ = std::make_shared<BridgeRecorder>();
  // The same key objects go to the page and stay here, which lets tests find a row or a cell
  // without knowing its texts or its position.
  std::shared_ptr<PlaceDetailInfoKeys> infoKeys_ = std::make_shared<PlaceDetailInfoKeys>();
  std::shared_ptr<DetailsImageLayoutKeys> imageKeys_ = std::make_shared<DetailsImageLayoutKeys>();
  std::shared_ptr<AboutRatingsOverlayDriver> driver_ =
      std::make_shared<AboutRatingsOverlayDriver>([] { return toolkit::MakeFuture(); });
  // The app's whole asset set: the place icons and the kit's pictures.
  dockui::testing::ScopedAppAssets assets_;
  toolkit::testing::LoopbackServer server_;
};

// The grid's right column: 444 wide, right of the 44 inset, 712 high.
constexpr double kGridLeft = 1280 - 44 - 444;
constexpr double kGridTop = 44;
// The 88 is the 44 inset taken at the top and at the bottom. With two rows 24 apart, each row gets
// (712 - 24) / 2 = 344, the height the later tests expect.
constexpr double kGridHeight = 800 - 88;

// The limit falls as more of the column is filled: 8 lines for a bare place, 7 with one group of
// fields, 2 with all five groups. A rating makes no difference on its own (8) or on top of all
// five (2), but the table also pins a case in between, where it comes with two fields.
TEST(PlaceDetailTitleTest, TheTitleLineLimitCountsTheSetFieldsAndTheRating) {
  struct Case {
    const char* name;
    std::function<void(Place&)> fill;
    int lines;
  };
  // Several cases set a field without giving it any text, because presence is what counts here.
  // Calling a mutable_ accessor is enough to mark a message field as set.
  const std::vector<Case> cases = {
      {"bare place", [](Place&) {}, 8},
      {"rating alone", [](Place& p) { p.set_rating(4); }, 8},
      {"category", [](Place& p) { p.set_category("Bakery"); }, 7},
      {"category, price and distance count once", [](Place& p) {
         // These three share one row of the column, so together they cost the title no more than
         // the category alone: 7 lines.
         p.set_category("Bakery");
         p.set_pricelevel("$$");
         p.set_distance("1 km");
       }, 7},
      {"opening hours set without text still count", [](Place& p) { p.mutable_detailedopeninghours(); }, 7},
      {"empty phone number set still counts", [](Place& p) { p.set_phonenumber(""); }, 7},
      {"phone and address with a rating", [](Place& p) {
         // The address is present but empty, so the expected 4 lines do not depend on any address
         // text.
         p.set_phonenumber("1");
         p.mutable_address();
         p.set_rating(3);
       }, 4},
      {"all five", [](Place& p) {
         // Clearing the rating on a copy of the full place leaves the five groups alone, so this
         // case and the next differ only in the rating.
         Place full = FullPlace();
         full.clear_rating();
         p = full;
       }, 2},
      {"all five with a rating", [](Place& p) { p = FullPlace(); }, 2},
  };
  for (const Case& c : cases) {
    Place place;
    c.fill(place);
    EXPECT_EQ(PlaceDetailInfo::titleMaxLines(place), c.lines) << c.name;
  }
}

TEST_F(PlaceDetailPageTest, TheIconsThePlaceScreensNameAreShippedDrawings) {
  for (const char* key : {"assets/ic_time.svg", "assets/ic_phone.svg", "assets/ic_location.svg", "assets/ic_list.svg",
                          "assets/ic_gas-station.svg"}) {
    SCOPED_TRACE(key);
    auto loaded = toolkit::RootAssetBundle::Instance()->load(key);
    // The isolate's queue is run so that the load can complete. The check after it is an ASSERT
    // because the value is dereferenced right away.
    isolate_.runUntilIdle();
    ASSERT_TRUE(loaded.hasValue());
    const std::string text(loaded.value()->begin(), loaded.value()->end());
    EXPECT_NE(text.find("<svg"), std::string::npos);
    // All five drawings must share the same 24 by 24 box, so that an icon of another size does not
    // slip into the rows.
    EXPECT_NE(text.find("viewBox=\"0 0 24 24\""), std::string::npos);
  }
}

TEST_F(PlaceDetailPageTest, TheColumnShowsEveryRowOfAFullPlaceInOrder) {
  showPage(Model(FullPlace()));
  pumpUntilSettled();
  // The distance is expected with a non-breaking space, which keeps the number and its unit on one
  // line. Category, price and distance form a single text.
  const Lines texts = {"Tartine Bakery", "Bakery • $$ • 1.2\u00A0km", "Open now", "+1 415-487-2600",
                       "600 Guerrero St, San Francisco, CA 94110", "Bread and pastries baked through the day."};
  double previous = 0;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    ASSERT_EQ(find(Showing(text)).size(), 1u);
    const toolkit::Rect rect = globalRect(Showing(text));
    // Each top must be strictly below the one before it, which proves the order of the rows and
    // not merely their presence. The right edge must stay left of the grid, that is below 1280 -
    // 44 - 444 = 792.
    EXPECT_GT(rect.top, previous);
    EXPECT_LT(rect.right, kGridLeft);
    previous = rect.top;
  }
  // The detailed address stands instead of the short one.
  EXPECT_TRUE(find(ByText("600 Guerrero St")).empty());
  ASSERT_EQ(find(ByType<presenter::LabeledRatingBar>()).size(), 1u);
  EXPECT_EQ(static_cast<const presenter::LabeledRatingBar&>(findOne(ByType<presenter::LabeledRatingBar>()).component())
                .args()
                .label,
            "12,345");
  // Every row entered under its key, staggered from 600 ms.
  const std::vector<std::pair<toolkit::KeyRef, int>> delays = {
      {infoKeys_->title, 600},        {infoKeys_->rating, 700},      {infoKeys_->attributes, 800},
      {infoKeys_->openingHours, 900}, {infoKeys_->phoneNumber, 1000}, {infoKeys_->address, 1100},
      {infoKeys_->description, 1200}};
  for (const auto& [key, ms] : delays) {
    ASSERT_TRUE(shown(key));
    // In the column the key belongs to the animation itself, so its component is cast directly. In
    // the grid the animation is an ancestor of the keyed cell, hence the separate animationDelay
    // helper.
    const auto& animation = static_cast<const presenter::FadeInSlideUpAnimation&>(findOne(ByKey(key)).component());
    EXPECT_EQ(animation.delay(), toolkit::Milliseconds(ms));
  }
  // A place without a description has one row less and a title with more room.
  Place shorter = FullPlace();
  shorter.clear_description();
  // Updates the mounted page instead of mounting a new one, so the row has to leave on a rebuild,
  // within a single frame.
  setModel(Model(shorter));
  EXPECT_FALSE(shown(infoKeys_->description));
  EXPECT_EQ(PlaceDetailInfo::titleMaxLines(shorter), 2);
}

TEST_F(PlaceDetailPageTest, PhoneAndAddressTapThroughTheirActionsOnly) {
  struct Case {
    const char* name;
    std::function<void(Place&)> change;
    bool phoneTappable;
    bool addressTappable;
    Lines calls;
  };
  // A null change leaves the full place as it is. The third case keeps the outer action message
  // but removes the element inside it, so a check for the outer message alone would wrongly leave
  // the phone number tappable.
  const std::vector<Case> cases = {
      {"both actions", nullptr, true, true, {"execute call", "execute directions"}},
      {"no call action: plain phone number", [](Place& p) { p.clear_callphonenumber(); }, false, true,
       {"execute directions"}},
      {"an action without its element is none", [](Place& p) { p.mutable_callphonenumber()->clear_interactiveelement(); },
       false, true, {"execute directions"}},
      {"no directions", [](Place& p) { p.mutable_address()->clear_directions(); }, true, false, {"execute call"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Place place = FullPlace();
    place.clear_detailedopeninghours();
    if (c.change) c.change(place);
    // The recorder outlives each page, so the calls of the previous case are dropped before the
    // next page is mounted.
    bridge_->calls.clear();
    showPage(Model(place));
    pumpUntilSettled();
    EXPECT_EQ(tappable("+1 415-487-2600"), c.phoneTappable);
    EXPECT_EQ(tappable("600 Guerrero St, San Francisco, CA 94110"), c.addressTappable);
    // Both rows are tapped in each case. A plain row shows that it is plain by adding nothing to
    // the list, and the order of the taps, phone first, fixes the order of the expected calls.
    tapAt(ByText("+1 415-487-2600"));
    tapAt(ByText("600 Guerrero St, San Francisco, CA 94110"));
    pumpUntilSettled();
    EXPECT_EQ(bridge_->calls, c.calls);
  }
}

TEST_F(PlaceDetailPageTest, ARatingIconOpensTheAboutRatingsDialogOnce) {
  showPage(Model(FullPlace()));
  pumpUntilSettled();
  toolkit::ScopedLogCapture capture;
  tapAt(AboutRatingsIcon());
  pumpUntilSettled();
  EXPECT_TRUE(driver_->isShowing());
  ASSERT_EQ(find(ByText("Learn more")).size(), 1u);
  // A place without a rating has no icon.
  Place unrated = FullPlace();
  unrated.clear_rating();
  // The dialog is closed and settled before the model changes, so the last checks look at the page
  // without a dialog over it.
  driver_->hide();
  pumpUntilSettled();
  setModel(Model(unrated));
  pumpUntilSettled();
  EXPECT_FALSE(shown(infoKeys_->rating));
  EXPECT_TRUE(find(AboutRatingsIcon()).empty());
}

TEST_F(PlaceDetailPageTest, TheGridArrangesTheCellsThePlaceHas) {
  struct Case {
    const char* name;
    std::function<void(Place&)> images;
    // The rectangles of the first, second and third cell (none: not shown).
    std::vector<std::optional<toolkit::Rect>> cells;
  };
  // Two rows 24 apart split the 712 height into 344 each, so the second row starts at 44 + 344 +
  // 24 = 412.
  const double half = (kGridHeight - 24) / 2;
  // Two cells sharing a row split the 444 width into 210 each, which puts the third cell at 792 +
  // 210 + 24 = 1026.
  const double halfWidth = (444.0 - 24) / 2;
  const std::vector<Case> cases = {
      {"street view alone: one full-height cell", [](Place& p) { AddStreetView(p); },
       {toolkit::Rect::FromLTWH(kGridLeft, kGridTop, 444, kGridHeight), std::nullopt, std::nullopt}},
      {"photos and map: stacked 24 apart", [](Place& p) {
         AddPhotos(p, 2);
         AddMap(p);
       },
       {toolkit::Rect::FromLTWH(kGridLeft, kGridTop, 444, half),
        toolkit::Rect::FromLTWH(kGridLeft, kGridTop + half + 24, 444, half), std::nullopt}},
      {"all three: the map and street view share the second row", [](Place& p) {
         AddPhotos(p, 2);
         AddMap(p);
         AddStreetView(p);
       },
       {toolkit::Rect::FromLTWH(kGridLeft, kGridTop, 444, half),
        toolkit::Rect::FromLTWH(kGridLeft, kGridTop + half + 24, halfWidth, half),
        toolkit::Rect::FromLTWH(kGridLeft + halfWidth + 24, kGridTop + half + 24, halfWidth, half)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Place place = FullPlace();
    c.images(place);
    // Each case gets a new page, so its cells are there from the start and no growth from the
    // previous arrangement is involved.
    showPage(Model(place));
    pumpUntilSettled();
    const std::vector<toolkit::KeyRef> keys = {imageKeys_->first, imageKeys_->second, imageKeys_->third};
    for (size_t i = 0; i < keys.size(); ++i) {
      // An ASSERT, because asking for the rectangle of a cell that is not in the tree would make
      // no sense.
      ASSERT_EQ(shown(keys[i]), c.cells[i].has_value()) << "cell " << i;
      if (c.cells[i]) {
        EXPECT_EQ(rectOf(keys[i]), *c.cells[i]) << "cell " << i;
      }
    }
  }
  // No picture at all: an empty grid, still 444 wide.
  showPage(Model(FullPlace()));
  pumpUntilSettled();
  EXPECT_FALSE(shown(imageKeys_->first));
  // The grid keeps its width without cells, so the information column beside it does not change
  // width when pictures come or go.
  EXPECT_EQ(globalRect(ByType<DetailsImageLayout>()).width(), 444);
}

// Follows one page through two late arrivals. The first comes during the entrance and has to wait
// for it; the second comes after everything has settled and starts at once.
TEST_F(PlaceDetailPageTest, CellsThatArriveLaterGrowInOver300MsAfterTheRunningSequence) {
  Place place = FullPlace();
  AddPhotos(place, 2);
  showPage(Model(place, "http://127.0.0.1:9/hero"));
  // The map arrives while the entrance still runs (its last row ends at 1550 ms).
  wait(toolkit::Milliseconds(100));
  // Changes the local place only; the page learns of the map through the setModel below.
  AddMap(place);
  setModel(Model(place, "http://127.0.0.1:9/hero"));
  // The last row starts at 1200 ms and ends at 1550 ms. The growth takes the next 300 ms, so the
  // new cell may appear at 1850 ms.
  ASSERT_EQ(grid().delay(), toolkit::Milliseconds(1550 + 300));
  EXPECT_EQ(rectOf(imageKeys_->first).height(), kGridHeight);
  wait(toolkit::Milliseconds(1300));  // 1400 ms: the entrance is not over yet
  EXPECT_EQ(rectOf(imageKeys_->first).height(), kGridHeight);
  wait(toolkit::Milliseconds(300));  // 1700 ms: half-way through the growth
  // At 1700 ms the growth has run 150 of its 300 ms, so the height lies between 712 and 344. The
  // margins of 20 demand a value between 364 and 692, which shows movement without tying the test
  // to the exact curve.
  const double growing = rectOf(imageKeys_->first).height();
  EXPECT_LT(growing, kGridHeight - 20);
  EXPECT_GT(growing, (kGridHeight - 24) / 2 + 20);
  pumpUntilSettled();
  EXPECT_EQ(rectOf(imageKeys_->first).height(), (kGridHeight - 24) / 2);
  // The new cell fades in after the growth.
  EXPECT_EQ(animationDelay(imageKeys_->second), toolkit::Milliseconds(1850));

  // A street view later still splits the map's row over 300 ms.
  AddStreetView(place);
  setModel(Model(place, "http://127.0.0.1:9/hero"));
  EXPECT_EQ(rectOf(imageKeys_->second).width(), 444);
  wait(toolkit::Milliseconds(150));
  // Half-way through the split the width must lie between 230 and 424, well clear of both the old
  // 444 and the final 210.
  const double splitting = rectOf(imageKeys_->second).width();
  EXPECT_LT(splitting, 444 - 20);
  EXPECT_GT(splitting, 210 + 20);
  pumpUntilSettled();
  EXPECT_EQ(rectOf(imageKeys_->second).width(), 210);
  EXPECT_EQ(rectOf(imageKeys_->third).width(), 210);
  // Opened from the carousel, the first cell is never animated by the grid.
  EXPECT_FALSE(animated(imageKeys_->first));
}

TEST_F(PlaceDetailPageTest, WithoutAHeroTheFirstCellEntersFromTheFirstUpdateOn) {
  Place place = FullPlace();
  AddPhotos(place, 1);
  AddMap(place);
  showPage(Model(place));
  EXPECT_TRUE(grid().animateFirstChild());
  // The first build leaves the first cell unwrapped even though the grid is set to animate it; the
  // wrapping appears with the next update.
  EXPECT_FALSE(animated(imageKeys_->first));
  // Without a recorded delay the second cell is the sequencer's first.
  EXPECT_EQ(animationDelay(imageKeys_->second), toolkit::Milliseconds(600));
  pumpUntilSettled();
  // Remembers the address of the slideshow's state. If wrapping the cell in an animation rebuilt
  // the slideshow from nothing, a different state object would be found later and the slideshow
  // would have lost its position.
  const toolkit::State* slideshow =
      &static_cast<toolkit::StatefulElement&>(findOne(ByType<SlideshowWidget>())).state();
  // Only the name changes, not the pictures, so it is the update itself that brings the animation.
  place.set_name("Tartine Manufactory");
  setModel(Model(place));
  // An ASSERT, because the delay is dereferenced two lines further on.
  ASSERT_TRUE(grid().delay().has_value());
  EXPECT_TRUE(animated(imageKeys_->first));
  EXPECT_EQ(animationDelay(imageKeys_->first), *grid().delay());
  // The slideshow survived being wrapped.
  pumpUntilSettled();
  EXPECT_EQ(&static_cast<toolkit::StatefulElement&>(findOne(ByType<SlideshowWidget>())).state(), slideshow);
  EXPECT_EQ(find(ByText("Tartine Manufactory")).size(), 1u);
}

TEST_F(PlaceDetailPageTest, AGridWithoutCellsOpensBothRowsWhenTwoArriveAtOnce) {
  Place place = FullPlace();
  showPage(Model(place));
  pumpUntilSettled();
  AddMap(place);
  AddStreetView(place);
  setModel(Model(place));
  // The entrance is over, so the growth starts at once and is half done after 150 ms. By then the
  // first cell must already be shorter than 712 - 20 = 692.
  wait(toolkit::Milliseconds(150));
  const double growing = rectOf(imageKeys_->first).height();
  EXPECT_LT(growing, kGridHeight - 20);
  pumpUntilSettled();
  EXPECT_EQ(rectOf(imageKeys_->first).height(), (kGridHeight - 24) / 2);
  // Without photos the map and the street view take the first two cells, one above the other, so
  // each keeps the full 444 width and there is no third cell.
  EXPECT_EQ(rectOf(imageKeys_->second).width(), 444);
  EXPECT_FALSE(shown(imageKeys_->third));
}

TEST_F(PlaceDetailPageTest, CellTapsOpenWhatTheyShowForThePlaceOfTheMoment) {
  Place place = FullPlace();
  AddPhotos(place, 2);
  AddMap(place);
  AddStreetView(place);
  showPage(Model(place));
  pumpUntilSettled();
  // The taps read the model's place when they happen.
  place.set_name("Tartine Manufactory");
  setModel(Model(place));
  pumpUntilSettled();
  // Drops whatever was recorded while the page was mounted and updated, so the list holds nothing
  // but the three taps.
  bridge_->calls.clear();
  tapAt(ByKey(imageKeys_->first));
  tapAt(ByKey(imageKeys_->second));
  tapAt(ByKey(imageKeys_->third));
  pumpUntilSettled();
  EXPECT_EQ(bridge_->calls, (Lines{"images Tartine Manufactory", "map Tartine Manufactory",
                                   "street view Tartine Manufactory"}));
  // The map and the street view show their own pictures.
  std::vector<std::string> urls;
  // The holders come in tree order, map before street view. The exact comparison also shows that
  // the photos in the first cell do not go through this component.
  for (toolkit::Element* e : find(ByType<presenter::internal::ImageHolder>())) {
    urls.push_back(static_cast<const presenter::internal::ImageHolder&>(e->component()).image().sourceurl());
  }
  EXPECT_EQ(urls, (Lines{"http://127.0.0.1:9/map", "http://127.0.0.1:9/pano"}));

  // A failing request is logged, never shown.
  bridge_->fail = true;
  // Capturing starts before the tap, so the warning written when the request fails is among the
  // lines.
  toolkit::ScopedLogCapture capture;
  tapAt(ByKey(imageKeys_->second));
  pumpUntilSettled();
  EXPECT_NE(std::find(capture.lines().begin(), capture.lines().end(), "WARNING local_place Opening the map failed"),
            capture.lines().end());
  EXPECT_EQ(find(ByType<PlaceDetailWidget>()).size(), 1u);
}

TEST_F(PlaceDetailPageTest, AFullPlaceMatchesItsGoldensInBothThemes) {
  // Each name serves both as the path of a route and as the first argument of the drawn picture.
  // The two photo names must fit the numbering of AddPhotos: the base "/photo" followed by 0 and
  // 1.
  const std::vector<std::pair<std::string, std::string>> pictures = {
      {"photo0", "#F9AB00-#E37400"}, {"photo1", "#1A73E8-#174EA6"}, {"map", "#CEEAD6-#81C995"},
      {"pano", "#AECBFA-#669DF6"}};
  Place place = FullPlace();
  for (const auto& [name, colours] : pictures) {
    server_.route("GET", "/" + name,
                  {.headers = {{"Content-Type", "image/png"}}, .chunks = {GradientPng(name, colours, 444, 344)}});
  }
  AddPhotos(place, 2, server_.url("/photo"));
  AddMap(place, server_.url("/map"));
  AddStreetView(place, server_.url("/pano"));
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    // Replaced before showPage, which hands the current provider to the new tree.
    themes_ = std::make_shared<presenter::ThemeProvider>(
        presenter::TLTheme(dark ? presenter::darkThemeMode() : presenter::lightThemeMode()));
    showPage(Model(place));
    // The pictures arrive over a real connection, which pumping clock time does not hurry along.
    // The condition therefore pumps a frame at each try and is met once no pulsing placeholder is
    // left.
    const std::function<bool()> loaded = [&] {
      binding_.pump();
      return find(ByType<presenter::TLPulsingAnimationWidget>()).empty();
    };
    ASSERT_TRUE(toolkit::testing::AwaitRealCondition(loaded));
    // Longer than the entrance of the column, whose last row ends at 1550 ms, so the picture is
    // not taken while a row is still moving.
    wait(toolkit::Seconds(2));
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(toolkit::Color(0xFFFFFFFF)),
                                                dark ? "place_detail_page_dark" : "place_detail_page_light", 2));
  }
}

}  // namespace
}  // namespace dockui::features::answers::local_place
