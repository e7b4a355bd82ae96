// ImageLoader on the tree tester, with image loads the test finishes by hand.
#include "dockui/images/image_loader.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/images/image_cache.h"
#include "platform/toolkit/images/image_provider.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::images {
namespace {

using internal::ImageLoaderState;
using internal::ImageLoadingState;
using toolkit::Milliseconds;
using toolkit::testing::ByType;

// Loads started per image name, newest last.
using Loads = std::map<std::string, std::vector<std::shared_ptr<toolkit::ImageStreamCompleter>>>;

// An image whose loads the test finishes by hand; equal by name, so two
// instances of one name share one load through the image cache.
class ScriptedImage final : public toolkit::ImageProvider {
 public:
  ScriptedImage(std::string name, std::shared_ptr<Loads> loads) : name_(std::move(name)), loads_(std::move(loads)) {}
  // Each call records a new, unfinished completer, so the number recorded under a name is the
  // number of loads started. Nothing completes until the test calls setImage or reportError on it.
  std::shared_ptr<toolkit::ImageStreamCompleter> load(const toolkit::ImageKey&,
                                                      const toolkit::DecoderCallback&) const override {
    auto completer = std::make_shared<toolkit::ImageStreamCompleter>();
    (*loads_)[name_].push_back(completer);
    return completer;
  }
  // Only the name counts; a key of another type fails the cast and is unequal.
  bool equals(const toolkit::ImageKeyBase& other) const override {
    auto* o = dynamic_cast<const ScriptedImage*>(&other);
    return o && o->name_ == name_;
  }
  // Built from the name alone, to agree with equals: equal keys must have equal hashes.
  size_t hash() const override { return std::hash<std::string>()(name_); }
  std::string toString() const override { return "ScriptedImage(" + name_ + ")"; }

 private:
  std::string name_;
  std::shared_ptr<Loads> loads_;
};

// Another image source (equal only to itself) that resolves to the load of
// the ScriptedImage of its name.
class AliasImage final : public toolkit::ImageProvider {
 public:
  explicit AliasImage(std::shared_ptr<const ScriptedImage> target) : target_(std::move(target)) {}
  // The key is the target, not this object, so the cache finds the target's entry. The loader sees
  // a different provider that leads to the same load.
  toolkit::Future<toolkit::ImageKey> obtainKey(const toolkit::ImageConfiguration&) const override {
    return toolkit::MakeFuture(toolkit::ImageKey(target_));
  }
  std::shared_ptr<toolkit::ImageStreamCompleter> load(const toolkit::ImageKey& key,
                                                      const toolkit::DecoderCallback& decode) const override {
    return target_->load(key, decode);
  }

 private:
  std::shared_ptr<const ScriptedImage> target_;
};

// A load time measured from the frame that attached the loader: `expected`
// plus at most one frame interval.
void ExpectLoadTime(std::optional<toolkit::Duration> measured, toolkit::Duration expected) {
  // The ASSERT leaves only this helper, not the calling test; it keeps the lines below from
  // reading an empty optional.
  ASSERT_TRUE(measured);
  EXPECT_GE(*measured, expected);
  // For an expected 100 ms, anything from 100 to 116.667 ms passes.
  EXPECT_LE(*measured, expected + toolkit::Microseconds(16667));
}

toolkit::ImageInfo Frame() {
  auto image = std::make_shared<toolkit::Image>(4, 4);
  image->fill(toolkit::Color(0xFF3366CC));
  return {image, 1.0};
}

class ImageLoaderTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override { ClearCache(); }
  void TearDown() override {
    binding_.attachRoot(toolkit::SizedBox::Shrink());
    binding_.pump();
    ClearCache();
  }
  // Tests reuse names such as "a", so an image left over, cached or live, could stand in for the
  // load that the next test means to finish itself.
  static void ClearCache() {
    toolkit::ImageCache::Instance().clear();
    toolkit::ImageCache::Instance().clearLiveImages();
  }

  std::shared_ptr<const ScriptedImage> image(const std::string& name) {
    return std::make_shared<const ScriptedImage>(name, loads_);
  }
  // The completer of the newest load of `name`.
  toolkit::ImageStreamCompleter& load(const std::string& name) {
    // Indexing the map creates an empty list for an unknown name, so a load that never started is
    // reported here by name.
    EXPECT_FALSE((*loads_)[name].empty()) << name;
    return *(*loads_)[name].back();
  }
  size_t loadCount(const std::string& name) { return (*loads_)[name].size(); }

