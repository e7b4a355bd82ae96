/*
 * Drives the photo slideshow with a fake clock and checks when it slides, which picture it shows
 * and what it reports. The fixture puts the widget on screen with a model and two callbacks that
 * record taps and reported indices. Tests then move time forward in short frames and read the
 * widget's state between waits.
 */
#include "dockui/features/answers/local_place/screens/slideshow.h"

#include <gtest/gtest.h>

#include "dockui/features/testing/model_value.h"

#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/images/image_cache.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::answers::local_place {
namespace {

using toolkit::Make;
using toolkit::testing::ByType;
using SlideshowModel = ::orrindale::ferrane::tidelantern::features::local_place::SlideshowModel;

using Model = features::testing::ModelValue<SlideshowModel>;

// Each picture's address ends in its index, so the current and next address tell which photo the
// state has chosen.
SlideshowModel Photos(int count, int first = 0, const std::string& hero = "") {
  SlideshowModel model;
  model.mutable_place()->set_featureid("fid-tartine");
  for (int i = 0; i < count; ++i) {
    model.mutable_place()->add_imageitems()->mutable_image()->set_sourceurl("http://127.0.0.1:9/p" +
                                                                              std::to_string(i));
  }
  model.set_firstshownimageindex(first);
  model.set_herourl(hero);
  return model;
}

class SlideshowTest : public toolkit::testing::WidgetTest {
 protected:
  // The image cache is shared by the whole process. The slideshow is taken off the screen first
  // and a frame is run, so the widget is gone before the cache and its live images are cleared for
  // the next test.
  void TearDown() override {
    binding_.attachRoot(toolkit::SizedBox::Shrink());
    binding_.pump();
    toolkit::ImageCache::Instance().clear();
    toolkit::ImageCache::Instance().clearLiveImages();
  }
  void showSlideshow(SlideshowModel model) {
    model_ = std::make_shared<Model>(std::move(model));
    show(Make<presenter::InheritedTheme>(
        presenter::TLTheme(presenter::lightThemeMode()),
        Make<toolkit::Center>(Make<toolkit::SizedBox>(
            300.0, 200.0,
            Make<SlideshowWidget>(
                model_, [this] { ++taps_; }, [this](int index) { reported_.push_back(index); },
                toolkit::MakeValueKey("place_slideshow"))))));
  }
  // Needs exactly one slideshow on screen, so showSlideshow() comes first.
  SlideshowWidgetState& state() {
    return static_cast<SlideshowWidgetState&>(
        static_cast<toolkit::StatefulElement&>(findOne(ByType<SlideshowWidget>())).state());
  }
  // Frames every 100 ms for `duration` of clock time.
  void wait(toolkit::Duration duration) {
    // Many short frames let both the timer and the slide animation advance, as one long jump might
    // not. A duration that is not a multiple of 100 ms is rounded up: 250 ms would run three
    // frames.
    for (toolkit::Duration passed{0}; passed < duration; passed += toolkit::Milliseconds(100)) {
      binding_.pump(toolkit::Milliseconds(100));
    }
  }
  std::shared_ptr<Model> model_;
  std::vector<int> reported_;
  int taps_ = 0;
};

TEST_F(SlideshowTest, ThreePhotosSlideEveryTwentySecondsAndReportTheirIndex) {
  showSlideshow(Photos(3));
  EXPECT_TRUE(state().timerRunning());
  EXPECT_EQ(state().currentImageUrl(), "http://127.0.0.1:9/p0");
  EXPECT_EQ(state().nextImageUrl(), "http://127.0.0.1:9/p1");
  wait(toolkit::Seconds(19));
  EXPECT_TRUE(reported_.empty());
  wait(toolkit::Milliseconds(1500));  // 20.5 s: the slide of 250 ms is over
  EXPECT_EQ(reported_, (std::vector<int>{1}));
  wait(toolkit::Seconds(20));  // 40.5 s
  EXPECT_EQ(reported_, (std::vector<int>{1, 2}));
  wait(toolkit::Seconds(20));  // 60.5 s
  // After the last photo the index wraps around: (2 + 1) % 3 = 0.
  EXPECT_EQ(reported_, (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(state().currentImageIndex(), 0);
}

TEST_F(SlideshowTest, OnePhotoOrDisabledAnimationsNeverSlide) {
  showSlideshow(Photos(1));
  EXPECT_FALSE(state().timerRunning());
  // A new value for the model must not start the timer either, as long as there is a single photo.
  model_->set(Photos(1));
  binding_.pump();
  EXPECT_FALSE(state().timerRunning());
  wait(toolkit::Seconds(60));
  EXPECT_TRUE(reported_.empty());
  // With one photo, the next one is the same photo again.
  EXPECT_EQ(state().nextImageUrl(), state().currentImageUrl());

  // Set before the slideshow is shown. Three photos would otherwise slide every 20 seconds, so 60
  // quiet seconds show that the setting stops them.
  binding_.window().setAccessibilityFeatures({.flags = toolkit::AccessibilityFeatures::kDisableAnimations});
  showSlideshow(Photos(3));
  EXPECT_FALSE(state().timerRunning());
  wait(toolkit::Seconds(60));
  EXPECT_TRUE(reported_.empty());
  EXPECT_EQ(state().currentImageIndex(), 0);
}

TEST_F(SlideshowTest, StartsAtTheFirstShownIndexModuloTheCount) {
  showSlideshow(Photos(3, 7));
  // The first index may exceed the number of photos: 7 % 3 = 1.
  EXPECT_EQ(state().currentImageIndex(), 1);
  EXPECT_EQ(state().currentImageUrl(), "http://127.0.0.1:9/p1");
}

TEST_F(SlideshowTest, TheHeroPictureShowsUntilTheFirstSlide) {
  showSlideshow(Photos(3, 0, "http://127.0.0.1:9/hero=w448-h250"));
  EXPECT_EQ(state().heroUrl(), "http://127.0.0.1:9/hero=w448-h250");
  wait(toolkit::Seconds(19));
  EXPECT_EQ(state().heroUrl(), "http://127.0.0.1:9/hero=w448-h250");
  // Takes the clock from 19 to 20.5 seconds, past the first slide.
  wait(toolkit::Milliseconds(1500));
  EXPECT_EQ(reported_, (std::vector<int>{1}));
  // The hero stands in for the photo at index 0, so the first slide leads to index 1 and the hero
  // address is emptied.
  EXPECT_EQ(state().heroUrl(), "");
  EXPECT_EQ(state().currentImageUrl(), "http://127.0.0.1:9/p1");
  tapAt(ByType<SlideshowWidget>());
  EXPECT_EQ(taps_, 1);
}

}  // namespace
}  // namespace dockui::features::answers::local_place
