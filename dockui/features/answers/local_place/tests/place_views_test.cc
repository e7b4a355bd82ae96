// The four place view types and their host-side views, shown through the view
// harness with fake controllers.
#include "dockui/features/answers/local_place/views/place_views.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/client/portals.h"
#include "dockui/client/testing/view_testing.h"
#include "dockui/features/answers/local_place/screens/immersive_image.h"
#include "dockui/features/answers/local_place/screens/place_detail_page.h"
#include "dockui/features/answers/local_place/screens/place_list_page.h"
#include "dockui/presenter/feature_headers/feature_headers.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/images/image_cache.h"
#include "platform/toolkit/navigation/navigator.h"
#include "platform/toolkit/widgets/text.h"
#include "dockui/features/answers/local_place/place_views.view_types.ferrane.h"

namespace dockui::features::answers::local_place {
namespace {

using ::ferrane::Ref;
using ::ferrane::client::SkeinViewPortalService;

// Calls in the order they arrive, each as one string such as "image 2". It is held by shared_ptr
// so that the fixture and the fake controllers append to the same list, and a test can check one
// sequence across several controllers.
struct Journal {
  std::vector<std::string> calls;
};

// Stands in for the list view's controller. Each call is journaled before its future is returned,
// so once settle() has run a test can check both the entry and the view's completed future.
class FakeListController final : public ferrane::LifecycleHost, public lp::PlaceListViewController {
 public:
  explicit FakeListController(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
  toolkit::Future<void> onViewContributionPolicy(ferrane::CalleeContext&) override {
    journal_->calls.push_back("policy");
    return toolkit::MakeFuture();
  }
  // Only the nested feature id is journaled: an item whose place has the id "f7" gives "selected
  // f7", which shows that the model arrived with its content.
  toolkit::Future<void> onPlaceSelected(ferrane::CalleeContext&, Ref<lp::PlaceItemModel> item) override {
    journal_->calls.push_back("selected " + item->placeitem().place().featureid());
    return toolkit::MakeFuture();
  }

 private:
  std::shared_ptr<Journal> journal_;
};

class FakePhotoController final : public ferrane::LifecycleHost, public lp::ImmersiveImageViewController {
 public:
  explicit FakePhotoController(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
  // Unwraps the index just as it was sent, without turning it into a position counted from one:
  // the third photo gives "image 2".
  toolkit::Future<void> onDisplayedImageChange(ferrane::CalleeContext&, Ref<google::protobuf::Int32Value> index) override {
    journal_->calls.push_back("image " + std::to_string(index->value()));
    return toolkit::MakeFuture();
  }

 private:
  std::shared_ptr<Journal> journal_;
};

// Each method of this controller goes through record(), with a prefix of its own, so a call that
// reaches the wrong method shows up as a different journal entry.
class FakeDetailController final : public ferrane::LifecycleHost, public lp::PlaceDetailViewController {
 public:
  explicit FakeDetailController(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
  toolkit::Future<void> showImmersiveImages(ferrane::CalleeContext&, Ref<ShowLocalPlaceArgs> place) override {
    return record("images " + place->featureid());
  }
  toolkit::Future<void> showImmersiveMap(ferrane::CalleeContext&, Ref<ShowLocalPlaceArgs> place) override {
    return record("map " + place->featureid());
  }
  toolkit::Future<void> showImmersiveStreetView(ferrane::CalleeContext&, Ref<ShowLocalPlaceArgs> place) override {
    return record("street view " + place->featureid());
  }
  toolkit::Future<void> onViewContributionPolicy(ferrane::CalleeContext&) override { return record("policy"); }
  toolkit::Future<void> onDisplayedImageChange(ferrane::CalleeContext&, Ref<google::protobuf::Int32Value> index) override {
    return record("image " + std::to_string(index->value()));
  }
  // The element is identified by its interaction logging id alone; a test that sets the id to
  // "call" expects "execute call".
  toolkit::Future<void> executeInteractiveElement(ferrane::CalleeContext&,
                                                  Ref<orrindale::api::core_types::InteractiveElement> element) override {
    return record("execute " + element->interactionloggingid());
  }

 private:
  // Appends the entry at once, before the future exists, so the journal keeps the order of the
  // calls and not the order in which their answers are handled.
  toolkit::Future<void> record(std::string call) {
    journal_->calls.push_back(std::move(call));
    return toolkit::MakeFuture();
  }
  std::shared_ptr<Journal> journal_;
};

// For HtmlView, whose view type has no controller interface. The constructor takes the journal
// only so that showNew() can be given the same arguments as for the other views; it keeps nothing.
class NoController final : public ferrane::LifecycleHost {
 public:
  explicit NoController(std::shared_ptr<Journal>) {}
};

class PlaceViewsTest : public ferrane::client::testing::ViewTest {
 protected:
  // Matches the four descriptors that the tests below pass to showNew().
  std::vector<const ferrane::client::ViewFactoryInternal*> viewFactories() const override {
    return {&placeListViewFactory, &placeDetailViewFactory, &immersiveImageViewFactory, &htmlViewFactory};
  }