  ImageLoader::Args args(const std::string& name, double width = 40, double height = 30,
                         toolkit::Duration maxFade = Milliseconds(300)) {
    return {.image = toolkit::ImageView::Make(image(name), {.drawing = {.width = width, .height = height}}),
            .maxFadeDuration = maxFade};
  }
  // Another source of the same load as args(name).
  ImageLoader::Args aliasArgs(const std::string& name) {
    // Starts from the default 40 × 30 and replaces only the image with one of the same size, so
    // the source is the single difference from args(name).
    ImageLoader::Args a = args(name);
    a.image = toolkit::ImageView::Make(std::make_shared<const AliasImage>(image(name)),
                                       {.drawing = {.width = 40, .height = 30}});
    return a;
  }
  // Called again with a loader on screen, this updates that loader and keeps its state, which the
  // tests of changed arguments rely on. For a fresh state, attach another root first.
  void showLoader(ImageLoader::Args a) {
    show(toolkit::Make<toolkit::Directionality>(toolkit::TextDirection::kLtr,
                                                toolkit::Make<toolkit::Center>(ImageLoader::Make(std::move(a)))));
  }

  ImageLoaderState& state() {
    auto& element = static_cast<toolkit::StatefulElement&>(findOne(ByType<ImageLoader>()));
    return static_cast<ImageLoaderState&>(element.state());
  }
  ImageLoadingState phase() { return state().phase(); }
  toolkit::Size loaderSize() { return globalRect(findOne(ByType<ImageLoader>())).size(); }

  // Shared by all images of one test. It also keeps every completer alive, so a reference from
  // load() stays valid after the loader has let go of it.
  std::shared_ptr<Loads> loads_ = std::make_shared<Loads>();
};

TEST_F(ImageLoaderTest, LoadingShowsAnEmptyBoxOfTheImageSizeThenFadesIn) {
  showLoader(args("a"));
  EXPECT_EQ(phase(), ImageLoadingState::kLoading);
  EXPECT_EQ(loaderSize(), (toolkit::Size{40, 30}));
  EXPECT_TRUE(find(ByType<toolkit::ImageView>()).empty());

  binding_.pump(Milliseconds(100));
  load("a").setImage(Frame());
  // setImage changes the phase at once, but the stack and the fade appear in the tree only with
  // the next frame.
  binding_.pump();
  EXPECT_EQ(phase(), ImageLoadingState::kTransitioning);
  EXPECT_EQ(find(ByType<toolkit::Stack>()).size(), 1u);
  EXPECT_EQ(find(ByType<toolkit::FadeTransition>()).size(), 1u);
  EXPECT_EQ(loaderSize(), (toolkit::Size{40, 30}));

  pumpUntilSettled();
  EXPECT_EQ(phase(), ImageLoadingState::kDone);
  EXPECT_TRUE(find(ByType<toolkit::Stack>()).empty());
  EXPECT_EQ(find(ByType<toolkit::ImageView>()).size(), 1u);
  // The controller exists for the fade only; once done, the state no longer holds one.
  EXPECT_EQ(state().fadeController(), nullptr);
}

// The fade lasts as long as the load took, capped by the maximum.
TEST_F(ImageLoaderTest, FadeTimeIsTheLoadTimeCappedByTheMaximum) {
  struct Row {
    toolkit::Duration maxFade, load, fade;
  };
  const Row rows[] = {
      {Milliseconds(300), Milliseconds(100), Milliseconds(100)},
      {Milliseconds(300), Milliseconds(2000), Milliseconds(300)},
      {Milliseconds(0), Milliseconds(2000), Milliseconds(0)},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.load.count());
    // A new name per row (img0, img1, img2) forces a new load; a repeated name could be answered
    // from the cache.
    const std::string name = "img" + std::to_string(n++);
    showLoader(args(name, 40, 30, row.maxFade));
    isolate_.advance(row.load);
    load(name).setImage(Frame());
    ExpectLoadTime(state().loadingDuration(), row.load);
    if (row.fade == toolkit::Duration::zero()) {
      // Straight to done: the image replaces the box.
      EXPECT_EQ(phase(), ImageLoadingState::kDone);
    } else {
      ASSERT_EQ(phase(), ImageLoadingState::kTransitioning);
      // Compared with the measured time, which may exceed the row's load time by up to a frame.
      // The next line then holds the result against the table.
      EXPECT_EQ(state().fadeController()->duration(), std::min(row.maxFade, *state().loadingDuration()));
      ExpectLoadTime(state().fadeController()->duration(), row.fade);
      binding_.pump();
      // For a 100 ms fade this stops at 80 ms, still fading. The 60 ms below reach 140 ms, past
      // the 116.667 ms that the frame margin allows.
      binding_.pump(row.fade - Milliseconds(20));
      EXPECT_EQ(phase(), ImageLoadingState::kTransitioning);
      binding_.pump(Milliseconds(60));
      EXPECT_EQ(phase(), ImageLoadingState::kDone);
    }
    // Removes the loader so that the next row begins with a new state instead of updating this
    // one.
    binding_.attachRoot(toolkit::SizedBox::Shrink());
    binding_.pump();
  }
}

