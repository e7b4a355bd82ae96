/*
 * Draws the picture of an image item in a box, choosing how large it is drawn and how far it moves
 * off centre. The constructor works out scale and translation once from the item, the box and the
 * fit; the state's build only reads them, sizes a slot and lays the picture out inside it. Both
 * calculations use mainSize and isVertical, so they agree on which axis may be cropped. A failure
 * reported by TLImage is put off until the frame is over and then rebuilds the item with a
 * replacement view.
 */
#include "dockui/presenter/widgets.image/tl_image_item.h"

#include <algorithm>
#include <cmath>

#include "dockui/presenter/widgets.image/foreground_decoration_injector.h"
#include "dockui/presenter/widgets.image/proto_images.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "platform/toolkit/rendering/layout_boxes.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/layout.h"

namespace dockui::presenter {

std::string toString(ImageItemFit fit) {
  switch (fit) {
    case ImageItemFit::containNonCroppableArea: return "ImageItemFit.containNonCroppableArea";
    case ImageItemFit::cover: return "ImageItemFit.cover";
  }
  return "ImageItemFit.?";
}

namespace {

// The main image's size, or nothing when it has no positive width and height.
bool mainSize(const ImageItem& item, double& w, double& h) {
  const auto image = TLImageItem::getMainImage(item);
  w = image.width();
  h = image.height();
  return w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h);
}

// True when the box is wider in shape than the picture, so a picture filling its width has its
// surplus at top and bottom. A 1000 × 500 picture in a 300 × 300 box compares 1 with 2 and gets
// false: its surplus lies left and right. Equal shapes count as horizontal.
bool isVertical(double w, double h, toolkit::Size box) { return box.width / box.height > w / h; }

// How far a scaled length `d` moves in a box side `B` with the permitted crop
// fractions at its two ends.
double shift(double d, double B, double scale, double start, double end) {
  const double S = d * scale;
  if (!(S > 0)) return 0;
  // M is the length hidden at each end while centred, and F is that length as a fraction of the
  // picture. With d 1000, scale 0.5, B 300 and crops 0 and 0.4: S is 500, M 100, F 0.2, a 0.2 and
  // b -0.2, so T is 100 and the shift +100, which brings the whole start into view.
  const double M = std::max((S - B) / 2, 0.0);
  const double F = M / S;
  const double a = F - start;
  const double b = F - end;
  const double sign = a > b ? 1.0 : (a < b ? -1.0 : 0.0);
  const double T = S * (std::fabs(a) + std::fabs(b)) / 2;
  // Moving further than M would pull the picture's edge inside the box and leave a gap. A picture
  // that fits its side has M 0 and stays centred.
  return sign * std::min(T, M);
}

class TLImageItemState final : public toolkit::StateOf<TLImageItem> {
 public:
  // Cleared first, so a callback still waiting for the end of the frame finds the state gone.
  void dispose() override {
    *alive_ = false;
    StateOf<TLImageItem>::dispose();
  }

  toolkit::ComponentRef build(toolkit::BuildContext& context) override {
    const TLImageItem& item = component();
    const toolkit::Size box = item.size();
    double w = 0, h = 0;
    const toolkit::Size drawn = mainSize(item.imageItem(), w, h) ? toolkit::Size(w, h) * item.scale() : box;
    // The slot takes the smaller length on each axis: a picture drawn at 500 × 250 in a 300 × 300
    // box gets a 300 × 250 slot.
    const toolkit::Size slot(std::min(box.width, drawn.width), std::min(box.height, drawn.height));
    // After a failure the picture is laid out at the slot's size without the translation, and the
    // null callback keeps a second failure from being reported.
    if (failed_) {
      auto view = item.loadedImage() ? item.loadedImage() : defaultView();
      return toolkit::Make<toolkit::SizedBox>(slot.width, slot.height, picture(std::move(view), nullptr));
    }
    // The view of the picture registers the item with the lookup; no view
    // places a decoration, so nothing is painted over the picture.
    ForegroundDecorationInjector::of(context);
    std::shared_ptr<const toolkit::ImageView> view;
    if (item.loadedImage()) {
      // Only the image provider comes from the loaded element; the drawing options are set afresh
      // here.
      view = toolkit::ImageView::Make(item.loadedImage()->image(),
                                      {.drawing = {.fit = toolkit::BoxFit::kCover,
                                                   .alignment = toolkit::Alignment::Center(),
                                                   .repeat = toolkit::ImageRepeat::kNoRepeat,
                                                   .filterQuality = toolkit::FilterQuality::kLow}});
    } else {
      const TLImageItem::Image main = TLImageItem::getMainImage(item.imageItem());
      view = std::dynamic_pointer_cast<const toolkit::ImageView>(getImageForProto(&main));
      // Vector pictures cannot stand for an image item: the default image does.
      if (!view) view = defaultView();
    }
    std::function<void()> onError;
    // Without a callback on the item no handler is installed, so failed_ stays false and TLImage's
    // own error element remains.
    if (item.onError()) onError = [this] { handleError(); };
    // The tight overflow constraints let the picture keep its full drawn size even where that
    // exceeds the slot; the slot's own constraints would squeeze it.
    auto content = toolkit::Make<toolkit::OverflowBox>(
        toolkit::OverflowConstraints{drawn.width, drawn.width, drawn.height, drawn.height},
        toolkit::Make<toolkit::SizedBox>(drawn.width, drawn.height, picture(view, std::move(onError))));
    return toolkit::Make<toolkit::SizedBox>(slot.width, slot.height,
                                            toolkit::Transform::Translate(item.translation(), content));
  }

