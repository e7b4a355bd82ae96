/*
 * Turns lists of source names and URLs into rich text whose links log and report taps, and reveals
 * each list with a short animation. AttributionsLayout wraps a list in a visual element, whose
 * controller passes through the reveal into Attributions and on to the tap handler of each link.
 * The spans are made anew on each build, while the progress of the reveal lives in its state
 * object and so outlasts rebuilds.
 */
#include "dockui/features/answers/knowledge_answers/attributions/attributions.h"

#include <algorithm>

#include "dockui/features/answers/knowledge_answers/attributions/attribution_styles.h"
#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/animation/ticker.h"
#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/gestures/recognizers.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::features::answers::knowledge_answers {

namespace {

using toolkit::Make;

// Both orientations make their names here, so links behave alike in a shared line and in lines of
// their own.
toolkit::InlineSpanRef AttributionSpan(toolkit::BuildContext& context, const AttributionViewModel& attribution,
                                       const toolkit::TextStyle& style, const Attributions::Args& args) {
  if (attribution.url.empty()) {
    // Plain text: the style without its underline, not tappable.
    toolkit::TextStyle plain = style;
    plain.decoration = toolkit::TextDecoration::None();
    return toolkit::TextSpan::Make({.text = attribution.name, .style = plain});
  }
  auto recognizer = std::make_shared<toolkit::TapGestureRecognizer>(toolkit::GestureScope::Of(context));
  // The handler copies what it needs, since a tap can come after this build and its arguments are
  // gone. Listener and callback are each optional: a tap without a callback is still logged.
  recognizer->onTap = [url = attribution.url, callback = args.linkCallback, listener = args.interactionListener] {
    if (listener) visualelements::logTap(*listener);
    if (callback) callback(url);
  };
  return toolkit::TextSpan::Make({.text = attribution.name,
                                  .style = style,
                                  .recognizer = std::move(recognizer),
                                  .mouseCursor = toolkit::SpanMouseCursor::kClick});
}

// Plays the reveal once. Duration and curve are read at the start and later changes to them have
// no effect; alignment and child are read at each build.
class FadeInRevealState final : public toolkit::SingleTickerProviderState<FadeInReveal> {
 public:
  void initState() override {
    controller_ = toolkit::AnimationController::Make({.duration = component().args().duration, .vsync = this});
    curved_ = std::make_shared<toolkit::CurvedAnimation>(controller_, component().args().curve);
    // Nothing waits for the end of the animation, so its result is let go. No other call starts
    // the controller, so a rebuild does not replay the reveal.
    controller_->forward().detach();
  }
  void dispose() override {
    // The controller ticks through this state (vsync), so it must go before the base class is
    // disposed.
    controller_->dispose();
    toolkit::SingleTickerProviderState<FadeInReveal>::dispose();
  }
  toolkit::ComponentRef build(toolkit::BuildContext&) override {
    auto curved = curved_;
    const toolkit::Alignment alignment = component().args().alignment;
    // The child is handed to the builder ready-made, so a tick changes only the wrappers around
    // it.
    return Make<toolkit::AnimatedBuilder>(
        curved,
        [curved, alignment](toolkit::BuildContext&, const toolkit::ComponentRef& child) -> toolkit::ComponentRef {
          const double v = curved->value();
          return Make<toolkit::ClipRect>(
              Make<toolkit::Align>(alignment, Make<toolkit::Opacity>(v, child), std::nullopt, v));
        },
        component().args().child);
  }

 private:
  std::shared_ptr<toolkit::AnimationController> controller_;
  std::shared_ptr<toolkit::CurvedAnimation> curved_;
};

}  // namespace

AttributionViewModel AttributionViewModel::fromImageItem(
    const orrindale::api::client_op::ui::ImageItem::Attribution& attribution) {
  // Presence decides, not content: a raw text that is set but empty gives an empty name, not the
  // source name.
  return {.name = attribution.has_raw() ? attribution.raw() : attribution.sourcename(),
          .url = attribution.sourceurl()};
}

