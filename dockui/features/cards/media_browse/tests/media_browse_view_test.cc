// The media browse card in the tree tester: paging, the reports of what is on
// screen, taps, the rules of the item views, and the goldens.
#include "dockui/features/cards/media_browse/media_browse_card.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "dockui/features/testing/pictures.h"
#include "dockui/presenter/widgets.settings/settings.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "dockui/visualelements/visual_element.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/scrolling/scroll_view.h"
#include "platform/toolkit/testing/await_real.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::cards::media_browse {
namespace {

using ::ferrane::Ref;
using ::orrindale::api::client_op::ui::ShowMediaBrowseArgs;
using presenter::TLTheme;
using toolkit::Make;
using toolkit::testing::ByText;
using toolkit::testing::ByType;
using toolkit::testing::Finder;
using features::testing::SolidPng;

// Matches an element only when its component is a C and its index() equals `index`. The
// dynamic_cast gives null for a component of another type, so a carousel item and a list row with
// the same index are never mixed up.
template <class C>
Finder ByIndex(int index) {
  return {[index](const toolkit::Element& e) {
            const auto* item = dynamic_cast<const C*>(&e.component());
            return item != nullptr && item->index() == index;
          },
          "item " + std::to_string(index)};
}

// Hosts one card at a time and stands in for its three callbacks by recording what they receive.
// The records pile up over several showCard calls, so a test that shows more than one card clears
// the list it counts.
class MediaBrowseViewTest : public toolkit::testing::WidgetTest {
 protected:
  // A page is nine tenths of the width, so the tests that expect round offsets narrow this window
  // to 1000 first, which makes a page 900.
  void SetUp() override { setWindow({1280, 800}); }

  // Shows a new card of `args` (nothing of an earlier one is kept) and
  // records what it reports.
  void showCard(const ShowMediaBrowseArgs& args, const TLTheme& theme = TLTheme(presenter::lightThemeMode())) {
    // The empty box and the pump take the old card out of the tree while performer_ is still its
    // own, so its teardown can't touch the performer made below.
    show(Make<toolkit::SizedBox>(std::nullopt, std::nullopt));
    binding_.pump();
    mb::MediaBrowseModel model;
    *model.mutable_showmediabrowseargs() = args;
    // The notifier stays reachable through model_, so a test can swap the model under a mounted
    // card instead of showing a new one.
    model_ = std::make_shared<ferrane::client::ModelNotifier<mb::MediaBrowseModel>>(Ref<mb::MediaBrowseModel>::Frozen(model));
    performer_ = std::make_shared<MediaBrowseScrollPerformer>();
    show(Make<presenter::InheritedTheme>(
        theme, Make<MediaBrowseCard>(
                   model_, performer_,
                   [this](mb::SelectMediaItemRequest request) {
                     // Requests are kept in order of arrival, so a test can compare the first tap
                     // with the second.
                     selected_.push_back(request);
                     return toolkit::MakeFuture();
                   },
                   [this](MediaListStatus status) {
                     // Only the two indexes are kept, as a pair that compares directly with
                     // std::make_pair(first, last).
                     reports_.push_back({status.firstindex(), status.lastindex()});
                     return toolkit::MakeFuture();
                   },
                   [this](::orrindale::api::core_types::InteractiveElement element) {
                     executed_.push_back(element);
                     return toolkit::MakeFuture();
                   })));
    binding_.pump();
  }
  // The scroll position of the carousel or list that shows `finder`.
  toolkit::ScrollPosition& positionOf(const Finder& finder) {
    // The position belongs to the scrollable around the match, so the finder has to name something
    // inside the carousel or list, such as one of its items, and that item has to be built at that
    // moment.
    toolkit::ScrollPosition* position = toolkit::Scrollable::PositionOf(findOne(finder));
    EXPECT_NE(position, nullptr);
    return *position;
  }
  // 600 ms is longer than the 500 ms a page takes, so a page begun before this call has ended
  // after it. The second pump adds no time and lets work set off by the last animation frame, such
  // as a report, come through.
  void settle() {
    binding_.pump(toolkit::Milliseconds(600));
    binding_.pump();
  }

