/*
 * Drives TLImage through its states on the test binding's clock and reads the outcome from pixels,
 * from the element tree and from captured log records. Many cases mount a picture in a 100 × 100
 * box with showBox, move time on with pump and look at the colour in the centre, which tells
 * picture, placeholder and error apart. HangingImage puts the end of a load in the test's hands,
 * so that fades, timeouts and late deliveries can be timed. Further cases cover the pulsing
 * placeholder, the thumbnail composition and the default images.
 */
#include "dockui/presenter/widgets.image/tl_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "dockui/framework/logging.h"
#include "dockui/presenter/widgets.image/tests/image_widget_test.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/images/image_cache.h"
#include "platform/toolkit/localization/asset_bundle.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/pictures/vector_picture.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::presenter {
namespace {

using toolkit::Color;
using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::Milliseconds;
using toolkit::testing::ByKey;
using toolkit::testing::ByType;

// The picture and the placeholder differ strongly in red and green, so a half-finished fade can be
// told from both its ends.
constexpr uint32_t kPicture = 0xFF43A047, kPlaceholder = 0xFFE53935, kError = 0xFF1E88E5;

// An 8 × 8 PNG of one colour, made by ImageMagick.
std::vector<uint8_t> PngBytes(uint32_t argb) {
  // Room for '#', six digits and the terminator. The mask below drops the alpha byte, which would
  // otherwise make eight digits: 0xFF43A047 becomes "#43A047".
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%06X", argb & 0xFFFFFF);
  std::string path = toolkit::testing::TestOutputPath(std::string("picture_") + (hex + 1) + ".png");
  std::string command = std::string("convert -size 8x8 xc:'") + hex + "' PNG32:" + path;
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to return
  // one.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A provider whose load never finishes until the test delivers it.
class HangingImage final : public toolkit::ImageProvider {
 public:
  // Each call stores a fresh completer, so deliver reaches the latest load. The method is const,
  // hence the mutable member.
  std::shared_ptr<toolkit::ImageStreamCompleter> load(const toolkit::ImageKey&,
                                                       const toolkit::DecoderCallback&) const override {
    completer = std::make_shared<toolkit::ImageStreamCompleter>();
    return completer;
  }
  std::string toString() const override { return "HangingImage()"; }
  // Delivers a picture of one colour (to the listeners, later).
  void deliver(uint32_t argb) const {
    // The completer exists once the provider has been resolved, so the picture must be mounted
    // before this is called. A failing ASSERT leaves this method alone; the calling test runs on.
    ASSERT_TRUE(completer);
    toolkit::Image picture = toolkit::Image::DecodePng(PngBytes(argb));
    completer->setImage({.image = std::make_shared<const toolkit::Image>(std::move(picture))});
  }
  mutable std::shared_ptr<toolkit::ImageStreamCompleter> completer;
};

class TLImageTest : public testing::ImageWidgetTest {
 protected:

  // A light-themed 100 × 100 box holding `child`.
  void showBox(ComponentRef child) {
    show(Make<InheritedTheme>(TLTheme(lightThemeMode()),
                              Make<toolkit::Align>(toolkit::Alignment::TopLeft(),
                                                   Make<toolkit::SizedBox>(100, 100, std::move(child)))));
  }
  // Passes the same placeholder_ object every time, as TLImageState compares placeholders by
  // identity and would restart the load for a new one. kFill stretches the 8 × 8 picture over the
  // 100 × 100 box, so that it reaches the sampled centre.
  std::shared_ptr<const TLImage> image(toolkit::ImageProviderRef provider, ComponentRef errorWidget = nullptr) {
    return Make<TLImage>(TLImage::Args{.image = toolkit::ImageView::Make(provider, {.drawing = {.width = 100,
                                                                                                .height = 100,
                                                                                                .fit = toolkit::BoxFit::kFill}}),
                                       .placeholder = placeholder_,
                                       .errorWidget = errorWidget});
  }
  uint32_t centre() { return binding_.renderImage().pixel(50, 50).value; }
  // One while the placeholder is mounted, also under a picture still fading in; zero once the fade
  // has ended and a frame was built.
  size_t placeholders() { return find(ByKey(placeholderKey_)).size(); }

  // Declared before placeholder_, whose initialiser uses it: members are initialised in order of
  // declaration.
  toolkit::KeyRef placeholderKey_ = toolkit::MakeValueKey("placeholder");
  ComponentRef placeholder_ = toolkit::Container::Make({.color = Color(kPlaceholder), .key = placeholderKey_});
};

TEST_F(TLImageTest, ACachedPictureShowsAtOnceAtFullOpacity) {
  auto provider = std::make_shared<const toolkit::MemoryImage>(
      std::make_shared<const std::vector<uint8_t>>(PngBytes(kPicture)));
  // Load it into the cache first.
  toolkit::ImageStream warm = provider->resolve({});
  bool loaded = false;
  toolkit::ImageStreamListener listener([&](const toolkit::ImageInfo&, bool) { loaded = true; });
  warm.addListener(listener);
  isolate_.runUntilIdle();
  ASSERT_TRUE(loaded);

  showBox(image(provider));
  // Read before a further pump: a synchronous delivery starts the fade at its end, so the first
  // frame already has the full colour.
  EXPECT_EQ(centre(), kPicture);
  binding_.pump();
  EXPECT_EQ(placeholders(), 0u);
  warm.removeListener(listener);
}

TEST_F(TLImageTest, AnUncachedPictureFadesInOverThePlaceholder) {
  auto later = std::make_shared<const HangingImage>();
  showBox(image(later));
  EXPECT_EQ(centre(), kPlaceholder);
  binding_.pump(Milliseconds(100));
  EXPECT_EQ(centre(), kPlaceholder);
  later->deliver(kPicture);
  binding_.pump();  // delivered: the fade starts
  // 170 of 350 ms is about half the fade. Green runs from 57 to 160 and red from 229 to 67;
  // exceeding 77 and 87 shows that the picture has begun to appear and that the placeholder still
  // shines through.
  binding_.pump(Milliseconds(170));
  Color halfway(centre());
  EXPECT_GT(halfway.green(), Color(kPlaceholder).green() + 20);
  EXPECT_GT(halfway.red(), Color(kPicture).red() + 20);
  EXPECT_EQ(placeholders(), 1u);
  binding_.pump(Milliseconds(200));
  binding_.pump();
  EXPECT_EQ(centre(), kPicture);
  EXPECT_EQ(placeholders(), 0u);
}

TEST_F(TLImageTest, AnEqualReplacementKeepsThePictureAndAnotherProviderStartsAgain) {
  auto provider = std::make_shared<const HangingImage>();
  showBox(image(provider));
  provider->deliver(kPicture);
  binding_.pump();
  binding_.pump(Milliseconds(400));
  ASSERT_EQ(centre(), kPicture);
  ASSERT_EQ(placeholders(), 0u);
  showBox(image(provider));  // a new TLImage, same provider and placeholder
  EXPECT_EQ(centre(), kPicture);
  EXPECT_EQ(placeholders(), 0u);
  // Another provider makes didUpdateComponent reset the state: the opacity returns to zero and the
  // placeholder comes back.
  auto other = std::make_shared<const HangingImage>();
  showBox(image(other));
  EXPECT_EQ(placeholders(), 1u);
  EXPECT_EQ(centre(), kPlaceholder);
}

TEST_F(TLImageTest, ALoadIsGivenUpAfterSixtySecondsAndALateDeliveryIsIgnored) {
  toolkit::ScopedLogCapture capture;
  auto hanging = std::make_shared<const HangingImage>();
  showBox(image(hanging, toolkit::Container::Make({.color = Color(kError)})));
  // One second short of the limit nothing has changed and nothing is logged. Two more seconds pass
  // it, and the 400 ms after that cover the fade of the error element.
  binding_.pump(toolkit::Seconds(59));
  EXPECT_EQ(centre(), kPlaceholder);
  EXPECT_TRUE(capture.lines().empty());
  binding_.pump(toolkit::Seconds(2));
  binding_.pump(Milliseconds(400));
  EXPECT_EQ(centre(), kError);
  EXPECT_EQ(capture.lines(),
            std::vector<std::string>{
                "WARNING tl_image ImageView(image: HangingImage()) loading for 0:01:00.000000, giving up"});
  // The provider still holds its completer, so the picture really is delivered; giving up has
  // removed the listener and made the load's generation stale.
  hanging->deliver(kPicture);
  binding_.pump(Milliseconds(400));
  EXPECT_EQ(centre(), kError);
}

TEST_F(TLImageTest, AFailedLoadLogsTheRedactedErrorAndShowsTheDefaultErrorElement) {
  toolkit::ScopedLogCapture capture;
  auto broken = std::make_shared<const toolkit::MemoryImage>(
      std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1, 2, 3}));
  int errors = 0;
  showBox(Make<TLImage>(TLImage::Args{.image = toolkit::ImageView::Make(broken),
                                      .placeholder = placeholder_,
                                      .onError = [&] { ++errors; }}));
  pumpUntilSettled();
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].message, "ImageView(image: " + broken->toString() + ") load failed");
  EXPECT_EQ(capture.records()[0].error, "[REDACTED]");
  // At least one and not exactly one: TLImageState calls onError from build, so another build in
  // the failed phase calls it again.
  EXPECT_GE(errors, 1);
  EXPECT_EQ(find(ByType<DefaultImage>()).size(), 1u);
}