  // Shows the view of `handle` full-window inside a themed navigator, as the
  // app's screen does.
  void pumpOnScreen(const Ref<ferrane::client::portals::ViewHandle>& handle) {
    showOnScreen(handle);
    settle();
  }
  // The same for a view with pictures: their fetches end on the HTTP client's
  // thread, in real time (late on a busy machine), and their placeholders
  // pulse until then. Pumps frames until `shown` is on screen and no picture
  // is still being fetched, then settles; the bound only guards against a hang.
  void pumpOnScreenWithPictures(const Ref<ferrane::client::portals::ViewHandle>& handle,
                                const toolkit::testing::Finder& shown) {
    showOnScreen(handle);
    settleWithPictures(shown);
  }
  // Pumps frames until `shown` is on screen and no picture is still being
  // fetched, then settles.
  void settleWithPictures(const toolkit::testing::Finder& shown) {
    // Each round first runs the isolate's waiting work and then pumps a frame, so that a fetch
    // that has just ended can reach the widgets before the condition is checked.
    const bool fetched = isolate_.runUntil(
        [&] {
          isolate_.runUntilIdle();
          binding_.pump();
          // Both halves are needed. Before the page has been mounted no picture has been asked
          // for, so the pending count is already 0 and would end the wait too early if `shown`
          // were not checked as well.
          return !find(shown).empty() && toolkit::ImageCache::Instance().pendingImageCount() == 0;
        },
        kPictureLimit);
    // In a helper, ASSERT_TRUE returns from the helper only: settle() is skipped, but the calling
    // test goes on to its own checks. The message names the finder because either half of the
    // condition may have failed.
    ASSERT_TRUE(fetched) << "the pictures were still being fetched, or " << shown.description << " never showed";
    settle();
  }
  void showOnScreen(const Ref<ferrane::client::portals::ViewHandle>& handle) {
    // Set before the view is shown, so that its first layout already has this size. The photo test
    // works out an edge from the width of 1280.
    setWindow({1280, 800});
    // The theme scope lies outside the navigator, so what is pushed on the navigator, such as the
    // about-ratings dialog, is themed as well as the page. Both lambdas capture the handle by
    // value, since the route may be built after this method has returned and its reference
    // parameter is gone.
    showView(toolkit::Make<presenter::ThemeScope>(
        themes_, toolkit::Navigator::Make({.initialRoute = [handle]() -> toolkit::RouteRef {
          return toolkit::PageRoute::Make([handle](toolkit::BuildContext&) -> toolkit::ComponentRef {
            return toolkit::Make<ferrane::client::Portal>(handle);
          });
        }})));
  }

  // Real time, not pumped test time, because the fetches end on another thread.
  static constexpr toolkit::Duration kPictureLimit = toolkit::Seconds(60);