TEST_F(ImageLoaderTest, ACachedImageAppearsWithoutAVisibleFade) {
  // A first listener finishes the load and keeps it live.
  toolkit::ImageStream warm = image("a")->resolve({});
  toolkit::ImageStreamListener keep([](const toolkit::ImageInfo&, bool) {});
  warm.addListener(keep);
  load("a").setImage(Frame());

  showLoader(args("a", 40, 30, Milliseconds(300)));
  // The finished image arrives while the loader is being attached, so the load time is zero, and a
  // fade of zero length is skipped.
  EXPECT_EQ(phase(), ImageLoadingState::kDone);
  EXPECT_EQ(state().loadingDuration(), toolkit::Duration::zero());
  EXPECT_TRUE(find(ByType<toolkit::FadeTransition>()).empty());
  EXPECT_EQ(loadCount("a"), 1u);
  warm.removeListener(keep);
}

TEST_F(ImageLoaderTest, AnEqualStreamKeyChangesNothingWhileLoadingOrFailed) {
  showLoader(args("a"));
  toolkit::ImageStreamCompleter& first = load("a");
  // A baseline: the same count after the change of source shows that the loader neither dropped
  // its subscription nor added a second one.
  const size_t listeners = first.listenerCount();
  isolate_.advance(Milliseconds(70));
  showLoader(aliasArgs("a"));
  EXPECT_EQ(phase(), ImageLoadingState::kLoading);
  EXPECT_EQ(loadCount("a"), 1u);
  EXPECT_EQ(first.listenerCount(), listeners);
  // The load's start time was kept.
  isolate_.advance(Milliseconds(30));
  first.setImage(Frame());
  ASSERT_TRUE(state().loadingDuration());
  // The two advances add up to 70 + 30 = 100 ms. A start time reset by the new source would give
  // only about 30 ms.
  EXPECT_GE(*state().loadingDuration(), Milliseconds(100));
  binding_.attachRoot(toolkit::SizedBox::Shrink());
  binding_.pump();

  ClearCache();
  showLoader(args("b"));
  load("b").reportError(toolkit::AsyncError::Of(toolkit::FormatException("bad picture")));
  binding_.pump();
  EXPECT_EQ(phase(), ImageLoadingState::kError);
  showLoader(aliasArgs("b"));
  EXPECT_EQ(phase(), ImageLoadingState::kError);
  // The failed load keeps its listener: the loader never retries by itself.
  EXPECT_EQ(load("b").listenerCount(), 1u);
  // Leaves ample time for a retry to show itself as a second load or a change of phase.
  binding_.pump(toolkit::Seconds(30));
  EXPECT_EQ(phase(), ImageLoadingState::kError);
  EXPECT_EQ(loadCount("b"), 1u);

  // Another load starts over.
  toolkit::ImageStreamCompleter& failed = load("b");
  showLoader(args("c"));
  EXPECT_EQ(phase(), ImageLoadingState::kLoading);
  // The loader must leave the failed load when it moves to another, or a late frame of "b" could
  // still reach it.
  EXPECT_EQ(failed.listenerCount(), 0u);
  EXPECT_EQ(loadCount("c"), 1u);
}

TEST_F(ImageLoaderTest, InDoneTheSameLoadStartsOverAndComesBackAtOnce) {
  showLoader(args("a"));
  isolate_.advance(Milliseconds(100));
  load("a").setImage(Frame());
  pumpUntilSettled();
  ASSERT_EQ(phase(), ImageLoadingState::kDone);
  const auto first = state().loadingDuration();
  ExpectLoadTime(first, Milliseconds(100));

  // An equal provider is no reconfiguration of the source.
  showLoader(args("a"));
  // A restart would have been answered from the cache with a load time of zero, so the unchanged
  // time proves that nothing restarted.
  EXPECT_EQ(state().loadingDuration(), first);
  // Another source of the same load: a new load time, from the cache at once.
  showLoader(aliasArgs("a"));
  EXPECT_EQ(phase(), ImageLoadingState::kDone);
  // The phase reads kDone either way; the fall from about 100 ms to zero is what shows that the
  // load started over.
  EXPECT_EQ(state().loadingDuration(), toolkit::Duration::zero());
  EXPECT_TRUE(find(ByType<toolkit::FadeTransition>()).empty());
  EXPECT_EQ(loadCount("a"), 1u);
}

