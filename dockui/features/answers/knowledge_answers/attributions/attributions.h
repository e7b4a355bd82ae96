// dockui/features/answers/knowledge_answers/attributions/attributions.h
//
// The credits of a knowledge answer's pictures and texts:
// - AttributionViewModel: a source's name and URL (either may be empty);
//   fromImageItem() takes an image attribution's raw text when set, else its
//   source name, and its source URL.
// - Attributions: the first `renderLimit` attributions, one right-aligned line
//   each (portrait) or all on one line with " , " between them, cut with an
//   ellipsis (landscape). A name with a URL is tappable: the tap is logged with
//   the interaction listener, then the URL goes to the link callback. A name
//   without one is plain text.
// - AttributionsLayout: the picture's attributions (visual element 88464) over
//   the description's (88465), each revealed by a FadeInReveal, bottom right.
// - FadeInReveal: grows its child from no height to its full height and from
//   transparent to opaque once, over `duration` along `curve`.
//
// Example:
//   toolkit::Make<AttributionsLayout>(AttributionsLayout::Args{
//       .pictureAttributions = {AttributionViewModel::fromImageItem(image.attribution())},
//       .linkCallback = [](const std::string& url) { open(url); }});
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/visualelements/visual_element.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/painting/text.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::answers::knowledge_answers {

struct AttributionViewModel {
  std::string name;
  std::string url;
  bool operator==(const AttributionViewModel&) const = default;

  static AttributionViewModel fromImageItem(const orrindale::api::client_op::ui::ImageItem::Attribution& attribution);
};

using AttributionLinkCallback = std::function<void(const std::string& url)>;

class Attributions final : public toolkit::StatelessComponent {
 public:
  enum class Orientation { kPortrait, kLandscape };
  static constexpr const char* kSeparator = " , ";

  struct Args {
    std::vector<AttributionViewModel> attributions;
    Orientation orientation = Orientation::kPortrait;
    std::optional<int> renderLimit{};
    // None: AttributionStyles::lightTextStyle().
    std::optional<toolkit::TextStyle> textStyle{};
    AttributionLinkCallback linkCallback{};
    std::optional<visualelements::VisualElementController> interactionListener{};
    toolkit::KeyRef key{};
  };
  explicit Attributions(Args args) : toolkit::StatelessComponent(args.key), args_(std::move(args)) {}
  const Args& args() const { return args_; }
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  Args args_;
};

class AttributionsLayout final : public toolkit::StatelessComponent {
 public:
  static constexpr int kPictureVeType = 88464;
  static constexpr int kDescriptionVeType = 88465;

  struct Args {
    std::vector<AttributionViewModel> pictureAttributions{};
    std::vector<AttributionViewModel> descriptionAttributions{};
    AttributionLinkCallback linkCallback{};
    std::optional<toolkit::TextStyle> textStyle{};
    toolkit::KeyRef key{};
  };
  explicit AttributionsLayout(Args args) : toolkit::StatelessComponent(args.key), args_(std::move(args)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  Args args_;
};

class FadeInReveal final : public toolkit::StatefulComponent {
 public:
  static constexpr toolkit::Duration kDuration = std::chrono::milliseconds(200);
  static toolkit::CurveRef defaultCurve();

  struct Args {
    toolkit::ComponentRef child;
    toolkit::Alignment alignment = toolkit::Alignment::CenterRight();
    toolkit::CurveRef curve = defaultCurve();
    toolkit::Duration duration = kDuration;
    toolkit::KeyRef key{};
  };
  explicit FadeInReveal(Args args) : toolkit::StatefulComponent(args.key), args_(std::move(args)) {}
  const Args& args() const { return args_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  Args args_;
};

}  // namespace dockui::features::answers::knowledge_answers