  // googletest makes a new fixture object for each test, so the journal starts empty every time.
  // Within a test it is not cleared, so later checks list the earlier calls too.
  std::shared_ptr<Journal> journal_ = std::make_shared<Journal>();
  std::shared_ptr<presenter::ThemeProvider> themes_ =
      std::make_shared<presenter::ThemeProvider>(presenter::TLTheme(presenter::lightThemeMode()));
};

// Reads only the descriptors and factories, so it needs neither the fixture nor a shown view.
TEST(PlaceViewTypesTest, EachViewTypeHasItsIdDescriptorNameAndInterfaces) {
  // `controller` and `commands` say whether the view type has that interface at all; `model` is
  // the full name of its model's message type.
  struct Case {
    const ferrane::client::ViewTypeDescriptor* descriptor;
    const ferrane::client::ViewFactoryInternal* factory;
    std::string id;
    std::string name;
    bool controller;
    bool commands;
    std::string model;
  };
  // Starts with the space and the opening parenthesis of an id; each case adds its file name and
  // the closing parenthesis. The ids are spelled out in full here, so a change to a generated one
  // fails the test.
  const std::string lib = " (/orrindale.ferrane.tidelantern.features.local_place/lib/src/";
  const std::string pkg = "orrindale.ferrane.tidelantern.features.local_place.";
  // The list view alone has commands, and the HTML view alone has no controller. The detail and
  // photo views share the model type SlideshowModel, so the model name cannot tell them apart, but
  // the id can.
  const std::vector<Case> cases = {
      {&placeListViewDescriptor, &placeListViewFactory, "PlaceListView" + lib + "place_list_view.vantle)",
       "placeListViewDescriptor", true, true, "orrindale.api.client_op.ui.ShowLocalPlaceListArgs"},
      {&placeDetailViewDescriptor, &placeDetailViewFactory, "PlaceDetailView" + lib + "place_detail_view.vantle)",
       "placeDetailViewDescriptor", true, false, pkg + "SlideshowModel"},
      {&immersiveImageViewDescriptor, &immersiveImageViewFactory,
       "ImmersiveImageView" + lib + "immersive_image_view.vantle)", "immersiveImageViewDescriptor", true, false,
       pkg + "SlideshowModel"},
      {&htmlViewDescriptor, &htmlViewFactory, "HtmlView" + lib + "html_view.vantle)", "htmlViewDescriptor", false,
       false, pkg + "HtmlModel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.descriptor->id, c.id);
    EXPECT_EQ(c.descriptor->name, c.name);
    // The descriptor and the factory are checked against the same two flags, so an interface
    // present on one side and missing on the other fails.
    EXPECT_EQ(c.descriptor->controllerDescriptor != nullptr, c.controller);
    EXPECT_EQ(static_cast<bool>(c.descriptor->createCommandsClient), c.commands);
    EXPECT_EQ(c.factory->descriptor, c.descriptor);
    EXPECT_EQ(c.factory->commandsDescriptor != nullptr, c.commands);
    EXPECT_EQ(static_cast<bool>(c.factory->createControllerClient), c.controller);
    ferrane::AnyRef model = c.descriptor->createEmptyModel();
    EXPECT_EQ(model.typeName(), c.model);
    // A size of 0 bytes means that the new model has no field set, not even one set explicitly to
    // an empty value.
    EXPECT_EQ(model.get().ByteSizeLong(), 0u);
    auto handle =
        c.descriptor->createViewHandle(Ref<::orrindale::ferrane::client::core::impl::ViewHostInterfaceHandle>());
    // Reads the type id back out of the handle. A default-made host handle is enough above,
    // because nothing else in the view handle is looked at.
    EXPECT_EQ(SkeinViewPortalService::extract(handle).typedescriptor(), c.id);
  }
}

// Drives the commands from the controller's side, through the proxy, and lets the test play the
// part of the carousel.
TEST_F(PlaceViewsTest, ListScrollCommandsRunTheCarouselsCallbacksOnceSet) {
  auto shown = showNew<PlaceListView, ShowLocalPlaceListArgs, FakeListController, lp::PlaceListCommandsClient>(
      placeListViewDescriptor, journal_);
  // The view is dereferenced further down, so the test has to stop here if none was made.
  ASSERT_NE(shown.view, nullptr);
  // The commands client comes as a future, which is why settle() runs before value() is read.
  auto commands = shown.proxy->commands();
  settle();
  ASSERT_TRUE(commands.hasValue());

  // No carousel has set its scroll functions: the command still answers.
  auto early = commands.value()->scrollRight();
  settle();
  EXPECT_TRUE(early.hasValue());

  std::vector<std::string> scrolls;
  // The view hands out the very object that its scroll commands use, so functions set here take
  // effect without a rebuild.
  shown.view->navigationCallbacks()->onScrollLeft = [&scrolls] { scrolls.push_back("left"); };
  shown.view->navigationCallbacks()->onScrollRight = [&scrolls] { scrolls.push_back("right"); };
  // Right is sent before left on purpose: the expected {"right", "left"} then shows that each
  // command runs its own function and that they run in the order sent.
  auto right = commands.value()->scrollRight();
  auto left = commands.value()->scrollLeft();
  settle();
  EXPECT_TRUE(right.hasValue());
  EXPECT_TRUE(left.hasValue());
  EXPECT_EQ(scrolls, (std::vector<std::string>{"right", "left"}));
  EXPECT_TRUE(buildErrors().empty());
}

// Calls the views' reporting methods directly, with no page on screen, and checks what reaches the
// two controllers.
TEST_F(PlaceViewsTest, ListAndPhotoViewsReportToTheirControllers) {
  auto list = showNew<PlaceListView, ShowLocalPlaceListArgs, FakeListController, lp::PlaceListCommandsClient>(
      placeListViewDescriptor, journal_);
  // No commands client is named here, because this view type has no commands interface.
  auto photos = showNew<ImmersiveImageView, lp::SlideshowModel, FakePhotoController>(
      immersiveImageViewDescriptor, journal_);
  ASSERT_NE(list.view, nullptr);
  ASSERT_NE(photos.view, nullptr);
  lp::PlaceItemModel item;
  item.mutable_placeitem()->mutable_place()->set_featureid("f7");
  auto selected = list.view->placeSelected(item);
  auto policy = list.view->viewContributionPolicy();
  // This report returns no future to check, so the journal entry is the only proof that it
  // arrived.
  photos.view->displayedImageChanged(2);
  settle();
  EXPECT_TRUE(selected.hasValue());
  EXPECT_TRUE(policy.hasValue());
  // Both controllers write to one journal, so this also checks the order across the two views: the
  // list view's calls come first, then the photo view's.
  EXPECT_EQ(journal_->calls, (std::vector<std::string>{"selected f7", "policy", "image 2"}));
}

// The whole path for the list: the model set through the proxy reaches the carousel, and taps in
// the carousel come back as controller calls.
TEST_F(PlaceViewsTest, ListViewShowsTheCarouselOfItsModelAndReportsTapsToTheController) {
  auto shown = showNew<PlaceListView, ShowLocalPlaceListArgs, FakeListController, lp::PlaceListCommandsClient>(
      placeListViewDescriptor, journal_);
  ASSERT_NE(shown.view, nullptr);
  // The future of the model change is dropped; settle() below lets the change reach the view
  // before the view is put on screen.
  shown.proxy->setModel([](ShowLocalPlaceListArgs& model) {
    for (const char* name : {"Tartine", "Arsicault"}) {
      auto* place = model.add_items()->mutable_place();
      place->set_name(name);
      // Gives "fid-Tartine" and "fid-Arsicault", so a journal entry tells which of the two places
      // was tapped.
      place->set_featureid(std::string("fid-") + name);
      place->set_categoricaltype(ShowLocalPlaceArgs::DINING);
      place->mutable_address()->set_formattedaddress("1 Main St");
    }
  }).detach();
  settle();
  pumpOnScreen(shown.proxy->viewHandle());
  auto pages = find(toolkit::testing::ByType<PlaceListWidget>());
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(find(toolkit::testing::ByType<PlaceCarouselItem>()).size(), 2u);
  // The carousel fills the very callbacks the view's scroll commands run.
  EXPECT_EQ(static_cast<const PlaceListWidget&>(pages[0]->component()).navigationCallbacks(),
            shown.view->navigationCallbacks());
  EXPECT_TRUE(static_cast<bool>(shown.view->navigationCallbacks()->onScrollRight));

  // The number in the key counts from zero, so this is the title of the second place, Arsicault.
  tapAt(toolkit::testing::ByKey(toolkit::MakeValueKey("place_title_1")));
  settle();
  EXPECT_EQ(journal_->calls, (std::vector<std::string>{"selected fid-Arsicault"}));

  // The about-ratings dialog's "Learn more" asks the controller for the policy.
  tapAt(toolkit::testing::ByText("About ratings"));
  settle();
  ASSERT_EQ(find(toolkit::testing::ByText("Learn more")).size(), 1u);
  tapAt(toolkit::testing::ByText("Learn more"));
  settle();
  // The tap must also close the dialog, not only send the request.
  EXPECT_TRUE(find(toolkit::testing::ByText("Learn more")).empty());
  // The earlier tap is still in the journal; the new call is the second entry.
  EXPECT_EQ(journal_->calls, (std::vector<std::string>{"selected fid-Arsicault", "policy"}));
  // Adds one failure for each build error, so the report shows their texts and not just that there
  // were some.
  for (const std::string& error : buildErrors()) ADD_FAILURE() << error;
}

TEST_F(PlaceViewsTest, PhotoViewShowsThePhotosOfItsModelFromTheFirstShownOne) {
  auto shown = showNew<ImmersiveImageView, lp::SlideshowModel, FakePhotoController>(
      immersiveImageViewDescriptor, journal_);
  ASSERT_NE(shown.view, nullptr);
  // The photo URLs point at the local machine. The test waits only for the fetches to end and does
  // not check that any picture was loaded.
  shown.proxy->setModel([](lp::SlideshowModel& model) {
    for (int i = 0; i < 3; ++i) {
      model.mutable_place()->add_imageitems()->mutable_image()->set_sourceurl("http://127.0.0.1:9/p" +
                                                                               std::to_string(i));
    }
    // Counted from zero: index 1 of three photos is shown as "2 of 3".
    model.set_firstshownimageindex(1);
  }).detach();
  settle();
  pumpOnScreenWithPictures(shown.proxy->viewHandle(), toolkit::testing::ByType<ImmersiveImageWidget>());
  EXPECT_EQ(find(toolkit::testing::ByType<ImmersiveImageWidget>()).size(), 1u);
  // The view was built with its empty model first: still the page opens at
  // the photo the model names.
  EXPECT_EQ(find(toolkit::testing::ByText("2 of 3")).size(), 1u);
  // The counter ends 24 short of the right edge of the 1280 wide window, at 1256.
  EXPECT_EQ(globalRect(toolkit::testing::ByText("2 of 3")).right, 1280 - 24);
  // A swipe shows the next photo and reports it to the controller.
  flingAt(toolkit::testing::ByText("2 of 3"), {-600, 0}, 2000);
  // The swipe may start another fetch, so the pictures are waited for again before the counter is
  // read.
  settleWithPictures(toolkit::testing::ByText("3 of 3"));
  EXPECT_EQ(find(toolkit::testing::ByText("3 of 3")).size(), 1u);
  // Index 2 is the third photo. It is the only entry, so opening the page at index 1 was not
  // itself reported as a change.
  EXPECT_EQ(journal_->calls, (std::vector<std::string>{"image 2"}));
  for (const std::string& error : buildErrors()) ADD_FAILURE() << error;
}

TEST_F(PlaceViewsTest, DetailViewShowsThePlacePageAndReportsToTheController) {
  auto shown = showNew<PlaceDetailView, lp::SlideshowModel, FakeDetailController>(placeDetailViewDescriptor, journal_);
  ASSERT_NE(shown.view, nullptr);
  // The fields serve the taps below: the map image leads to the "map" call, and the phone number
  // with its interactive element to the "execute" call.
  shown.proxy->setModel([](lp::SlideshowModel& model) {
    auto* place = model.mutable_place();
    place->set_name("Tartine Bakery");
    place->set_featureid("fid-tartine");
    place->set_rating(4.5);
    place->set_phonenumber("+1 415-487-2600");
    place->mutable_callphonenumber()->mutable_interactiveelement()->set_interactionloggingid("call");
    place->mutable_maplocationimage()->set_sourceurl("http://127.0.0.1:9/map");
  }).detach();
  settle();
  pumpOnScreenWithPictures(shown.proxy->viewHandle(), toolkit::testing::ByType<PlaceDetailWidget>());
  auto pages = find(toolkit::testing::ByType<PlaceDetailWidget>());
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(find(toolkit::testing::ByText("Tartine Bakery")).size(), 1u);
  // The view builds one page: a second build gives the same, already started one.
  toolkit::BuildContext& context = *pages[0];
  // build() does not use its context, so the element of the page already on screen can be passed
  // for it.
  EXPECT_EQ(shown.view->build(context), shown.view->build(context));

  // The map image is the only picture in this model, so the holder can be found by its type alone.
  tapAt(toolkit::testing::ByType<presenter::internal::ImageHolder>());
  tapAt(toolkit::testing::ByText("+1 415-487-2600"));
  settle();
  EXPECT_EQ(journal_->calls, (std::vector<std::string>{"map fid-tartine", "execute call"}));

  // The about-ratings dialog's "Learn more" asks the controller for the policy.
  tapAt({[](const toolkit::Element& e) {
           // dynamic_cast gives null for an element whose component is not an icon, so `icon` is
           // tested before its arguments are read.
           const auto* icon = dynamic_cast<const toolkit::Icon*>(&e.component());
           return icon && icon->args().icon.codePoint == 0xE88E;
         },
         "the about-ratings icon"});
  settle();
  tapAt(toolkit::testing::ByText("Learn more"));
  settle();
  // The two earlier calls stay in the journal, so this also shows that opening the dialog called
  // nothing.
  EXPECT_EQ(journal_->calls, (std::vector<std::string>{"map fid-tartine", "execute call", "policy"}));
  for (const std::string& error : buildErrors()) ADD_FAILURE() << error;
}

TEST_F(PlaceViewsTest, HtmlViewShowsItsWebViewInsideTheTaggedVisualElementOnly) {
  // The page's web view stands in as another view of the harness.
  auto page = showNew<PlaceListView, ShowLocalPlaceListArgs, FakeListController, lp::PlaceListCommandsClient>(
      placeListViewDescriptor, journal_);
  ASSERT_NE(page.view, nullptr);
  // The view gets a model but no controller calls, so the journal passed here stays unused.
  auto shown = showNew<HtmlView, lp::HtmlModel, NoController>(htmlViewDescriptor, journal_);
  ASSERT_NE(shown.view, nullptr);
  // Before its web view is set up the page shows nothing.
  EXPECT_EQ(find(toolkit::testing::ByType<ferrane::client::Portal>()).size(), 1u);
  // The handle of the list view serves as the web view's handle. The lambda holds it by value and
  // copies the message into the model.
  auto webView = page.proxy->viewHandle();
  shown.proxy->setModel([webView](lp::HtmlModel& model) { *model.mutable_webviewhandle() = *webView; }).detach();
  settle();
  pumpView(shown.proxy->viewHandle(), toolkit::Size(400, 300));
  // Without a tag: the portal alone (inside the harness's own portal).
  auto portals = find(toolkit::testing::ByType<ferrane::client::Portal>());
  // One portal is the harness's, around HtmlView; the other is HtmlView's own, around the page.
  ASSERT_EQ(portals.size(), 2u);
  EXPECT_TRUE(find(toolkit::testing::ByType<presenter::RilkVisualElement>()).empty());

  // Sets only the tag. The web view handle from the first change stays in the model, as the portal
  // count below confirms.
  shown.proxy->setModel([](lp::HtmlModel& model) {
    model.mutable_visualelementtag()->set_id(69628);
    // With a config set, build() makes the element type from the id and the config, not from the
    // id alone.
    model.mutable_visualelementtag()->mutable_config()->set_name("Map");
  }).detach();
  settle();
  pumpView(shown.proxy->viewHandle(), toolkit::Size(400, 300));
  ASSERT_EQ(find(toolkit::testing::ByType<presenter::RilkVisualElement>()).size(), 1u);
  // Still two portals: the visual element wraps the web view's portal and does not replace it.
  EXPECT_EQ(find(toolkit::testing::ByType<ferrane::client::Portal>()).size(), 2u);
  for (const std::string& error : buildErrors()) ADD_FAILURE() << error;
}

}  // namespace
}  // namespace dockui::features::answers::local_place
