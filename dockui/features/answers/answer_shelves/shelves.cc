/*
 * Builds the scrolling page as a stack of two layers: a background that stays still and, over it,
 * a clipped list with the answer first and the shelves after it. The state listens to the caller's
 * scroll controller and hide notifier, and rebuilds when the notifier fires or when the page
 * leaves or regains the top. Heights and blur progress come from a ShelvesLayout made from the
 * arguments and the screen size. The blur follows the scroll through its own builder, so a scroll
 * step there does not rebuild the list.
 */
#include "dockui/features/answers/answer_shelves/shelves.h"

#include "dockui/client/portals.h"
#include "dockui/features/answers/answer_shelves/shelves_layout.h"
#include "dockui/presenter/system.zembla/rilk_zembla.h"
#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/scrolling/scroll_view.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/painting.h"

namespace dockui::features::answers::answer_shelves {

using toolkit::ComponentRef;
using toolkit::Make;

namespace {

class ShelvesState final : public toolkit::StateOf<Shelves> {
 public:
  void initState() override {
    const auto& a = component().args();
    scrollListener_ = toolkit::MakeListener([this] { onScroll(); });
    a.scrollController->addListener(scrollListener_);
    hideListener_ = toolkit::MakeListener([this] { setState(); });
    a.hideShelvesNotifier->addListener(hideListener_);
    // The controller may already stand at an offset when this state starts, and adding a listener
    // does not report it.
    scrolled_ = isScrolled(*a.scrollController);
  }

  void didUpdateComponent(const toolkit::Component& oldComponent) override {
    const auto& old = static_cast<const Shelves&>(oldComponent).args();
    const auto& a = component().args();
    // Listeners move only when the object itself was swapped. The old object must lose its
    // listener here, because dispose() reaches only the current arguments and the callback
    // captures this.
    if (old.scrollController != a.scrollController) {
      old.scrollController->removeListener(scrollListener_);
      a.scrollController->addListener(scrollListener_);
      // The flag described the old controller and would stay stale until the new one next scrolls.
      scrolled_ = isScrolled(*a.scrollController);
    }
    if (old.hideShelvesNotifier != a.hideShelvesNotifier) {
      old.hideShelvesNotifier->removeListener(hideListener_);
      a.hideShelvesNotifier->addListener(hideListener_);
    }
  }

  // Kept in a field because layout() and backgroundBox() need the size without a build context at
  // hand.
  void didChangeDependencies() override { screenSize_ = toolkit::MediaQuery::Of(context()).size; }

  // The controller and the notifier belong to the caller and can outlive this state, so both
  // callbacks are taken off.
  void dispose() override {
    component().args().scrollController->removeListener(scrollListener_);
    component().args().hideShelvesNotifier->removeListener(hideListener_);
  }

  ComponentRef build(toolkit::BuildContext&) override {
    const auto& a = component().args();
    std::vector<ComponentRef> column{answerArea()};
    for (ComponentRef& shelf : shelves()) column.push_back(std::move(shelf));
    return toolkit::Stack::Make({
        .alignment = a.alignment.value_or(toolkit::Alignment::TopLeft()),
        .children = {backgroundLayer(),
                     Make<toolkit::ClipRect>(toolkit::ListView::Children(
                         std::move(column), {.controller = a.scrollController, .physics = a.physics}))},
    });
  }

 private:
  // A controller with no position attached counts as unscrolled, and so does a negative offset
  // from pulling past the top. Only the first position is read.
  static bool isScrolled(const toolkit::ScrollController& controller) {
    return !controller.positions().empty() && controller.positions().front()->pixels() > 0;
  }

  void onScroll() {
    // Only crossing offset 0 changes what build() makes, so the state is set just then: a move
    // from 0 to 5 rebuilds, one from 5 to 300 does not.
    const bool scrolled = isScrolled(*component().args().scrollController);
    if (scrolled != scrolled_) setState([&] { scrolled_ = scrolled; });
  }

  bool hidden() const { return component().args().hideShelvesNotifier->value(); }
  // Decides which of two places draws the background: the still layer when true, a box inside the
  // answer area when false. It is false only for hidden shelves with the page at the top.
  bool visibleOrScrolling() const { return !hidden() || scrolled_; }

  ShelvesLayout layout() const {
    const auto& a = component().args();
    return ShelvesLayout{
        .screenHeight = screenSize_.height, .mainAnswerMinHeight = a.mainAnswerMinHeight,
        .mainAnswerMaxHeight = a.mainAnswerMaxHeight};
  }

  ComponentRef backgroundBox() const {
    return Make<toolkit::SizedBox>(screenSize_.width, screenSize_.height, component().args().background);
  }

