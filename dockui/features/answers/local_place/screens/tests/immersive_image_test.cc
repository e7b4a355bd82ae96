/*
 * Shows the full-screen photo page over a model value that the test can replace, with a bridge
 * that records the reported photo indices. The counter text tells which photo is in view: it
 * counts from one, while the model and the reports count from zero. The tests swipe, rebuild the
 * page and set a new value, then check the counter and that the swipe alone was reported.
 */
#include "dockui/features/answers/local_place/screens/immersive_image.h"

#include <gtest/gtest.h>

#include "dockui/features/testing/model_value.h"
#include "dockui/features/testing/pictures.h"

#include "dockui/presenter/widgets.geo_attributions/geo_metadata_widget.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/images/image_cache.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::answers::local_place {
namespace {

using toolkit::Make;
using toolkit::testing::ByText;
using toolkit::testing::ByType;
using SlideshowModel = ::orrindale::ferrane::tidelantern::features::local_place::SlideshowModel;

using Model = features::testing::ModelValue<SlideshowModel>;

class Reports final : public ImmersiveImageControllerBridge {
 public:
  Reports() : ImmersiveImageControllerBridge(nullptr) {}
  // Records the index and returns a finished future, so no report waits for outside work.
  toolkit::Future<void> onDisplayedImageChange(int index) override {
    indices.push_back(index);
    return toolkit::MakeFuture();
  }
  std::vector<int> indices;
};

class ImmersiveImageTest : public features::testing::PictureTest {
 protected:
  static SlideshowModel Photos(int count, int first) {
    SlideshowModel model;
    for (int i = 0; i < count; ++i) {
      model.mutable_place()->add_imageitems()->mutable_image()->set_sourceurl("http://127.0.0.1:9/p" +
                                                                                std::to_string(i));
    }
    model.set_firstshownimageindex(first);
    return model;
  }
  void showPhotos(int count, int first) {
    model_ = std::make_shared<Model>(Photos(count, first));
    showModel();
  }
  // The page over the current model, as a rebuild from above makes it anew.
  void showModel() {
    // Makes a new widget with the same model and bridge, so a second call updates the page already
    // shown and its state can carry over.
    show(Make<presenter::InheritedTheme>(presenter::TLTheme(presenter::darkThemeMode()),
                                         Make<ImmersiveImageWidget>(model_, reports_)));
  }
  std::shared_ptr<Model> model_;
  std::shared_ptr<Reports> reports_ = std::make_shared<Reports>();
};

TEST_F(ImmersiveImageTest, OpensAtTheFirstShownPhotoAndReportsTheSwipedOne) {
  showPhotos(7, 2);
  EXPECT_EQ(find(ByText("3 of 7")).size(), 1u);
  // A photo without a metadata record shows no attribution.
  for (toolkit::Element* e : find(ByType<presenter::GeoMetadataWidget>())) {
    EXPECT_FALSE(static_cast<const presenter::GeoMetadataWidget&>(e->component()).metadata().has_value());
  }
  // A fling to the left brings in the next photo, from index 2 to 3.
  flingAt(ByText("3 of 7"), {-600, 0}, 2000);
  pumpUntilSettled();
  EXPECT_EQ(find(ByText("4 of 7")).size(), 1u);
  // The counter ends 24 pixels before the right edge of the 1280-pixel window, at 1256.
  EXPECT_EQ(globalRect(ByText("4 of 7")).right, 1280 - 24);
  // Opening at index 2 reports nothing; the list holds the swiped-to index alone.
  EXPECT_EQ(reports_->indices, (std::vector<int>{3}));
}

TEST_F(ImmersiveImageTest, ARebuildKeepsThePhotoInViewAndANewValueOpensAtItsPhoto) {
  showPhotos(7, 2);
  flingAt(ByText("3 of 7"), {-600, 0}, 2000);
  pumpUntilSettled();
  ASSERT_EQ(find(ByText("4 of 7")).size(), 1u);
  // The view builds its page again: the swiped-to photo stays.
  showModel();
  pumpUntilSettled();
  EXPECT_EQ(find(ByText("4 of 7")).size(), 1u);
  // A new value of the model opens at its own first photo.
  model_->set(Photos(7, 5));
  pumpUntilSettled();
  EXPECT_EQ(find(ByText("6 of 7")).size(), 1u);
  EXPECT_EQ(globalRect(ByText("6 of 7")).right, 1280 - 24);
  // Neither the rebuild nor the jump to the new value's photo adds a report.
  EXPECT_EQ(reports_->indices, (std::vector<int>{3}));
}

}  // namespace
}  // namespace dockui::features::answers::local_place