TEST_F(ImageLoaderTest, ADependencyChangeInDonePassesThroughLoadingBackToDone) {
  showLoader(args("a"));
  isolate_.advance(Milliseconds(100));
  load("a").setImage(Frame());
  pumpUntilSettled();
  ASSERT_EQ(phase(), ImageLoadingState::kDone);
  ExpectLoadTime(state().loadingDuration(), Milliseconds(100));

  // A new pixel ratio is a new media query: the source is resolved again, and
  // the same load comes back from the cache at once.
  setWindow({400, 300}, 2.0);
  binding_.pump();
  EXPECT_EQ(phase(), ImageLoadingState::kDone);
  // The pass through loading is over before it can be observed. The load time, reset from about
  // 100 ms to zero, is its trace.
  EXPECT_EQ(state().loadingDuration(), toolkit::Duration::zero());
  EXPECT_EQ(loadCount("a"), 1u);
}

TEST_F(ImageLoaderTest, ANewWidthAloneKeepsThePhase) {
  showLoader(args("a", 40, 30));
  isolate_.advance(Milliseconds(200));
  load("a").setImage(Frame());
  binding_.pump();
  ASSERT_EQ(phase(), ImageLoadingState::kTransitioning);
  // The provider is equal by name, so only the layout changes, and the running fade must go on
  // without a new load.
  showLoader(args("a", 60, 30));
  EXPECT_EQ(phase(), ImageLoadingState::kTransitioning);
  EXPECT_EQ(loaderSize(), (toolkit::Size{60, 30}));
  EXPECT_EQ(loadCount("a"), 1u);
}

TEST_F(ImageLoaderTest, AFailureShowsTheErrorContentOrAnEmptyBox) {
  for (bool withBuilder : {true, false}) {
    SCOPED_TRACE(withBuilder);
    // Both rounds use the name "a", so the second needs an empty cache to start a load of its own.
    ClearCache();
    // A size other than the 40 × 30 default, so the check below shows that the error box follows
    // the image's own size.
    ImageLoader::Args a = args("a", 50, 20);
    if (withBuilder) {
      a.errorBuilder = [](toolkit::BuildContext&) { return toolkit::Text::Make("no picture"); };
    }
    showLoader(a);
    load("a").reportError(toolkit::AsyncError::Of(toolkit::NetworkImageLoadException(404, "http://h/a")));
    binding_.pump();
    EXPECT_EQ(phase(), ImageLoadingState::kError);
    EXPECT_EQ(loaderSize(), (toolkit::Size{50, 20}));
    EXPECT_EQ(find(toolkit::testing::ByText("no picture")).size(), withBuilder ? 1u : 0u);
    EXPECT_TRUE(find(ByType<toolkit::ImageView>()).empty());
    binding_.attachRoot(toolkit::SizedBox::Shrink());
    binding_.pump();
  }
}

TEST_F(ImageLoaderTest, AFrameAfterAFailureFadesIn) {
  showLoader(args("a"));
  load("a").reportError(toolkit::AsyncError::Of(toolkit::FormatException("truncated")));
  // Time has to pass here. With a load time of zero the later frame would go straight to kDone,
  // without the fade this test looks for.
  binding_.pump(Milliseconds(50));
  ASSERT_EQ(phase(), ImageLoadingState::kError);
  // The same completer delivers a frame after its error; it arrives because the loader stays
  // subscribed in kError.
  load("a").setImage(Frame());
  binding_.pump();
  EXPECT_EQ(phase(), ImageLoadingState::kTransitioning);
  pumpUntilSettled();
  EXPECT_EQ(phase(), ImageLoadingState::kDone);
}