// A hundred pictures that fail at once each log their warning and error; only
// the first carries a stack trace (tens of milliseconds to write out), and a
// failure after the burst's period carries one again.
TEST_F(TLImageTest, PicturesThatFailTogetherLogOneStackTrace) {
  constexpr int kPictures = 100;
  toolkit::ScopedLogCapture capture;
  // The last byte differs from picture to picture, so no two have the same contents; indexes run
  // to 100 and fit in the byte.
  auto broken = [](int i) {
    return std::make_shared<const toolkit::MemoryImage>(
        std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1, 2, static_cast<uint8_t>(i)}));
  };
  auto list = [&](int first, int count) {
    std::vector<ComponentRef> images;
    for (int i = first; i < first + count; ++i) {
      images.push_back(Make<TLImage>(TLImage::Args{.image = toolkit::ImageView::Make(broken(i)), .placeholder = placeholder_}));
    }
    return toolkit::Stack::Make({.fit = toolkit::StackFit::kExpand, .children = std::move(images)});
  };
  // Counts what was logged under TLImage's logger name, and takes an empty trace as none.
  auto count = [&capture] {
    int warnings = 0, traces = 0;
    for (const auto& record : capture.records()) {
      if (record.loggerName != "tl_image") continue;
      EXPECT_EQ(record.error, "[REDACTED]");
      ++warnings;
      if (record.stackTrace && !record.stackTrace->empty()) ++traces;
    }
    return std::pair(warnings, traces);
  };
  showBox(list(0, kPictures));
  pumpUntilSettled();
  EXPECT_EQ(count(), std::pair(kPictures, 1));

  // Past the period the log site opens again. Picture 100 was not in the first list, so it loads
  // and fails anew: 101 warnings and two traces in total.
  binding_.pump(ferrane::kRepeatedLinePeriod + Milliseconds(100));
  showBox(list(kPictures, 1));
  pumpUntilSettled();
  EXPECT_EQ(count(), std::pair(kPictures + 1, 2));
}

