/*
 * Builds a knowledge answer page and measures it, so that the shelves know how tall the answer is
 * when whole and when collapsed. Heights exist only after layout, so build() queues passes that
 * run after the frame, read them through the global keys, store them in AnswerMeasures and call
 * setState() to hand them to Shelves. hideShelvesNotifier decides which pass takes effect: the
 * whole row is measured while it is true, the left column once it is false. Creating the scroll
 * physics ends the measuring for that state object.
 */
#include "dockui/features/answers/knowledge_answers/knowledge_entity/knowledge_basic_layout.h"

#include <algorithm>
#include <utility>

#include "dockui/features/answers/answer_shelves/shelves.h"
#include "dockui/features/answers/knowledge_answers/knowledge_list/list_views.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/layout.h"

namespace dockui::features::answers::knowledge_answers {
namespace {

using toolkit::Alignment;
using toolkit::Color;
using toolkit::ComponentRef;
using toolkit::EdgeInsets;
using toolkit::Make;

constexpr double kPadding = 44;
constexpr double kSideImageGap = 24;
// Height set aside for the side image when rightSide() works out the room left for the
// attributions; the image is not forced to this height here.
constexpr double kLargeSideImageHeight = 432;

constexpr presenter::ThemeResource<Color> kGradientFrom{.light = Color(0xFFFFFFFF), .dark = Color(0xFF202124)};
constexpr presenter::ThemeResource<Color> kGradientTo{.light = Color(0xFFF1F3F4), .dark = Color(0xFF18191A)};

}  // namespace

ComponentRef WhileShelvesHidden(const std::shared_ptr<toolkit::ValueNotifier<bool>>& hide, ComponentRef child) {
  return Make<toolkit::ValueListenableBuilder<bool>>(
      hide,
      [](toolkit::BuildContext&, const bool& hidden, const ComponentRef& shown) -> ComponentRef {
        // The notifier is true while the shelves are hidden, so its value is the visibility of the
        // child without negation.
        return toolkit::Visibility::Make({.visible = hidden, .maintainState = false, .child = shown});
      },
      std::move(child));
}

// A queued pass may outlive its page. It is dropped when the flag has been destroyed as well as
// when it holds false, so the owner can stop it by either.
void RunAfterFrame(std::weak_ptr<bool> alive, std::function<void()> pass) {
  toolkit::Binding::instance().frameClock().addPostFrameCallback(
      [alive = std::move(alive), pass = std::move(pass)](toolkit::Duration) {
        auto living = alive.lock();
        if (living && *living) pass();
      });
}

// Gives none for a null key, an element that is not in the tree, a render object that is not a
// box, or a box not yet laid out. Callers then skip the measurement and keep their stored heights.
std::optional<double> laidOutHeight(const std::shared_ptr<const toolkit::GlobalKey>& key) {
  if (!key || key->currentElement() == nullptr) return std::nullopt;
  auto* box = dynamic_cast<toolkit::RenderBox*>(key->currentRenderObject());
  if (box == nullptr || !box->hasSize()) return std::nullopt;
  return box->size().height;
}

ComponentRef ThemedGradientBox() {
  return Make<toolkit::Builder>([](toolkit::BuildContext& context) -> ComponentRef {
    const presenter::TLTheme theme = presenter::TLTheme::of(context);
    return Make<toolkit::DecoratedBox>(
        toolkit::BoxDecoration{.gradient = toolkit::RadialGradient{
                                   .center = Alignment{-0.6, -0.6},
                                   .radius = 1.89,
                                   .colors = {kGradientFrom.extractFrom(theme), kGradientTo.extractFrom(theme)},
                                   .tileMode = toolkit::TileMode::kClamp,
                               }},
        toolkit::SizedBox::Expand());
  });
}

// The cap comes before the bottom margin, so the result can exceed 0.73 of the screen by 44. On a
// screen of 1000, a measured 200 with a side image becomes 240 and then 284, while 900 is capped
// at 730 and gives 774.
double AnswerMeasures::collapsedHeight(double measured, bool hasSideImage, double screenHeight) {
  double h = hasSideImage ? std::max(measured, kSideImageMinHeight) : measured;
  h = std::min(h, kShelfHeightFactor * screenHeight);
  return h + kAnswerBottom;
}

void AnswerMeasures::setScreenHeight(double height) {
  screenHeight_ = height;
  maxHeight_ = height;
}

// Returning false for an unchanged height ends the cycle in which a measurement causes a rebuild
// and the rebuild queues another measurement.
bool AnswerMeasures::takeWholeHeight(double height) {
  if (height == maxHeight_) return false;
  maxHeight_ = height;
  return true;
}

// The physics are made even when the result is false, so one call is enough to end measuring. The
// whole height passed to them is at least the screen's, because takeWholeHeight() may have stored
// a shorter one.
bool AnswerMeasures::takeCollapsedHeight(double measured, bool hasSideImage,
                                         std::shared_ptr<toolkit::ValueListenable<bool>> hideShelvesNotifier) {
  const double height = collapsedHeight(measured, hasSideImage, screenHeight_);
  // Stored without a rebuild of its own.
  physics_ = std::make_shared<const answer_shelves::ShelvesScrollPhysics>(
      kShelfHeightFactor * screenHeight_, screenHeight_, height, std::max(screenHeight_, maxHeight_),
      std::move(hideShelvesNotifier));
  if (height == minHeight_) return false;
  minHeight_ = height;
  return true;
}

// Nothing is evaluated here: the flag stays true until the first model change has waited out its
// delay. hasShelves_ is asked when the wait ends, not when the change arrives.
ShelvesFlag::ShelvesFlag(std::shared_ptr<toolkit::Listenable> model, std::function<bool()> hasShelves)
    : model_(std::move(model)), hasShelves_(std::move(hasShelves)) {
  listener_ = toolkit::MakeListener([this] {
    // The list slot is made before the timer starts so that the callback can capture its iterator.
    // List iterators stay valid while other waits are added or erased.
    auto wait = waits_.emplace(waits_.end());
    *wait = toolkit::Timer::Run(kDelay, [this, wait] {
      waits_.erase(wait);
      notifier_->setValue(!hasShelves_());
    });
  });
  model_->addListener(listener_);
}

ShelvesFlag::~ShelvesFlag() {
  // The listener goes first, so no model change can add a wait after the loop has cancelled them.
  model_->removeListener(listener_);
  for (toolkit::Timer& wait : waits_) wait.cancel();
}

std::unique_ptr<toolkit::State> KnowledgeBasicLayout::createState() const {
  return std::make_unique<KnowledgeBasicLayoutState>();
}

void KnowledgeBasicLayoutState::didChangeDependencies() {
  // Must run before build(): the stored screen height starts at 0, and clamping against 0 would
  // leave the collapsed height at 0.
  measures_.setScreenHeight(toolkit::MediaQuery::Of(context()).size.height);
}

void KnowledgeBasicLayoutState::dispose() {
  *alive_ = false;
  scrollController_->dispose();
}

void KnowledgeBasicLayoutState::afterFrame(std::function<void()> pass) {
  // The alive flag is tested before this lambda runs, so mounted() is not called on a state
  // already disposed.
  RunAfterFrame(alive_, [this, pass = std::move(pass)] {
    if (mounted()) pass();
  });
}

// The whole answer, while the shelves are hidden.
void KnowledgeBasicLayoutState::measureWhole() {
  // The shelves may have appeared between the build that queued this pass and the end of the
  // frame.
  if (!component().args().hideShelvesNotifier->value()) return;
  const std::optional<double> row = laidOutHeight(rowKey_);
  if (!row) return;
  if (*row == measures_.mainAnswerMaxHeight()) return;
  // With attributions the answer keeps at least the screen's height, since they sit at the bottom
  // of the right column. On a screen of 1000, a row of 700 is ignored here but is stored when
  // there are no attributions.
  if (component().args().attributions && *row < measures_.screenHeight()) return;
  if (measures_.takeWholeHeight(*row)) setState();
}

// The collapsed answer, the first time the shelves show.
void KnowledgeBasicLayoutState::measureCollapsed() {
  // Several builds can queue this pass before one succeeds; the first success creates the physics
  // and the rest stop here.
  if (!measures_.measuring()) return;
  const std::optional<double> left = laidOutHeight(leftSideKey_);
  if (!left || component().args().hideShelvesNotifier->value()) return;
  if (measures_.takeCollapsedHeight(*left, component().args().sideImage != nullptr,
                                    component().args().hideShelvesNotifier)) {
    setState();
  }
}

ComponentRef KnowledgeBasicLayoutState::attributions() const {
  const auto& args = component().args();
  if (!args.attributions) return toolkit::SizedBox::Shrink();
  return WhileShelvesHidden(args.hideShelvesNotifier, args.attributions);
}

// The key sits on the padding, so the measured height includes 44 above and below: 200 of content
// measures 288. The column takes its minimum size so that this height follows the content.
ComponentRef KnowledgeBasicLayoutState::leftSide() const {
  const auto& args = component().args();
  return Make<toolkit::Padding>(
      EdgeInsets::LTRB(0, kPadding, kPadding / 2, kPadding),
      toolkit::Column::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                             .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                             .children = {args.header ? args.header : toolkit::SizedBox::Shrink(),
                                          args.properties ? args.properties : toolkit::SizedBox::Shrink()}}),
      leftSideKey_);
}