  // Behind the scroll view: the background held still, blurred and dimmed by
  // the scroll's progress towards the end of the answer.
  ComponentRef backgroundLayer() const {
    if (!visibleOrScrolling()) return toolkit::SizedBox::Shrink();
    if (component().args().isLowRes) return backgroundBox();
    // The builder runs after this method has returned, so its closure holds copies and a share of
    // the controller instead of this. The copied isHidden cannot go stale for long, since a change
    // of the notifier rebuilds the state and makes a new closure.
    const ShelvesLayout measures = layout();
    const bool isHidden = hidden();
    const std::shared_ptr<toolkit::ScrollController> controller = component().args().scrollController;
    // Made once outside the closure, so each scroll step wraps the same component again.
    ComponentRef box = backgroundBox();
    const double width = screenSize_.width, height = screenSize_.height;
    return Make<toolkit::AnimatedBuilder>(
        controller, [measures, isHidden, controller, box, width, height](toolkit::BuildContext&, const ComponentRef&) {
          const double offset = controller->positions().empty() ? 0 : controller->positions().front()->pixels();
          // One progress drives both effects: at 0.5 the sigma is 8.91025 and the 40 % black is
          // laid on at half opacity, which is 20 %.
          const double progress = measures.blurProgress(offset, isHidden);
          return toolkit::Stack::Make({.children = {
                                           Make<toolkit::RepaintBoundary>(
                                               Make<toolkit::ImageFiltered>(kShelvesBlurSigma * progress, box)),
                                           Make<toolkit::Opacity>(progress, toolkit::Container::Make({
                                                                                .color = toolkit::Color(kShelvesDimColor),
                                                                                .width = width,
                                                                                .height = height,
                                                                            })),
                                       }});
        });
  }

  // The answer, at least one screen tall while the shelves are hidden.
  ComponentRef answerArea() const {
    const auto& a = component().args();
    const ShelvesLayout measures = layout();
    const bool isHidden = hidden();
    const auto curve = std::make_shared<toolkit::Cubic>(0.6, 0.0, 0.0, 1.0);
    const toolkit::Duration duration = toolkit::Milliseconds(kMainAnswerResizeMillis);
    std::vector<ComponentRef> children;
    // This empty box holds the stack at one screen even when the answer is shorter: on a screen of
    // 800 with a hidden height of 400, the area stays 800 tall.
    if (isHidden) children.push_back(Make<toolkit::SizedBox>(std::nullopt, screenSize_.height));
    if (!visibleOrScrolling()) children.push_back(backgroundBox());
    // Attributions may be null, unlike the arguments the constructor checks.
    if (isHidden && a.attributions) children.push_back(a.attributions);
    // Keyed: the boxes before it come and go, and the answer box must keep
    // its state to animate.
    children.push_back(Make<toolkit::SizedBox>(
        screenSize_.width, std::nullopt,
        toolkit::AnimatedContainer::Make({
            .height = isHidden ? measures.mainAnswerHiddenHeight() : measures.mainAnswerShownHeight(),
            .duration = duration,
            .curve = curve,
            .child = a.mainAnswer,
        }),
        toolkit::MakeValueKey("mainAnswer")));
    // The tap area is pushed last so that it lies over the answer, and opaque hit testing lets its
    // empty container take the tap.
    if (!isHidden) {
      // The closure shares the notifier and does not need this. Setting the value fires
      // hideListener_, and the rebuild that follows leaves the tap area out.
      const auto notifier = a.hideShelvesNotifier;
      children.push_back(toolkit::Positioned::Make({
          .left = 0,
          .top = 0,
          .right = 0,
          .child = toolkit::GestureDetector::Make({
              .onTap = [notifier] { notifier->setValue(true); },
              .behavior = toolkit::HitTestBehavior::kOpaque,
              .child = toolkit::AnimatedContainer::Make({
                  .height = measures.mainAnswerShownHeight(),
                  .duration = duration,
                  .curve = curve,
              }),
          }),
      }));
    }
    return toolkit::Stack::Make({.alignment = toolkit::Alignment::TopLeft(), .children = std::move(children)});
  }

  // One portal per view handle, each at most a shelf tall (the last at most
  // the screen).
  std::vector<ComponentRef> shelves() const {
    const auto& handles = component().args().viewHandles;
    // There is one height per handle, so the index below fits both lists. Three handles on a
    // screen of 800 get 584, 584 and 800. These are upper limits with a minimum of 0, so a shorter
    // view is not stretched.
    const std::vector<double> heights = layout().shelfMaxHeights(int(handles.size()));
    std::vector<ComponentRef> out;
    for (size_t i = 0; i < handles.size(); ++i) {
      out.push_back(Make<toolkit::ConstrainedBox>(
          toolkit::BoxConstraints{0, toolkit::kInfinity, 0, heights[i]},
          Make<presenter::RilkZemblaContext>(Make<ferrane::client::Portal>(handles[i]))));
    }
    return out;
  }

  // Both listeners are kept because removal needs the same object that was added.
  toolkit::ListenerRef scrollListener_;
  toolkit::ListenerRef hideListener_;
  bool scrolled_ = false;
  toolkit::Size screenSize_{};
};

}  // namespace

// The base class is initialised before args_, so the key is read before the arguments are moved
// away. The checks then look at args_, and they let the state use these four without testing for
// null again.
Shelves::Shelves(Args args) : StatefulComponent(args.key), args_(std::move(args)) {
  if (!args_.scrollController) throw toolkit::ArgumentError::NotNull("scrollController");
  if (!args_.hideShelvesNotifier) throw toolkit::ArgumentError::NotNull("hideShelvesNotifier");
  if (!args_.background) throw toolkit::ArgumentError::NotNull("background");
  if (!args_.mainAnswer) throw toolkit::ArgumentError::NotNull("mainAnswer");
}

std::unique_ptr<toolkit::State> Shelves::createState() const { return std::make_unique<ShelvesState>(); }

}  // namespace dockui::features::answers::answer_shelves