TEST_F(TLImageTest, ThePlaceholderStandsStillUnderTheDisableAnimationsFlag) {
  // Set before the widget is mounted, since PulsingState reads the flag once, in initState.
  binding_.window().setAccessibilityFeatures({.flags = toolkit::AccessibilityFeatures::kDisableAnimations});
  showBox(Make<TLPulsingAnimationWidget>());
  EXPECT_EQ(centre(), 0xFFDADCE0u);
  binding_.pump(Milliseconds(300));
  EXPECT_EQ(centre(), 0xFFDADCE0u);
  // No scheduled frame means that no ticker is running, which an unchanged colour alone would not
  // show.
  EXPECT_FALSE(binding_.frameClock().hasScheduledFrame());
}

TEST_F(TLImageTest, ThePlaceholderPulsesBetweenItsTwoGreys) {
  showBox(Make<TLPulsingAnimationWidget>());
  EXPECT_EQ(centre(), 0xFFE8EAEDu);
  // One sweep takes 650 ms, so 660 ms is enough to reach its far end, and the extra frame picks up
  // the turn.
  binding_.pump(Milliseconds(660));
  binding_.pump();
  uint32_t top = centre();
  EXPECT_NE(top, 0xFFE8EAEDu);
  binding_.pump(Milliseconds(660));
  binding_.pump();
  EXPECT_NE(centre(), top);  // on its way back
  EXPECT_TRUE(binding_.frameClock().hasScheduledFrame());
}