ComponentRef KnowledgeBasicLayoutState::rightSide() const {
  const auto& args = component().args();
  if (!args.sideImage && !args.attributions) return toolkit::SizedBox::Shrink();
  const double screen = measures_.screenHeight();
  ComponentRef content;
  if (args.sideImage) {
    // On a screen of 1000 this leaves 456; on one of 500 the sum is -44 and becomes 0. It is used
    // as a minimum height, so longer attributions can still grow past it.
    const double attributionsHeight = std::max(0.0, screen - 2 * kPadding - kLargeSideImageHeight - kSideImageGap);
    content = toolkit::Column::Make({
        .mainAxisSize = toolkit::MainAxisSize::kMin,
        .children = {args.sideImage, Make<toolkit::SizedBox>(std::nullopt, kSideImageGap),
                     WhileShelvesHidden(args.hideShelvesNotifier,
                                        toolkit::Container::Make({
                                            .alignment = Alignment::BottomRight(),
                                            .padding = EdgeInsets::Symmetric(8, 0),
                                            .constraints = toolkit::BoxConstraints{
                                                KnowledgeBasicLayout::kAttributionsWidth,
                                                KnowledgeBasicLayout::kAttributionsWidth, attributionsHeight,
                                                toolkit::kInfinity},
                                            .child = attributions(),
                                        }))},
    });
  } else {
    // Without an image the box has a fixed height, 912 on a screen of 1000, and the clip cuts off
    // whatever does not fit.
    content = Make<toolkit::SizedBox>(
        std::nullopt, std::max(0.0, screen - 2 * kPadding),
        Make<toolkit::ClipRect>(Make<toolkit::Align>(
            Alignment::BottomRight(),
            WhileShelvesHidden(args.hideShelvesNotifier,
                               Make<toolkit::SizedBox>(KnowledgeBasicLayout::kAttributionsWidth, std::nullopt,
                                                       attributions())))));
  }
  return Make<toolkit::Padding>(EdgeInsets::Symmetric(0, kPadding), std::move(content));
}