 private:
  static std::shared_ptr<const toolkit::ImageView> defaultView() {
    auto view = std::dynamic_pointer_cast<const toolkit::ImageView>(getImageForProto(nullptr));
    return view ? view : toolkit::ImageView::Network("");
  }

  toolkit::ComponentRef picture(std::shared_ptr<const toolkit::ImageView> view, std::function<void()> onError) {
    return toolkit::Make<TLImage>(TLImage::Args{.image = std::move(view),
                                                .placeholder = toolkit::Make<TLPulsingAnimationWidget>(),
                                                .onError = std::move(onError)});
  }

  // The error element is built in this frame: after it, report once and
  // switch to the default image.
  void handleError() {
    // TLImage calls this each time it builds its error element. errorScheduled_ covers the time
    // until the callback runs, failed_ the time after it.
    if (failed_ || errorScheduled_) return;
    errorScheduled_ = true;
    // setState may not run while a build is under way, hence the delay. The callback holds its own
    // reference to the flag and must test it before touching `this`, which may be gone by then.
    toolkit::Binding::instance().frameClock().addPostFrameCallback([this, alive = alive_](toolkit::Duration) {
      if (!*alive) return;
      component().onError()();
      setState([this] { failed_ = true; });
    });
  }

  bool failed_ = false;
  bool errorScheduled_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

// Scale and translation read the members, not the moved-from parameters, so imageItem_ and size_
// must stay declared before them.
TLImageItem::TLImageItem(ImageItem imageItem, toolkit::Size size, Args args)
    : StatefulComponent(std::move(args.key)),
      imageItem_(std::move(imageItem)),
      size_(size),
      loadedImage_(std::move(args.loadedImage)),
      onError_(std::move(args.onError)),
      scale_(calculateScale(imageItem_, size_, args.fit)),
      translation_(calculateTranslation(imageItem_, size_, args.fit)) {}

TLImageItem::TLImageItem(ImageItem imageItem, toolkit::Size size)
    : TLImageItem(std::move(imageItem), size, Args{}) {}

std::unique_ptr<toolkit::State> TLImageItem::createState() const { return std::make_unique<TLImageItemState>(); }

TLImageItem::Image TLImageItem::getMainImage(const ImageItem& item) {
  if (item.has_image() && !item.image().sourceurl().empty()) return item.image();
  if (item.has_thumbnail()) return item.thumbnail();
  return Image();
}

// Stricter than getMainImage, which also returns a thumbnail that has no URL.
bool TLImageItem::hasMainImage(const ImageItem& item) {
  return (item.has_image() && !item.image().sourceurl().empty()) ||
         (item.has_thumbnail() && !item.thumbnail().sourceurl().empty());
}

double TLImageItem::calculateScale(const ImageItem& item, toolkit::Size box, ImageItemFit fit) {
  double w = 0, h = 0;
  if (!mainSize(item, w, h)) return 1.0;
  if (fit == ImageItemFit::cover) return std::max(box.width / w, box.height / h);
  const auto& crop = item.cropinfo();
  // The two crops together are held to the whole side, so the part to keep cannot become negative.
  const double horizontal = std::min(static_cast<double>(crop.left()) + crop.right(), 1.0);
  const double vertical = std::min(static_cast<double>(crop.top()) + crop.bottom(), 1.0);
  // Only the axis with the surplus gives up its croppable part, and at least one unit of it is
  // kept so the division below has no zero. For 1000 × 500 with right crop 0.4 the part is 600 ×
  // 500; in a 300 × 300 box the ratios are 0.5 and 0.6, and the smaller keeps all of it visible.
  const toolkit::Size keep = isVertical(w, h, box) ? toolkit::Size(w, std::max(h * (1 - vertical), 1.0))
                                                   : toolkit::Size(std::max(w * (1 - horizontal), 1.0), h);
  return std::min(box.width / keep.width, box.height / keep.height);
}

toolkit::Offset TLImageItem::calculateTranslation(const ImageItem& item, toolkit::Size box, ImageItemFit fit) {
  double w = 0, h = 0;
  if (!mainSize(item, w, h)) return {};
  const double scale = calculateScale(item, box, fit);
  const auto& crop = item.cropinfo();
  if (isVertical(w, h, box)) return {0, shift(h, box.height, scale, crop.top(), crop.bottom())};
  return {shift(w, box.width, scale, crop.left(), crop.right()), 0};
}

}  // namespace dockui::presenter