// Nothing is mounted or loaded; the test reads the arguments of the composed elements.
TEST_F(TLImageTest, TheThumbnailStandsInWhileLoadingAndOnFailure) {
  auto full = toolkit::ImageView::Network("https://example.org/full.png");
  auto thumb = toolkit::ImageView::Network("https://example.org/thumb.png");
  auto composed = TLImage::withThumbnail(full, thumb);
  EXPECT_EQ(composed->args().image, full);
  auto placeholder = std::dynamic_pointer_cast<const TLImage>(composed->args().placeholder);
  auto error = std::dynamic_pointer_cast<const TLImage>(composed->args().errorWidget);
  ASSERT_TRUE(placeholder && error);
  EXPECT_NE(placeholder, error);
  EXPECT_EQ(placeholder->args().image, thumb);
  EXPECT_EQ(error->args().image, thumb);
  EXPECT_TRUE(std::dynamic_pointer_cast<const TLPulsingAnimationWidget>(placeholder->args().placeholder));
  EXPECT_EQ(composed->args().fadeInDuration, Milliseconds(350));
  EXPECT_EQ(composed->args().timeout, toolkit::Seconds(60));
}

// A book has no case of its own in byKnowledgeEntityType, so its row covers the default branch.
TEST_F(TLImageTest, DefaultImagesByEntityTypeAndTheirLook) {
  struct Case {
    KnowledgeEntityType type;
    const char* asset;
  };
  const Case cases[] = {
      {orrindale::api::core_types::ui::KNOWLEDGE_ENTITY_TYPE_MOVIE, "assets/ic_default-movie.svg"},
      {orrindale::api::core_types::ui::KNOWLEDGE_ENTITY_TYPE_TV_SERIES, "assets/ic_default-tv.svg"},
      {orrindale::api::core_types::ui::KNOWLEDGE_ENTITY_TYPE_PERSON, "assets/ic_guest.svg"},
      {orrindale::api::core_types::ui::KNOWLEDGE_ENTITY_TYPE_ALBUM_OR_SONG, "assets/ic_default-song.svg"},
      {orrindale::api::core_types::ui::KNOWLEDGE_ENTITY_TYPE_BOOK, "assets/ic_default-image.svg"},
  };
  std::vector<ComponentRef> light, dark;
  for (const Case& c : cases) {
    auto image = DefaultImage::byKnowledgeEntityType(c.type);
    EXPECT_EQ(image->assetPath(), c.asset);
    // The same object goes into both rows: DefaultImage takes its tint from the theme around it
    // when it builds.
    light.push_back(Make<toolkit::SizedBox>(140, 140, image));
    dark.push_back(Make<toolkit::SizedBox>(140, 140, image));
  }
  // Five boxes of 140 across and two rows down make 700 × 280, so y + 140 below lands on the same
  // spot in the dark row.
  setWindow({700, 280});
  show(toolkit::Column::Make(
      {.children = {Make<InheritedTheme>(TLTheme(lightThemeMode()),
                                         toolkit::Container::Make({.color = Color(0xFFFFFFFF),
                                                                   .child = toolkit::Row::Make({.children = light})})),
                    Make<InheritedTheme>(TLTheme(darkThemeMode()),
                                         toolkit::Container::Make({.color = Color(0xFF202124),
                                                                   .child = toolkit::Row::Make({.children = dark})}))}}));
  pumpUntilSettled();
  toolkit::Image frame = binding_.renderImage();
  // The tint of each theme, somewhere in the first picture.
  bool lightTint = false, darkTint = false;
  for (int y = 0; y < 140; ++y) {
    for (int x = 0; x < 140; ++x) {
      lightTint |= frame.pixel(x, y) == Color(0xFF9AA0A6);
      darkTint |= frame.pixel(x, y + 140) == Color(0xFF80868B);
    }
  }
  EXPECT_TRUE(lightTint);
  EXPECT_TRUE(darkTint);
  EXPECT_TRUE(toolkit::testing::MatchesGolden(frame, "default_images", 2));
}

// The printed name has a leading underscore that the C++ type lacks.
TEST(ImageLoadingPhaseTest, PhasesPrintUnderTheirEnumName) {
  EXPECT_EQ(internal::ToString(internal::ImageLoadingPhase::inProgress), "_ImageLoadingPhase.inProgress");
  EXPECT_EQ(internal::ToString(internal::ImageLoadingPhase::succeeded), "_ImageLoadingPhase.succeeded");
  EXPECT_EQ(internal::ToString(internal::ImageLoadingPhase::failed), "_ImageLoadingPhase.failed");
}

}  // namespace
}  // namespace dockui::presenter