toolkit::ComponentRef Attributions::build(toolkit::BuildContext& context) const {
  std::vector<AttributionViewModel> shown = args_.attributions;
  // The size is compared as int, because a negative limit would turn into a huge unsigned number.
  // With three attributions, a limit of 2 keeps the first two, and 0 or -1 keeps none.
  if (args_.renderLimit && int(shown.size()) > *args_.renderLimit) shown.resize(std::max(0, *args_.renderLimit));
  if (shown.empty()) return Make<toolkit::SizedBox>(0.0, 0.0);
  const toolkit::TextStyle style = args_.textStyle.value_or(AttributionStyles::lightTextStyle());

  if (args_.orientation == Orientation::kLandscape) {
    std::vector<toolkit::InlineSpanRef> spans;
    for (size_t i = 0; i < shown.size(); ++i) {
      // The separator goes before each name but the first and has no recognizer, so a tap on it
      // opens nothing.
      if (i > 0) spans.push_back(toolkit::TextSpan::Make({.text = kSeparator, .style = style}));
      spans.push_back(AttributionSpan(context, shown[i], style, args_));
    }
    // All names share one text, so that the single line and its ellipsis apply to the whole row
    // and not to each name.
    return toolkit::Text::Rich(toolkit::TextSpan::Make({.children = std::move(spans)}),
                               {.text = {}, .maxLines = 1, .overflow = toolkit::TextOverflow::kEllipsis, .softWrap = false});
  }
  std::vector<toolkit::ComponentRef> lines;
  for (const AttributionViewModel& attribution : shown) {
    lines.push_back(toolkit::Text::Rich(AttributionSpan(context, attribution, style, args_)));
  }
  return toolkit::Column::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                                .crossAxisAlignment = toolkit::CrossAxisAlignment::kEnd,
                                .children = std::move(lines)});
}

toolkit::ComponentRef AttributionsLayout::build(toolkit::BuildContext&) const {
  std::vector<toolkit::ComponentRef> blocks;
  // Used only during this build, so it may refer to the local list. The child builder inside it
  // copies its values instead, as it may run after the build has returned.
  auto block = [this, &blocks](int veType, const std::vector<AttributionViewModel>& attributions) {
    // An empty list adds neither a visual element nor a reveal.
    if (attributions.empty()) return;
    blocks.push_back(Make<visualelements::VisualElement>(visualelements::VisualElement::Args{
        .veType = visualelements::VisualElementType(veType),
        .childBuilder = [attributions, style = args_.textStyle,
                         callback = args_.linkCallback](const visualelements::VisualElementController& controller) {
          // Orientation and limit keep their defaults here: one line each, and all of them.
          return Make<FadeInReveal>(FadeInReveal::Args{
              .child = Make<Attributions>(Attributions::Args{.attributions = attributions,
                                                             .textStyle = style,
                                                             .linkCallback = callback,
                                                             .interactionListener = controller})});
        }}));
  };
  // The order of these calls is the order from top to bottom.
  block(kPictureVeType, args_.pictureAttributions);
  block(kDescriptionVeType, args_.descriptionAttributions);
  return Make<toolkit::Align>(toolkit::Alignment::BottomRight(),
                              toolkit::Column::Make({.mainAxisAlignment = toolkit::MainAxisAlignment::kEnd,
                                                     .mainAxisSize = toolkit::MainAxisSize::kMin,
                                                     .crossAxisAlignment = toolkit::CrossAxisAlignment::kEnd,
                                                     .children = std::move(blocks)}));
}

toolkit::CurveRef FadeInReveal::defaultCurve() {
  // These control points are the usual ease-in-out curve: slow at both ends. One instance serves
  // all reveals that name no curve.
  static const toolkit::CurveRef curve = std::make_shared<toolkit::Cubic>(0.42, 0.0, 0.58, 1.0);
  return curve;
}

std::unique_ptr<toolkit::State> FadeInReveal::createState() const { return std::make_unique<FadeInRevealState>(); }

}  // namespace dockui::features::answers::knowledge_answers
