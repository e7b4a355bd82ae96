// dockui/presenter/widgets.image/tl_image.h
//
// The kit's image components:
// - TLImage: one toolkit image element with the app's loading behaviour: the
//   placeholder while it loads, a fade-in when it arrives (none when it was
//   already cached), a give-up after the timeout, the error element on a
//   failure. Each load cancels the one before; delivery, failure and timeout
//   end it, so at most one of them takes effect. A failure logs a warning
//   with the redacted error; the first of a burst (ferrane::logSiteOpen)
//   adds the stack trace;
// - TLImage::withThumbnail(): the thumbnail while the picture loads and in
//   its place when it fails; TLImage::autoSizeImage(): a network picture
//   requested at the size it is laid out with;
// - TLPulsingAnimationWidget: the placeholder whose grey swings every 650 ms
//   (still under the platform's disable-animations flag);
// - DefaultImage: the neutral picture, by asset or knowledge entity type.
//
// Example:
//   toolkit::Make<TLImage>(TLImage::Args{
//       .image = toolkit::ImageView::Network(url, {.width = 120, .height = 80}),
//       .placeholder = toolkit::Make<TLPulsingAnimationWidget>()});
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "orrindale/api/core_types/ui.pb.h"
#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/images/image_view.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::presenter {

using orrindale::api::core_types::ui::KnowledgeEntityType;

namespace internal {
// The phase of a TLImage's load.
enum class ImageLoadingPhase { inProgress, succeeded, failed };
// "_ImageLoadingPhase.inProgress" and so on.
std::string ToString(ImageLoadingPhase phase);
}  // namespace internal

class TLImage final : public toolkit::StatefulComponent {
 public:
  // The fade curve of every kit image: cubic (0.33, 0.0, 0.67, 1.0).
  static const toolkit::CurveRef& FadeInCurve();

  struct Args {
    std::shared_ptr<const toolkit::ImageView> image;
    toolkit::Duration fadeInDuration = toolkit::Milliseconds(350);
    toolkit::CurveRef fadeInCurve = FadeInCurve();
    toolkit::ComponentRef placeholder{};
    // The default error element when absent.
    toolkit::ComponentRef errorWidget{};
    toolkit::Duration timeout = toolkit::Seconds(60);
    // Called each time the error element is built.
    std::function<void()> onError{};
    toolkit::KeyRef key{};
  };
  explicit TLImage(Args args);
  const Args& args() const { return args_; }
  std::unique_ptr<toolkit::State> createState() const override;

  static std::shared_ptr<const TLImage> withThumbnail(std::shared_ptr<const toolkit::ImageView> image,
                                                      std::shared_ptr<const toolkit::ImageView> thumbnail);

  struct AutoSizeArgs {
    bool excludeFromSemantics = false;
    // The pulsing placeholder when absent.
    toolkit::ComponentRef placeholder{};
  };
  // A layout builder whose TLImage shows KastelNetworkImage(url) at the
  // maximum size of its constraints. Unbounded constraints make the load fail.
  static toolkit::ComponentRef autoSizeImage(std::string url, toolkit::BoxFit fit, AutoSizeArgs args);
  static toolkit::ComponentRef autoSizeImage(std::string url, toolkit::BoxFit fit) {
    return autoSizeImage(std::move(url), fit, AutoSizeArgs{});
  }

 private:
  Args args_;
};

class TLPulsingAnimationWidget final : public toolkit::StatefulComponent {
 public:
  explicit TLPulsingAnimationWidget(toolkit::KeyRef key = nullptr) : toolkit::StatefulComponent(std::move(key)) {}
  std::unique_ptr<toolkit::State> createState() const override;
};

class DefaultImage final : public toolkit::StatelessComponent {
 public:
  static constexpr const char* kDefaultAsset = "assets/ic_default-image.svg";
  explicit DefaultImage(std::optional<std::string> assetPath = std::nullopt, toolkit::KeyRef key = nullptr)
      : toolkit::StatelessComponent(std::move(key)), assetPath_(assetPath.value_or(kDefaultAsset)) {}
  static std::shared_ptr<const DefaultImage> byKnowledgeEntityType(KnowledgeEntityType type);
  const std::string& assetPath() const { return assetPath_; }
  // The asset, 136 × 136, tinted for the theme, centred.
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  std::string assetPath_;
};

}  // namespace dockui::presenter