TEST_F(ImageLoaderTest, DetachingWhileTransitioningLeavesNoListenerAndNoTicker) {
  showLoader(args("a"));
  binding_.pump(Milliseconds(200));
  toolkit::ImageStreamCompleter& completer = load("a");
  completer.setImage(Frame());
  binding_.pump();
  ASSERT_EQ(phase(), ImageLoadingState::kTransitioning);
  // A weak pointer, so that the test does not itself keep the controller alive and hide whether
  // the state released it.
  std::weak_ptr<toolkit::AnimationController> controller = state().fadeController();
  ASSERT_FALSE(controller.expired());
  binding_.attachRoot(toolkit::SizedBox::Shrink());
  binding_.pump();
  EXPECT_EQ(completer.listenerCount(), 0u);
  EXPECT_TRUE(controller.expired() || controller.lock()->disposed());
  // A ticker still running would have asked for another frame.
  EXPECT_FALSE(binding_.frameClock().hasScheduledFrame());
}

TEST_F(ImageLoaderTest, DetachingWhileLoadingUnsubscribes) {
  showLoader(args("a"));
  toolkit::ImageStreamCompleter& completer = load("a");
  const size_t listeners = completer.listenerCount();
  binding_.attachRoot(toolkit::SizedBox::Shrink());
  binding_.pump();
  // Exactly one listener goes, the loader's own; counting from a baseline leaves room for others.
  EXPECT_EQ(completer.listenerCount(), listeners - 1);
  // A frame arriving afterwards reaches nobody.
  completer.setImage(Frame());
  binding_.pump();
}

TEST_F(ImageLoaderTest, TheReplaceableClockMeasuresTheLoad) {
  toolkit::Instant fake{0};
  auto saved = ImageLoader::now;
  // The clock is shared by all loaders and refers to the local variable fake, so the saved one
  // must be put back before the test ends.
  ImageLoader::now = [&] { return fake; };
  showLoader(args("a", 40, 30, toolkit::Seconds(5)));
  fake += Milliseconds(1234);
  // The clock moves only when the test moves it, so the times below are compared exactly, with no
  // frame margin. The 5 s maximum keeps the cap out of the result.
  load("a").setImage(Frame());
  EXPECT_EQ(state().loadingDuration(), Milliseconds(1234));
  EXPECT_EQ(state().fadeController()->duration(), Milliseconds(1234));
  // A clock that went back counts as no time: the image shows at once.
  binding_.attachRoot(toolkit::SizedBox::Shrink());
  binding_.pump();
  showLoader(args("b", 40, 30, toolkit::Seconds(5)));
  // The load of "b" started at 1234 ms and now ends 60 s before that; the negative difference is
  // counted as zero.
  fake -= toolkit::Seconds(60);
  load("b").setImage(Frame());
  EXPECT_EQ(state().loadingDuration(), toolkit::Duration::zero());
  EXPECT_EQ(phase(), ImageLoadingState::kDone);
  ImageLoader::now = saved;
}

TEST_F(ImageLoaderTest, AFaultThatIsNotALoadFailureSurfacesWithItsOriginalStack) {
  showLoader(args("a"));
  const toolkit::StackTrace origin = toolkit::StackTrace::FromText("#0 origin (scripted.cc:1)");
  toolkit::AsyncError fault{std::make_exception_ptr(toolkit::StateError("listener misused")), origin};
  try {
    // The error comes back out of reportError itself, on the caller's stack, which is why the
    // message has to carry the originating one.
    load("a").reportError(fault);
    FAIL() << "no ImageLoaderError";
  } catch (const internal::ImageLoaderError& e) {
    EXPECT_EQ(e.toString(),
              "ImageLoader caught this issue StateError: listener misused.\nThis was the originating stack "
              "#0 origin (scripted.cc:1).\nIgnore the current stack given below.");
    EXPECT_TRUE(e.isProgrammingError());
    // The wrapped error can still be found by its type, not only as text in the message.
    EXPECT_NE(toolkit::ErrorAs<toolkit::StateError>(e.original().error), nullptr);
  }
  // Only load failures lead to kError; this fault leaves the phase as it was.
  EXPECT_EQ(phase(), ImageLoadingState::kLoading);
}

// Checks the constructor alone, so it needs neither the widget tree nor the fixture's cache
// handling.
TEST(ImageLoaderArgsTest, RefusesAMissingImageAndANegativeFade) {
  EXPECT_THROW(ImageLoader({}), toolkit::ArgumentError);
  auto view = toolkit::ImageView::Network("http://h/a.png");
  EXPECT_THROW(ImageLoader({.image = view, .maxFadeDuration = Milliseconds(-1)}), toolkit::ArgumentError);
  // The fade limit may be left out, since its default passes the check; the image may not.
  EXPECT_NO_THROW(ImageLoader({.image = view}));
}

}  // namespace
}  // namespace dockui::images