ComponentRef KnowledgeBasicLayoutState::build(toolkit::BuildContext&) {
  // Turns the initial infinity into the screen's height, and lowers a stored height after the
  // screen has shrunk. It does not raise the height again when the screen grows.
  measures_.clampMinHeight();
  if (measures_.measuring()) afterFrame([this] { measureWhole(); });

  ComponentRef row = toolkit::Row::Make({
      .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
      .children = {Make<toolkit::Expanded>(leftSide(), 2), Make<toolkit::Expanded>(rightSide(), 1)},
      .key = rowKey_,
  });
  ComponentRef mainLayout = Make<AutoScrollList>(AutoScrollList::Args{
      .children = {std::move(row)},
      .padding = EdgeInsets::LTRB(kPadding, 0, kPadding, 0),
      .startDelay = std::chrono::seconds(3),
      .speed = 33.0,
      .resetOnUpdate = false,
  });
  const auto& args = component().args();
  ComponentRef background = args.background ? args.background : ThemedGradientBox();
  return Make<toolkit::ValueListenableBuilder<bool>>(
      args.hideShelvesNotifier,
      [this, mainLayout, background](toolkit::BuildContext&, const bool&, const ComponentRef&) -> ComponentRef {
        // Queued here and not in build(), because a change of the flag reruns only this builder.
        // While the shelves are still hidden the pass returns without effect.
        if (measures_.measuring()) afterFrame([this] { measureCollapsed(); });
        const auto& a = component().args();
        return answer_shelves::Shelves::Make({
            .viewHandles = a.viewHandles,
            .scrollController = scrollController_,
            .physics = measures_.physics(),
            .hideShelvesNotifier = a.hideShelvesNotifier,
            .mainAnswerMinHeight = measures_.mainAnswerMinHeight(),
            .mainAnswerMaxHeight = measures_.mainAnswerMaxHeight(),
            .mainAnswer = mainLayout,
            .background = background,
            .isLowRes = a.isLowRes,
        });
      });
}

}  // namespace dockui::features::answers::knowledge_answers