  std::shared_ptr<ferrane::client::ModelNotifier<mb::MediaBrowseModel>> model_;
  std::shared_ptr<MediaBrowseScrollPerformer> performer_;
  std::vector<mb::SelectMediaItemRequest> selected_;
  std::vector<std::pair<int, int>> reports_;
  std::vector<::orrindale::api::core_types::InteractiveElement> executed_;
};

// Makes items whose texts carry their own index, so each can be told apart: item 0 is "Item 0",
// "Meta 0" and "1 min". A count of 0 still gives a title and a style.
ShowMediaBrowseArgs Items(int count, ShowMediaBrowseArgs::UiStyle style = ShowMediaBrowseArgs::HORIZONTAL,
                          const std::string& url = "") {
  ShowMediaBrowseArgs args;
  args.set_title("Top picks");
  args.set_uistyle(style);
  for (int i = 0; i < count; ++i) {
    MediaItem* item = args.add_items();
    item->set_title("Item " + std::to_string(i));
    item->set_formattedmetadata("Meta " + std::to_string(i));
    item->set_formattedduration(std::to_string(i + 1) + " min");
    // mutable_image() would make the field present even with an empty address, and a present but
    // empty image is shown differently from none. Without a url the field is therefore left alone.
    if (!url.empty()) item->mutable_image()->set_sourceurl(url);
  }
  return args;
}

// Twelve items 320 px apart reach past 3800 px, so one page of 0.9 * 1000 = 900 px fits without
// being cut short by the end of the carousel.
TEST_F(MediaBrowseViewTest, PagingMovesNineTenthsOfTheCarouselOver500Milliseconds) {
  setWindow({1000, 800});
  showCard(Items(12));
  toolkit::ScrollPosition& position = positionOf(ByIndex<MediaBrowseCarouselItem>(0));
  // At the start, a page back stays where it is.
  performer_->backward();
  // Settling here ends the backward command first, so the forward page below starts from a resting
  // position of 0.
  settle();
  EXPECT_EQ(position.pixels(), 0);

  performer_->forward();
  // This pump adds no time: it lets the animation start, so that the 250 ms below are counted from
  // its first frame.
  binding_.pump();
  binding_.pump(toolkit::Milliseconds(250));
  // Halfway through, the offset must lie strictly between both ends. A jump straight to the target
  // would fail the upper bound, and a page that had not begun would fail the lower one.
  EXPECT_GT(position.pixels(), 0);
  EXPECT_LT(position.pixels(), 900);
  // The two halves make up the full 500 ms, after which the offset has to be exactly one page and
  // not merely close to it.
  binding_.pump(toolkit::Milliseconds(250));
  binding_.pump();
  EXPECT_DOUBLE_EQ(position.pixels(), 900);
  performer_->backward();
  settle();
  EXPECT_DOUBLE_EQ(position.pixels(), 0);
}

TEST_F(MediaBrowseViewTest, TheFirstReportIsTheFirstThreeThenWhatIsMeasuredOnScreen) {
  // With a single item the report still names index 2, which does not exist. The first report is
  // thus a fixed range and not a measurement, and the counts 1 and 8 give the same pair.
  for (int count : {1, 8}) {
    reports_.clear();
    showCard(Items(count));
    ASSERT_FALSE(reports_.empty()) << count;
    EXPECT_EQ(reports_.front(), std::make_pair(0, 2)) << count;
  }
  setWindow({1000, 800});
  // Drops the reports of the two cards above, so the count below covers this card alone.
  reports_.clear();
  showCard(Items(12));
  performer_->forward();
  settle();
  // One report comes from showing the card and one from the finished page. A report for every
  // frame of the animation would make this count larger.
  ASSERT_EQ(reports_.size(), 2u);
  // Items are 296 + 24 apart after 44 of padding: after 900 px item 3 starts
  // nearest the left edge and item 6 nearest one screen further.
  EXPECT_EQ(reports_.back(), std::make_pair(3, 6));
}

// The index of the counted row whose top is nearest the viewport's top.
template <class Row>
int NearestTop(MediaBrowseViewTest& test, const std::vector<toolkit::Element*>& rows, double top,
               const std::function<toolkit::Rect(const toolkit::Element&)>& rect) {
  // With no rows the result stays -1, which the caller's check for more than 0 turns into a
  // failure.
  int best = -1;
  double distance = std::numeric_limits<double>::infinity();
  for (toolkit::Element* row : rows) {
    const double d = std::abs(rect(*row).top - top);
    // The strict comparison keeps the earlier row when two are equally far from the top. Rows
    // above the top count too, since the distance is absolute.
    if (d < distance) {
      distance = d;
      // The static_cast is valid only because the caller finds `rows` by the same type it passes
      // as Row.
      best = static_cast<const Row&>(row->component()).index();
    }
  }
  (void)test;
  return best;
}

// The expected row is worked out from the laid-out rectangles and not written as a number, so the
// test holds whatever height the rows of either style have.
TEST_F(MediaBrowseViewTest, BothListStylesReportTheRowNearestTheTopAfterPaging) {
  struct Case {
    ShowMediaBrowseArgs::UiStyle style;
    bool endorsed;
  };
  for (const Case& c : {Case{ShowMediaBrowseArgs::VERTICAL, false}, Case{ShowMediaBrowseArgs::VERTICAL_WITH_ENDORSEMENT, true}}) {
    reports_.clear();
    showCard(Items(12, c.style));
    // Showing the card gives exactly one report, which makes the second one below attributable to
    // the page.
    ASSERT_EQ(reports_.size(), 1u);
    performer_->forward();
    settle();
    ASSERT_EQ(reports_.size(), 2u) << c.style;
    const double top = 44;  // the card's padding above the list
    // Rectangles are taken in global coordinates, the same space in which `top` is measured.
    auto rect = [this](const toolkit::Element& e) { return globalRect(e); };
    // The two styles build different row types, and a search for the wrong one would find nothing,
    // so both the search and the template argument depend on the style.
    const int expected =
        c.endorsed
            ? NearestTop<MediaBrowseListItemWithEndorsementWidget>(
                  *this, find(ByType<MediaBrowseListItemWithEndorsementWidget>()), top, rect)
            : NearestTop<MediaBrowseVerticalItemWidget>(*this, find(ByType<MediaBrowseVerticalItemWidget>()), top, rect);
    // Without this check a list that never moved would pass, because row 0 would be both the
    // expected and the reported one.
    EXPECT_GT(expected, 0) << c.style;
    EXPECT_EQ(reports_.back().first, expected) << c.style;
    EXPECT_GT(reports_.back().second, reports_.back().first) << c.style;
  }
}

// Covers the handover of the shared performer: first from the carousel to the list, then from the
// list to nothing.
TEST_F(MediaBrowseViewTest, OnlyTheContainerOnScreenPagesAndAGoneOneLeavesNothingBehind) {
  showCard(Items(8));
  ASSERT_TRUE(performer_->forward && performer_->backward);
  // The list that replaces the carousel keeps its own paging, whatever order
  // the two states start and end in.
  mb::MediaBrowseModel vertical;
  *vertical.mutable_showmediabrowseargs() = Items(12, ShowMediaBrowseArgs::VERTICAL);
  // The new model reaches the card that is already mounted, so the carousel goes and the list
  // comes in the same update. The carousel's end must not clear the functions the list has put in.
  model_->setModel(Ref<mb::MediaBrowseModel>::Frozen(vertical));
  binding_.pump();
  ASSERT_EQ(find(ByType<MediaBrowseList>()).size(), 1u);
  ASSERT_TRUE(performer_->forward);
  performer_->forward();
  settle();
  // A forward function that still belonged to the carousel would leave the list at 0. Row 6 serves
  // only to reach the list's position.
  EXPECT_GT(positionOf(ByIndex<MediaBrowseVerticalItemWidget>(6)).pixels(), 0);

  // Once the card is gone a late command finds nothing to page.
  show(Make<toolkit::SizedBox>(std::nullopt, std::nullopt));
  binding_.pump();
  // The test holds its own reference to the performer, so it outlives the card and can be seen to
  // have been emptied. A function left in it would reach for a scroll position that is gone.
  EXPECT_FALSE(performer_->forward);
  EXPECT_FALSE(performer_->backward);
}

// Works on the view alone, with no card shown, so whatever runs can only come from the functions
// put into its performer here.
TEST_F(MediaBrowseViewTest, TheViewsCommandsRunThePagingThatIsInstalledAndAnswerAtOnce) {
  MediaBrowseView view;
  ferrane::CalleeContext context;
  // Before any carousel or list: nothing to run, the command still answers.
  auto early = view.scrollForward(context);
  // Nothing is pumped between the call and this check, so the future must already be complete when
  // the command returns, and the absence of a function must not count as an error.
  EXPECT_TRUE(early.isCompleted() && !early.hasError());
  std::vector<std::string> runs;
  // Stands in for what a carousel or list would install. The view looks the function up when the
  // command arrives, which is why one added after the first command still runs.
  view.performer()->forward = [&runs] { runs.push_back("forward"); };
  view.performer()->backward = [&runs] { runs.push_back("backward"); };
  // Calling backward first makes the expected order differ from the order of installation, so
  // swapped commands would be noticed.
  EXPECT_TRUE(view.scrollBackward(context).isCompleted());
  EXPECT_TRUE(view.scrollForward(context).isCompleted());
  EXPECT_EQ(runs, (std::vector<std::string>{"backward", "forward"}));
}

// Covers both forms of the request: item 4 has no element and is sent by index, while item 1
// carries one and is sent as that element.
TEST_F(MediaBrowseViewTest, ATapSendsTheIndexOrTheElementWithTheTapsInteractionId) {
  ShowMediaBrowseArgs args = Items(8);
  args.mutable_items(1)->mutable_interactiveelement()->mutable_clientinput()->set_clientinputname("media.PLAY");
  showCard(args);
  // In the 1280 px window item 4 starts at 44 + 4 * 320 = 1324, off screen. A page of 1152 px
  // brings it to 172, where a tap can reach it.
  performer_->forward();
  settle();
  tapAt(ByIndex<MediaBrowseCarouselItem>(4));
  settle();
  ASSERT_EQ(selected_.size(), 1u);
  // The case is checked as well as the value, since an unset index would read as 0 and say nothing
  // about which form was sent.
  EXPECT_EQ(selected_[0].MediaInteractiveElement_case(), mb::SelectMediaItemRequest::kItemIndex);
  EXPECT_EQ(selected_[0].itemindex(), 4);
  EXPECT_EQ(selected_[0].touchinteractionid().size(), 36u);

  // After the forward page item 1 lies at 364 - 1152 = -788, so the carousel has to go back before
  // it can be tapped.
  performer_->backward();
  settle();
  tapAt(ByIndex<MediaBrowseCarouselItem>(1));
  settle();
  ASSERT_EQ(selected_.size(), 2u);
  EXPECT_EQ(selected_[1].interactiveelement().clientinput().clientinputname(), "media.PLAY");
  // Both taps are made on the same card, so a different id shows that it isn't fixed once for the
  // card.
  EXPECT_NE(selected_[1].touchinteractionid(), selected_[0].touchinteractionid());
}

// The two containers differ when there are no items: a carousel keeps its header, while a list
// leaves it out.
TEST_F(MediaBrowseViewTest, TheStyleChoosesCarouselOrListAndAnEmptyListShowsNothing) {
  struct Case {
    std::optional<ShowMediaBrowseArgs::UiStyle> style;
    int items;
    bool carousel, list, header;
  };
  // An unset style, GRID_VIEW and UNKNOWN_UI_STYLE all lead to the carousel. Only the two vertical
  // styles give a list.
  for (const Case& c : {Case{std::nullopt, 0, true, false, true}, Case{ShowMediaBrowseArgs::GRID_VIEW, 2, true, false, true},
                        Case{ShowMediaBrowseArgs::UNKNOWN_UI_STYLE, 2, true, false, true},
                        Case{ShowMediaBrowseArgs::VERTICAL, 0, false, true, false},
                        Case{ShowMediaBrowseArgs::VERTICAL_WITH_ENDORSEMENT, 0, false, true, false},
                        Case{ShowMediaBrowseArgs::VERTICAL, 2, false, true, true}}) {
    ShowMediaBrowseArgs args = Items(c.items);
    if (c.style) {
      args.set_uistyle(*c.style);
    } else {
      // Items() sets a style on every call, so the unset case has to take it away again.
      args.clear_uistyle();
    }
    showCard(args);
    const std::string label = c.style ? ShowMediaBrowseArgs::UiStyle_Name(*c.style) : "unset";
    EXPECT_EQ(find(ByType<MediaBrowseCarousel>()).size(), c.carousel ? 1u : 0u) << label;
    EXPECT_EQ(find(ByType<MediaBrowseList>()).size(), c.list ? 1u : 0u) << label;
    EXPECT_EQ(find(ByType<MediaBrowseHeader>()).size(), c.header ? 1u : 0u) << label;
    // Rows with an endorsement are not part of this sum. The count still holds because the one
    // case with that style has no items.
    EXPECT_EQ(find(ByType<MediaBrowseCarouselItem>()).size() + find(ByType<MediaBrowseVerticalItemWidget>()).size(),
              size_t(c.items))
        << label;
  }
}

// All cases share the same metadata and family flag, so the differences in what is shown come from
// the title, the badges and the element type alone.
TEST_F(MediaBrowseViewTest, CarouselItemsShowTheirTextsBadgesAndTypeByTheirFields) {
  struct Case {
    const char* name;
    std::string title;
    std::vector<::orrindale::api::core_types::MediaBadge::BadgeType> badges;
    std::optional<int> veId;
    bool metadataShown, live;
    int type;
  };
  using Badge = ::orrindale::api::core_types::MediaBadge;
  // "untitled" loses its metadata and family badge although both fields are set. "live wins" lists
  // UPCOMING before LIVE, so the first badge doesn't simply decide. "upcoming only" sets type 0 on
  // purpose: a set 0 is used as it is and not replaced by the default 90602.
  for (const Case& c : {Case{"titled", "Film", {}, std::nullopt, true, false, 90602},
                        Case{"untitled", "", {}, std::nullopt, false, false, 90602},
                        Case{"live wins", "Film", {Badge::UPCOMING, Badge::LIVE}, std::nullopt, true, true, 90602},
                        Case{"upcoming only", "Film", {Badge::UPCOMING}, 0, true, false, 0},
                        Case{"own type", "Film", {Badge::LIVE}, 12345, true, true, 12345}}) {
    ShowMediaBrowseArgs args;
    MediaItem* item = args.add_items();
    item->set_title(c.title);
    item->set_formattedmetadata("2024 · Drama");
    item->set_isforfamilies(true);
    for (auto badge : c.badges) item->add_mediabadge()->set_badgetype(badge);
    // Tests whether the optional holds a value and not whether that value is zero, so the case
    // with type 0 really sets the field.
    if (c.veId) item->set_carouselitemveid(*c.veId);
    showCard(args);
    EXPECT_EQ(find(ByText("2024 · Drama")).size(), c.metadataShown ? 1u : 0u) << c.name;
    EXPECT_EQ(find(ByType<presenter::ForFamiliesBadge>()).size(), c.metadataShown ? 1u : 0u) << c.name;
    EXPECT_EQ(find(ByType<MediaBrowseLiveBadge>()).size(), c.live ? 1u : 0u) << c.name;
    std::vector<int> types;
    // The card nests several visual elements, so all their types are gathered and the expected
    // ones are looked for among them, whatever their order.
    for (toolkit::Element* e : find(ByType<visualelements::VisualElement>())) {
      types.push_back(static_cast<const visualelements::VisualElement&>(e->component()).args().veType.id());
    }
    EXPECT_NE(std::find(types.begin(), types.end(), c.type), types.end()) << c.name;
    EXPECT_NE(std::find(types.begin(), types.end(), kMediaBrowseCardVisualElement), types.end()) << c.name;
  }
}

// The same three texts are used for both styles: the duration comes first in a vertical row and
// last in one with an endorsement.
TEST_F(MediaBrowseViewTest, ListRowsShowTheirLinesInOrderAndAPlaceholderOnlyWithoutAnImage) {
  struct Case {
    ShowMediaBrowseArgs::UiStyle style;
    std::vector<std::string> order;
  };
  for (const Case& c : {Case{ShowMediaBrowseArgs::VERTICAL, {"3 min", "Song", "Live in 1999"}},
                        Case{ShowMediaBrowseArgs::VERTICAL_WITH_ENDORSEMENT, {"Song", "Live in 1999", "3 min"}}}) {
    ShowMediaBrowseArgs args;
    args.set_uistyle(c.style);
    MediaItem* item = args.add_items();
    item->set_title("Song");
    item->set_formattedmetadata("Live in 1999");
    item->set_formattedduration("3 min");
    showCard(args);
    // Comparing each line with the one before it is enough to prove the whole order. The strict
    // comparison also rejects two lines on the same height.
    for (size_t i = 1; i < c.order.size(); ++i) {
      EXPECT_LT(globalRect(ByText(c.order[i - 1])).top, globalRect(ByText(c.order[i])).top) << c.order[i];
    }
    // No image at all: the placeholder (the vertical row also shows one for
    // its missing badge picture).
    const size_t placeholders = c.style == ShowMediaBrowseArgs::VERTICAL ? 2 : 1;
    EXPECT_EQ(find(ByType<presenter::DefaultImage>()).size(), placeholders);
    // An image that is neither an address nor bytes: nothing in its place.
    args.mutable_items(0)->mutable_image()->set_width(100);
    showCard(args);
    EXPECT_EQ(find(ByType<presenter::DefaultImage>()).size(), placeholders - 1);
    EXPECT_TRUE(find(ByType<presenter::TLImage>()).empty());
  }
}

// The pill sits inside a row that can itself be tapped, so the test also makes sure that the tap
// goes no further than the pill.
TEST_F(MediaBrowseViewTest, AnEndorsementPillRunsItsElement) {
  ShowMediaBrowseArgs args;
  args.set_uistyle(ShowMediaBrowseArgs::VERTICAL_WITH_ENDORSEMENT);
  MediaItem* item = args.add_items();
  item->set_title("Podcast");
  item->mutable_endorsement()->set_endorsementtext("Recommended by Ana");
  item->mutable_endorsement()->mutable_endorsementinteraction()->mutable_clientinput()->set_clientinputname("open.ENDORSEMENT");
  showCard(args);
  tapAt(ByType<presenter::EndorsementPill>());
  settle();
  ASSERT_EQ(executed_.size(), 1u);
  EXPECT_EQ(executed_[0].clientinput().clientinputname(), "open.ENDORSEMENT");
  // A tap that reached the row as well would have left a selection here.
  EXPECT_TRUE(selected_.empty());
}

TEST_F(MediaBrowseViewTest, TheHeaderIconIsAsWideAsItsAspectRatioMakesIt) {
  struct Case {
    int width, height;
    double shown;
  };
  // The width is 44 * width / height: 200 by 100 gives 88, and 44 by 88 gives 22. Without a height
  // there is no ratio, and the icon is square at 44.
  for (const Case& c : {Case{200, 100, 88}, Case{100, 0, 44}, Case{0, 0, 44}, Case{44, 88, 22}}) {
    ::orrindale::api::core_types::Image icon;
    icon.set_width(c.width);
    // A height of 0 in the table means that the field is left unset, so no case sends an explicit
    // 0.
    if (c.height) icon.set_height(c.height);
    EXPECT_DOUBLE_EQ(MediaBrowseHeader::iconWidth(icon), c.shown) << c.width << "x" << c.height;
  }
  // An icon without an address shows nothing: the title starts the row.
  ShowMediaBrowseArgs args = Items(1);
  args.mutable_providericon()->set_width(200);
  args.mutable_providericon()->set_height(100);
  showCard(args);
  // 44 is the card's padding. An icon that took up room would push the title right by its 88 px or
  // more, even if its picture never appeared.
  EXPECT_DOUBLE_EQ(globalRect(ByText("Top picks")).left, 44);
}

TEST_F(MediaBrowseViewTest, TheCardMatchesItsGoldens) {
  // The pictures come over a real local connection, so the image widgets go through their usual
  // loading path. The server has to live until the last card is drawn.
  toolkit::testing::LoopbackServer server;
  server.route("GET", "/poster.png",
               toolkit::testing::Answer{.chunks = {SolidPng(64, 64, toolkit::Color(0xFF1A73E8), "poster.png")}});
  server.route("GET", "/logo.png",
               toolkit::testing::Answer{.chunks = {SolidPng(64, 64, toolkit::Color(0xFFEA4335), "logo.png")}});
  const std::string poster = server.url("/poster.png");
  // Takes the arguments by value and returns the changed copy, so each style gets its own. At 88
  // by 44 the header icon is shown 88 px wide.
  auto withIcon = [&](ShowMediaBrowseArgs args) {
    args.mutable_providericon()->set_sourceurl(server.url("/logo.png"));
    args.mutable_providericon()->set_width(88);
    args.mutable_providericon()->set_height(44);
    return args;
  };
  ShowMediaBrowseArgs carousel = withIcon(Items(8, ShowMediaBrowseArgs::HORIZONTAL, poster));
  carousel.mutable_items(0)->add_mediabadge()->set_badgetype(::orrindale::api::core_types::MediaBadge::LIVE);
  carousel.mutable_items(1)->set_isforfamilies(true);
  ShowMediaBrowseArgs vertical = withIcon(Items(4, ShowMediaBrowseArgs::VERTICAL, poster));
  // One row without an image puts the placeholder into the golden next to loaded posters.
  vertical.mutable_items(1)->clear_image();
  ShowMediaBrowseArgs endorsed = withIcon(Items(3, ShowMediaBrowseArgs::VERTICAL_WITH_ENDORSEMENT, poster));
  endorsed.mutable_items(0)->mutable_endorsement()->set_endorsementtext("Recommended by Ana");
  struct Case {
    const char* name;
    ShowMediaBrowseArgs args;
    TLTheme theme;
  };
  for (const Case& c : {Case{"carousel_light", carousel, TLTheme(presenter::lightThemeMode())},
                        Case{"carousel_dark", carousel, TLTheme(presenter::darkThemeMode())},
                        Case{"vertical_light", vertical, TLTheme(presenter::lightThemeMode())},
                        Case{"vertical_dark", vertical, TLTheme(presenter::darkThemeMode())},
                        Case{"endorsement_light", endorsed, TLTheme(presenter::lightThemeMode())}}) {
    showCard(c.args, c.theme);
    // Test time alone can't finish a real transfer, so this waits in real time and pumps on each
    // try to let arrived pictures into the tree. It is done when no pulsing widget is left, and
    // stops the test if that never happens.
    ASSERT_TRUE(toolkit::testing::AwaitRealCondition([&] {
      binding_.pump();
      return find(ByType<presenter::TLPulsingAnimationWidget>()).empty();
    })) << c.name;
    binding_.pump(toolkit::Milliseconds(400));  // past the pictures' fade-in
    binding_.pump();
    // The case name is part of the golden's name, so renaming a case also calls for a renamed
    // golden.
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), std::string("media_browse_") + c.name, 2))
        << c.name;
  }
}

}  // namespace
}  // namespace dockui::features::cards::media_browse
