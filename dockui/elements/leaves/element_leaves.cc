#include "dockui/elements/leaves/element_leaves.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <numbers>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dockui/elements/renderer/element_renderer.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/gestures/recognizers.h"
#include "platform/toolkit/images/image_provider.h"
#include "platform/toolkit/images/image_view.h"
#include "platform/toolkit/runtime/io_errors.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/painting/utf16.h"
#include "platform/toolkit/pictures/picture_view.h"
#include "platform/toolkit/scrolling/scroll_view.h"
#include "platform/toolkit/runtime/uri.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/layout.h"
#include "platform/toolkit/widgets/painting.h"
#include "platform/toolkit/widgets/text.h"
#include "vistreo/elements/cell_type.pb.h"
#include "vistreo/elements/container_type.pb.h"

namespace dockui::elements {

namespace ve = vistreo::elements;
namespace contrib = mobile::skein::brackle::contrib;
using toolkit::ComponentRef;

namespace {

const toolkit::Logger& Log() { return toolkit::Logger::Get("elements.leaves"); }

// What a leaf shows while its content loads and after its load failed.
ComponentRef Nothing() { return toolkit::SizedBox::Shrink(); }

// An error builder that logs the failure once and shows nothing.
template <class Builder>
Builder LoggingErrorBuilder(std::string what) {
  auto logged = std::make_shared<bool>(false);
  return [what = std::move(what), logged](toolkit::BuildContext&, const toolkit::AsyncError& error) {
    if (!*logged) {
      *logged = true;
      Log().warning(what + " failed to load: " + error.text());
    }
    return Nothing();
  };
}

// Fills the box the layout gives (where it is bounded): the animations, the
// SVG drawing and the Flare player fit themselves into all of it.
class RenderFillBox final : public toolkit::RenderProxyBox {
 protected:
  void performLayout() override {
    const toolkit::BoxConstraints& c = constraints();
    const toolkit::Size size{c.hasBoundedWidth() ? c.maxWidth : c.minWidth,
                             c.hasBoundedHeight() ? c.maxHeight : c.minHeight};
    if (child() != nullptr) child()->layout(toolkit::BoxConstraints::Tight(size), false);
    setSize(size);
  }
};

class FillBox final : public toolkit::SingleChildRenderObjectComponent {
 public:
  explicit FillBox(ComponentRef child) : SingleChildRenderObjectComponent(std::move(child)) {}
  std::shared_ptr<toolkit::RenderObject> createRenderObject(toolkit::BuildContext&) const override {
    return std::make_shared<RenderFillBox>();
  }
  void updateRenderObject(toolkit::BuildContext&, toolkit::RenderObject&) const override {}
};

// ---------------------------------------------------------------- text

// Lays its child out at the child's own (maximum intrinsic) width.
class RenderOwnWidth final : public toolkit::RenderProxyBox {
 protected:
  void performLayout() override {
    const toolkit::BoxConstraints& c = constraints();
    if (child() == nullptr) {
      setSize(c.smallest());
      return;
    }
    double width = c.maxWidth;
    if (!c.hasTightWidth()) {
      double own = child()->getMaxIntrinsicWidth(c.maxHeight);
      if (std::isfinite(own)) width = c.constrainWidth(own);
    }
    child()->layout({width, width, c.minHeight, c.maxHeight}, true);
    setSize(child()->size());
  }
};

class OwnWidth final : public toolkit::SingleChildRenderObjectComponent {
 public:
  explicit OwnWidth(ComponentRef child) : SingleChildRenderObjectComponent(std::move(child)) {}
  std::shared_ptr<toolkit::RenderObject> createRenderObject(toolkit::BuildContext&) const override {
    return std::make_shared<RenderOwnWidth>();
  }
  void updateRenderObject(toolkit::BuildContext&, toolkit::RenderObject&) const override {}
};

// The segments of a text: boundaries (UTF-16 offsets from 0 to the length),
// and one style and one recognizer (or none) per segment. Every boundary that
// a run of the text makes is known first, so a run changes the segments it
// covers without splitting any (a split per run, inserting into the lists and
// scanning all of them, grew with the square of the runs). Runs may overlap:
// what they change in all is bounded, since each may cover every segment.
struct Segments {
  Segments(std::vector<int> boundaries, const toolkit::TextStyle& style)
      : bounds(std::move(boundaries)), styles(bounds.size() - 1, style), recognizers(bounds.size() - 1) {}

  std::vector<int> bounds;
  std::vector<toolkit::TextStyle> styles;
  std::vector<std::shared_ptr<toolkit::SpanRecognizer>> recognizers;

  // Calls f with the index of every segment from s to e (both boundaries);
  // false, calling nothing, once the runs of the text have changed
  // kMaxRunSegments segments in all.
  template <class F>
  bool forEach(int s, int e, F f) {
    const size_t first = size_t(std::lower_bound(bounds.begin(), bounds.end(), s) - bounds.begin());
    const size_t last = size_t(std::lower_bound(bounds.begin(), bounds.end(), e) - bounds.begin());
    if (last - first > kMaxRunSegments - changed) return false;
    changed += last - first;
    for (size_t i = first; i < last; ++i) f(i);
    return true;
  }

  // Far above any real text's handful of runs.
  static constexpr size_t kMaxRunSegments = size_t{1} << 16;
  size_t changed = 0;
};

// The range [s, e) of a run over a text of `index.length()` code units, or
// none when it starts at or past the end. Starts and lengths are added in 64
// bits, and offsets inside a surrogate pair move to the end of the pair.
std::optional<std::pair<int, int>> RunRange(const toolkit::Utf16Index& index, uint32_t start, uint32_t length) {
  const int64_t total = index.length();
  if (int64_t(start) >= total) return std::nullopt;
  const int64_t end = length == 0 ? total : std::min(int64_t(start) + int64_t(length), total);
  const int s = index.clamp(start);
  const int e = index.clamp(end);
  if (e <= s) return std::nullopt;
  return std::make_pair(s, e);
}

toolkit::TextDecoration MergeTextDecoration(const toolkit::TextStyle& style, const ve::StyleRun& run) {
  std::vector<toolkit::TextDecoration> lines;
  if (style.decoration) lines.push_back(*style.decoration);
  // Only presence counts: every line style draws a solid line.
  if (run.has_underline()) lines.push_back(toolkit::TextDecoration::Underline());
  if (run.has_strikethrough()) lines.push_back(toolkit::TextDecoration::LineThrough());
  toolkit::TextDecoration merged = toolkit::TextDecoration::None();
  for (const toolkit::TextDecoration& line : lines) merged = toolkit::TextDecoration::Combine({merged, line});
  return merged;
}

toolkit::TextStyle CopyTextStyleWithStyleRun(const toolkit::TextStyle& style, const ve::StyleRun& run) {
  toolkit::TextStyle copy = style;
  if (run.has_fontcolor()) copy.color = toolkit::Color(run.fontcolor());
  if (!run.fontfamilyname().empty()) {
    copy.fontFamily = run.fontfamilyname();
  } else if (!run.fontname().empty()) {
    copy.fontFamily = run.fontname();
  }
  if (run.has_fontsize()) copy.fontSize = run.fontsize();
  if (run.fontWeight_case() == ve::StyleRun::kWeightLabel) copy.fontWeight = convertVSFontWeight(run.weightlabel());
  if (run.italic()) copy.fontStyle = toolkit::FontStyle::kItalic;
  if (run.has_letterspacing()) copy.letterSpacing = run.letterspacing();
  const toolkit::TextDecoration merged = MergeTextDecoration(style, run);
  if (!(merged == toolkit::TextDecoration::None())) copy.decoration = merged;
  return copy;
}

// The attachments a text shows at most, far above any real text's handful
// of inline pictures: each is a view of its own laid out with the text, and
// the text library's layout grows faster than the number of attachments.
constexpr size_t kMaxAttachments = 1024;

// The segments the style and command runs of a text cut it into at most, far
// above any real text's handful of runs: each segment is a span laid out in a
// style of its own, and the text library's layout of a text grows faster than
// the number of its spans (the attributes of each are taken out of the list of
// all of them one by one). A text of this many laid out in a few milliseconds.
constexpr size_t kMaxSegments = 4096;

// Logs `text` the first time `logged` is false: a cut of a text's runs is
// reported once, not for every text or frame.
void WarnOnce(bool& logged, const std::string& text) {
  if (logged) return;
  logged = true;
  Log().warning(text);
}

toolkit::PlaceholderAlignment AttachmentAlignment(ve::AttachmentRun::Alignment alignment) {
  switch (alignment) {
    case ve::AttachmentRun::ALIGNMENT_BASELINE:
      return toolkit::PlaceholderAlignment::kBaseline;
    case ve::AttachmentRun::ALIGNMENT_VERTICAL_CENTER:
      return toolkit::PlaceholderAlignment::kMiddle;
    default:
      return toolkit::PlaceholderAlignment::kBottom;
  }
}

// The spans of the segments, each segment preceded by the attachments at its
// start; the attachments at the end come last.
std::vector<toolkit::InlineSpanRef> ConstructInlineSpans(
    const std::string& text, const Segments& segments,
    const std::vector<std::pair<int, toolkit::InlineSpanRef>>& attachments) {
  const toolkit::Utf16Index index(text);
  std::vector<toolkit::InlineSpanRef> spans;
  size_t next = 0;
  for (size_t i = 0; i + 1 < segments.bounds.size(); ++i) {
    const int start = segments.bounds[i];
    const int end = segments.bounds[i + 1];
    while (next < attachments.size() && attachments[next].first == start) spans.push_back(attachments[next++].second);
    spans.push_back(toolkit::TextSpan::Make({
        .text = text.substr(index.byteOffset(start), index.byteOffset(end) - index.byteOffset(start)),
        .style = segments.styles[i],
        .recognizer = segments.recognizers[i],
    }));
  }
  while (next < attachments.size()) spans.push_back(attachments[next++].second);
  return spans;
}

}  // namespace

int convertVSFontWeight(ve::FontWeight weight) {
  switch (weight) {
    case ve::FONT_WEIGHT_THIN: return 100;
    case ve::FONT_WEIGHT_EXTRA_LIGHT: return 200;
    case ve::FONT_WEIGHT_LIGHT: return 300;
    case ve::FONT_WEIGHT_NORMAL: return 400;
    case ve::FONT_WEIGHT_MEDIUM: return 500;
    case ve::FONT_WEIGHT_SEMI_BOLD: return 600;
    case ve::FONT_WEIGHT_BOLD: return 700;
    case ve::FONT_WEIGHT_EXTRA_BOLD: return 800;
    case ve::FONT_WEIGHT_BLACK: return 900;
    default: return 400;
  }
}

toolkit::TextAlign convertVSTextAlignment(ve::TextAlignment alignment) {
  switch (alignment) {
    case ve::TEXT_ALIGNMENT_LEFT: return toolkit::TextAlign::kLeft;
    case ve::TEXT_ALIGNMENT_RIGHT: return toolkit::TextAlign::kRight;
    case ve::TEXT_ALIGNMENT_CENTER: return toolkit::TextAlign::kCenter;
    case ve::TEXT_ALIGNMENT_JUSTIFIED: return toolkit::TextAlign::kJustify;
    default: return toolkit::TextAlign::kStart;
  }
}

ComponentRef buildText(std::shared_ptr<const ve::TextType> type, toolkit::BuildContext& context) {
  const ve::AttributedString& attributed = type->text();
  const std::string& text = attributed.content();
  const toolkit::Utf16Index index(text);
  const int length = index.length();
  // The attachment runs shown: those that start within the text, in list
  // order, up to kMaxAttachments.
  std::vector<const ve::AttachmentRun*> shown;
  for (const ve::AttachmentRun& run : attributed.attachmentruns()) {
    if (int64_t(run.startindex()) > length) continue;
    if (shown.size() == kMaxAttachments) {
      static bool logged = false;
      WarnOnce(logged, "a text holds more than " + std::to_string(kMaxAttachments) +
                           " attachments; those past that are not shown");
      break;
    }
    shown.push_back(&run);
  }
  // 1. Every boundary of a run: the starts and ends of the style runs and of
  // the command runs with a tap, in list order while they cut the text into at
  // most kMaxSegments segments (the runs from the first that would cut it
  // further are not applied), and the places of the attachments.
  std::vector<int> boundaries{0, length};
  std::unordered_set<int> distinct{0, length};
  int styleRuns = attributed.styleruns_size();
  int commandRuns = attributed.commandruns_size();
  auto admit = [&](const std::optional<std::pair<int, int>>& range) {
    if (!range) return true;
    const size_t added = size_t(distinct.count(range->first) == 0) + size_t(distinct.count(range->second) == 0);
    if (distinct.size() - 1 + added > kMaxSegments) return false;
    for (int boundary : {range->first, range->second}) {
      if (distinct.insert(boundary).second) boundaries.push_back(boundary);
    }
    return true;
  };
  for (int r = 0; r < styleRuns; ++r) {
    const ve::StyleRun& run = attributed.styleruns(r);
    if (!admit(RunRange(index, run.startindex(), run.length()))) {
      styleRuns = r;
      commandRuns = 0;
    }
  }
  for (int r = 0; r < commandRuns; ++r) {
    const ve::CommandRun& run = attributed.commandruns(r);
    if (run.has_ontap() && !admit(RunRange(index, run.startindex(), run.length()))) commandRuns = r;
  }
  if (styleRuns < attributed.styleruns_size() || commandRuns < attributed.commandruns_size()) {
    static bool logged = false;
    WarnOnce(logged, "the runs of a text cut it into more than " + std::to_string(kMaxSegments) +
                         " segments; the runs past that are not applied");
  }
  for (const ve::AttachmentRun* run : shown) boundaries.push_back(index.clamp(run->startindex()));
  std::sort(boundaries.begin(), boundaries.end());
  boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());
  Segments segments(std::move(boundaries), toolkit::DefaultTextStyle::Of(context));
  bool applied = true;
  // 2.
  for (int r = 0; r < styleRuns && applied; ++r) {
    const ve::StyleRun& run = attributed.styleruns(r);
    auto range = RunRange(index, run.startindex(), run.length());
    if (!range) continue;
    applied = segments.forEach(range->first, range->second,
                               [&](size_t i) { segments.styles[i] = CopyTextStyleWithStyleRun(segments.styles[i], run); });
  }
  // 3.
  double largest = 0;
  for (const toolkit::TextStyle& style : segments.styles) largest = std::max(largest, style.fontSize.value_or(toolkit::kDefaultFontSize));
  // 4.
  const BrackleContext* brackle = BrackleContext::Of(context);
  std::shared_ptr<CommandResolver> resolver = brackle != nullptr ? brackle->scope().commandResolver : nullptr;
  const ScopeRef scope = brackle != nullptr ? brackle->scopeRef() : ScopeRef();
  for (int r = 0; r < commandRuns && applied; ++r) {
    const ve::CommandRun& run = attributed.commandruns(r);
    if (!run.has_ontap()) continue;
    auto range = RunRange(index, run.startindex(), run.length());
    if (!range) continue;
    auto recognizer = std::make_shared<toolkit::TapGestureRecognizer>(toolkit::GestureScope::Of(context));
    recognizer->onTap = [resolver, command = run.ontap(), scope] {
      if (resolver) resolveUnawaited(*resolver, command, scope);
    };
    applied = segments.forEach(range->first, range->second, [&](size_t i) { segments.recognizers[i] = recognizer; });
  }
  if (!applied) {
    static bool logged = false;
    WarnOnce(logged, "the runs of a text change more than " + std::to_string(Segments::kMaxRunSegments) +
                         " segments in all; the runs past that are not applied");
  }
  // 5, 7. The attachments in the order of their places, those of one place in
  // the order of the runs.
  std::vector<std::pair<int, toolkit::InlineSpanRef>> attachments;
  for (const ve::AttachmentRun* run : shown) {
    const int at = index.clamp(run->startindex());
    ComponentRef content = convertVSElement(std::shared_ptr<const ve::Element>(type, &run->element()));
    attachments.emplace_back(at, std::make_shared<toolkit::WidgetSpan>(toolkit::Make<OwnWidth>(std::move(content)),
                                                                       AttachmentAlignment(run->alignment())));
  }
  std::stable_sort(attachments.begin(), attachments.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // 6, 8.
  toolkit::RichText::Args args{
      .text = toolkit::TextSpan::Make({.children = ConstructInlineSpans(text, segments, attachments)}),
      .textAlign = convertVSTextAlignment(attributed.alignment()),
  };
  if (type->maxlines() >= 1) {
    args.maxLines = int(std::min<uint32_t>(type->maxlines(), uint32_t(INT32_MAX)));
    args.overflow = toolkit::TextOverflow::kEllipsis;
  }
  if (attributed.has_linespacing() && largest > 0 && std::isfinite(attributed.linespacing())) {
    args.strutStyle = toolkit::StrutStyle{.fontSize = largest, .leading = attributed.linespacing() / largest};
  }
  return toolkit::RichText::Make(std::move(args));
}

// ---------------------------------------------------------------- images

toolkit::BoxFit convertVSContentMode(ve::ContentMode mode) {
  switch (mode) {
    case ve::CONTENT_MODE_SCALE_ASPECT_FIT: return toolkit::BoxFit::kContain;
    case ve::CONTENT_MODE_SCALE_ASPECT_FILL: return toolkit::BoxFit::kCover;
    case ve::CONTENT_MODE_CENTER: return toolkit::BoxFit::kScaleDown;
    default: return toolkit::BoxFit::kFill;
  }
}

toolkit::BlendMode convertVSBlendMode(ve::BlendMode mode) {
  using B = toolkit::BlendMode;
  switch (mode) {
    case ve::BLEND_MODE_DST_ATOP: return B::kDstATop;
    case ve::BLEND_MODE_DST_IN: return B::kDstIn;
    case ve::BLEND_MODE_DST_OUT: return B::kDstOut;
    case ve::BLEND_MODE_DST_OVER: return B::kDstOver;
    case ve::BLEND_MODE_SRC_ATOP: return B::kSrcATop;
    case ve::BLEND_MODE_SRC_IN: return B::kSrcIn;
    case ve::BLEND_MODE_SRC_OUT: return B::kSrcOut;
    case ve::BLEND_MODE_SRC_OVER: return B::kSrcOver;
    // The hue and saturation of the source with the destination's luminosity.
    case ve::BLEND_MODE_ADD: return B::kColor;
    case ve::BLEND_MODE_DARKEN: return B::kDarken;
    case ve::BLEND_MODE_LIGHTEN: return B::kLighten;
    case ve::BLEND_MODE_MULTIPLY: return B::kMultiply;
    case ve::BLEND_MODE_OVERLAY: return B::kOverlay;
    case ve::BLEND_MODE_SCREEN: return B::kScreen;
    case ve::BLEND_MODE_XOR: return B::kXor;
    case ve::BLEND_MODE_CLEAR: return B::kClear;
    default: return B::kSrcIn;
  }
}

toolkit::LinearGradient convertVSLinearGradient(const ve::LinearGradient& gradient) {
  toolkit::LinearGradient result;
  if (gradient.gradientLine_case() == ve::LinearGradient::kLine) {
    // Fractions of the box (0 to 1) to alignments (-1 to 1).
    auto align = [](const ve::Point& p) { return toolkit::Alignment{p.x() * 2.0 - 1.0, p.y() * 2.0 - 1.0}; };
    result.begin = align(gradient.line().start());
    result.end = align(gradient.line().end());
  } else {
    result.begin = toolkit::Alignment::BottomCenter();
    result.end = toolkit::Alignment::TopCenter();
    if (gradient.gradientLine_case() == ve::LinearGradient::kAngle && std::isfinite(gradient.angle())) {
      result.rotation = gradient.angle() / 180.0 * std::numbers::pi;
    }
  }
  for (uint32_t color : gradient.colors()) result.colors.emplace_back(color);
  for (float position : gradient.positions()) result.stops.push_back(position);
  result.tileMode = toolkit::TileMode::kClamp;
  return result;
}

std::string correctUrl(const std::string& url) {
  // A protocol-relative address is fetched with the "http:" scheme.
  if (url.rfind("//", 0) == 0) return "http:" + url;
  return url;
}

namespace {

// The picture of an image source, or none when the source names none.
std::optional<ComponentRef> BuildPicture(const ve::ImageSource& source, const toolkit::ImageDrawing& drawing) {
  toolkit::ImageViewArgs args{.errorBuilder = LoggingErrorBuilder<toolkit::ImageViewArgs::ErrorBuilder>("picture")};
  switch (source.source_case()) {
    case ve::ImageSource::kUrl: {
      const std::string url = correctUrl(source.url());
      const std::optional<toolkit::Uri> uri = toolkit::Uri::TryParse(url);
      if (uri && uri->scheme() == "data") {
        try {
          auto bytes = std::make_shared<const std::vector<uint8_t>>(uri->data().bytes);
          return toolkit::ImageView::Make(std::make_shared<const toolkit::MemoryImage>(std::move(bytes)),
                                          {.drawing = drawing, .errorBuilder = args.errorBuilder});
        } catch (const std::exception& e) {
          Log().warning(std::string("picture data URI does not parse: ") + e.what());
          return Nothing();
        }
      }
      return toolkit::ImageView::Network(url, drawing, {}, std::move(args));
    }
    case ve::ImageSource::kClientResource:
      return toolkit::ImageView::Asset(source.clientresource().imagename(), drawing, {}, std::move(args));
    case ve::ImageSource::kImageData: {
      const std::string& data = source.imagedata();
      return toolkit::ImageView::Memory(std::make_shared<const std::vector<uint8_t>>(data.begin(), data.end()),
                                        drawing, {}, std::move(args));
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<ComponentRef> buildImage(const ve::ImageType& type) {
  const ve::Image& image = type.image();
  // 1, 2.
  const toolkit::BoxFit fit = convertVSContentMode(image.contentmode());
  const ve::ImageSource& source =
      image.sources_size() > 0 ? image.sources(image.sources_size() - 1) : ve::ImageSource::default_instance();
  toolkit::ImageDrawing drawing{.fit = fit};
  if (source.has_width()) drawing.width = source.width();
  if (source.has_height()) drawing.height = source.height();
  // 3.
  const ve::BorderImageProcessor* processor =
      image.processor().HasExtension(ve::borderImageProcessor)
          ? &image.processor().GetExtension(ve::borderImageProcessor)
          : nullptr;
  std::optional<toolkit::BlendMode> blendMode;
  if (processor != nullptr && processor->has_imagetint()) {
    drawing.color = toolkit::Color(processor->imagetint().color());
    blendMode = convertVSBlendMode(processor->imagetint().blendmode());
    drawing.colorBlendMode = blendMode;
  }
  // 4, 5.
  std::optional<ComponentRef> picture = BuildPicture(source, drawing);
  if (processor == nullptr) return picture;
  // 6.
  ComponentRef view = picture.value_or(nullptr);
  if (processor->has_lineargradient()) {
    toolkit::LinearGradient gradient = convertVSLinearGradient(processor->lineargradient());
    view = toolkit::Make<toolkit::ShaderMask>(
        [gradient](const toolkit::Rect& bounds) { return toolkit::Shader{gradient, bounds}; }, view,
        blendMode.value_or(toolkit::BlendMode::kSrcOver));
  }
  view = toolkit::Make<toolkit::ConstrainedBox>(toolkit::BoxConstraints{1, toolkit::kInfinity, 1, toolkit::kInfinity},
                                                view);
  view = toolkit::Make<toolkit::FittedBox>(view, fit, toolkit::Alignment::Center(), toolkit::Clip::kNone);
  const bool circular = processor->corners_case() == ve::BorderImageProcessor::kCircular && processor->circular();
  if (circular) {
    view = toolkit::Make<toolkit::ClipOval>(view, toolkit::Clip::kAntiAlias);
  } else {
    view = toolkit::Make<toolkit::ClipRRect>(toolkit::BorderRadius::Circular(processor->cornerradius()), view,
                                             toolkit::Clip::kAntiAlias);
  }
  toolkit::BoxDecoration decoration{
      .border = toolkit::Border::All(toolkit::Color(processor->bordercolor()), processor->borderwidth()),
      .shape = circular ? toolkit::BoxShape::kCircle : toolkit::BoxShape::kRectangle,
  };
  if (processor->corners_case() == ve::BorderImageProcessor::kCornerRadius) {
    decoration.borderRadius = toolkit::BorderRadius::Circular(processor->cornerradius());
  }
  // The picture sits inside the border.
  view = toolkit::Make<toolkit::Padding>(decoration.padding(), view);
  return toolkit::Make<toolkit::DecoratedBox>(std::move(decoration), view);
}

// ---------------------------------------------------------------- animations, lists, SVG

ComponentRef buildAnimatedVector(const ve::AnimatedVectorType& type) {
  toolkit::LottieArgs args{
      .fit = convertVSContentMode(type.contentmode()),
      .repeat = type.loop(),
      .errorBuilder = LoggingErrorBuilder<toolkit::LottieArgs::ErrorBuilder>("animation"),
  };
  if (type.animation().source_case() == ve::AnimatedVectorTypeSource::kUrl) {
    return toolkit::Make<FillBox>(toolkit::LottieView::Network(type.animation().url(), std::move(args)));
  }
  const std::string& document = type.animation().animation();
  return toolkit::Make<FillBox>(
      toolkit::LottieView::Memory(std::vector<uint8_t>(document.begin(), document.end()), std::move(args)));
}

std::variant<toolkit::EdgeInsets, toolkit::EdgeInsetsDirectional> buildEdgeInsets(const ve::DimensionEdges& edges) {
  auto first = [](std::initializer_list<std::pair<bool, const ve::Dimension*>> choices) {
    for (const auto& [set, dimension] : choices) {
      if (set) return double(dimension->value());
    }
    return 0.0;
  };
  const double top = first({{edges.has_top(), &edges.top()}, {edges.has_vertical(), &edges.vertical()},
                            {edges.has_all(), &edges.all()}});
  const double bottom = first({{edges.has_bottom(), &edges.bottom()}, {edges.has_vertical(), &edges.vertical()},
                               {edges.has_all(), &edges.all()}});
  if (edges.has_start() || edges.has_end()) {
    const double start = first({{edges.has_start(), &edges.start()}, {edges.has_horizontal(), &edges.horizontal()},
                                {edges.has_all(), &edges.all()}});
    const double end = first({{edges.has_end(), &edges.end()}, {edges.has_horizontal(), &edges.horizontal()},
                              {edges.has_all(), &edges.all()}});
    return toolkit::EdgeInsetsDirectional{start, top, end, bottom};
  }
  const double left = first({{edges.has_left(), &edges.left()}, {edges.has_horizontal(), &edges.horizontal()},
                             {edges.has_all(), &edges.all()}});
  const double right = first({{edges.has_right(), &edges.right()}, {edges.has_horizontal(), &edges.horizontal()},
                              {edges.has_all(), &edges.all()}});
  return toolkit::EdgeInsets{left, top, right, bottom};
}

ComponentRef buildCollection(const ve::CollectionType& type, const std::shared_ptr<const ve::Element>& element) {
  toolkit::ListView::Args args{
      .scrollDirection = type.orientation() == ve::COLLECTION_TYPE_ORIENTATION_HORIZONTAL ? toolkit::Axis::kHorizontal
                                                                                          : toolkit::Axis::kVertical,
  };
  std::visit(
      [&args](const auto& insets) {
        if constexpr (std::is_same_v<std::decay_t<decltype(insets)>, toolkit::EdgeInsets>) {
          args.padding = insets;
        } else {
          args.directionalPadding = insets;
        }
      },
      buildEdgeInsets(type.contentinset()));
  std::vector<ComponentRef> items;
  items.reserve(size_t(element->childelements_size()));
  for (const ve::Element& child : element->childelements()) {
    items.push_back(convertVSElement(std::shared_ptr<const ve::Element>(element, &child)));
  }
  return toolkit::ListView::Children(std::move(items), std::move(args));
}

ComponentRef buildSvg(const contrib::SvgType& type) {
  return toolkit::Make<FillBox>(toolkit::SvgPicture::String(
      type.data(), {.fit = toolkit::BoxFit::kContain,
                    .alignment = toolkit::Alignment::Center(),
                    .clipToBox = true,
                    .errorBuilder = LoggingErrorBuilder<toolkit::PictureArgs::ErrorBuilder>("SVG document")}));
}

// ---------------------------------------------------------------- Flare

namespace internal {

namespace {
struct FlareHttpClientSlot {
  std::unique_ptr<toolkit::HttpClient> client;
};
}  // namespace

toolkit::HttpClient& NetworkFlare::SharedHttpClient() {
  auto& slot = toolkit::Isolate::Current().attachment<FlareHttpClientSlot>();
  if (!slot.client) slot.client = std::make_unique<toolkit::HttpClient>();
  return *slot.client;
}

toolkit::Future<toolkit::FlareSource::Bytes> ReadWholeBody(const toolkit::Stream<toolkit::ByteChunk>& body,
                                                           std::optional<int64_t> maxBytes) {
  toolkit::Completer<toolkit::FlareSource::Bytes> completer;
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  auto subscription = std::make_shared<toolkit::StreamSubscription<toolkit::ByteChunk>>();
  // The handlers hold the subscription until the body ends either way.
  auto fail = [completer, subscription](toolkit::AsyncError error) {
    subscription->cancel();
    *subscription = {};
    if (!completer.isCompleted()) completer.completeError(std::move(error));
  };
  *subscription = body.listen(
      [bytes, maxBytes, fail](const toolkit::ByteChunk& chunk) {
        if (maxBytes && int64_t(bytes->size() + chunk.size()) > *maxBytes) {
          fail(toolkit::AsyncError::Of(toolkit::HttpException("Response body exceeds the limit of " +
                                                              std::to_string(*maxBytes) + " bytes")));
          return;
        }
        bytes->insert(bytes->end(), chunk.begin(), chunk.end());
      },
      fail,
      [completer, bytes, subscription] {
        *subscription = {};
        if (!completer.isCompleted()) completer.complete(bytes);
      });
  return completer.future();
}

toolkit::Future<toolkit::FlareSource::Bytes> NetworkFlare::load() const {
  const std::string url = url_;
  toolkit::HttpClient& client = SharedHttpClient();
  toolkit::HttpClientRequest request = co_await client.openUrl("GET", toolkit::Uri::Parse(url));
  toolkit::HttpClientResponse response = co_await request.close();
  if (response.statusCode != 200) {
    // The body is not wanted: cancelling ends the transfer.
    response.body.listen([](const toolkit::ByteChunk&) {}).cancel();
    throw toolkit::Error(toolkit::ErrorKind::kOther, kFlareFetchErrorText + url);
  }
  toolkit::FlareSource::Bytes bytes = co_await ReadWholeBody(response.body, client.settings().maxResponseBytes);
  co_return bytes;
}

toolkit::FlareSource NetworkFlare::source() const {
  NetworkFlare self = *this;
  // A failed fetch is logged by the player's source, once per read.
  return toolkit::FlareSource::Custom("NetworkFlare", url_, [self] { return self.load(); });
}

}  // namespace internal

ComponentRef buildFlare(const contrib::FlareType& type) {
  toolkit::FlareArgs args{.animation = type.animationname(),
                          .fit = toolkit::BoxFit::kFill,
                          .alignment = toolkit::Alignment::Center()};
  if (!type.data().empty()) {
    return toolkit::Make<FillBox>(
        toolkit::FlareActor::Memory(std::vector<uint8_t>(type.data().begin(), type.data().end()), std::move(args)));
  }
  return toolkit::Make<FillBox>(toolkit::FlareActor::File(internal::NetworkFlare(type.url()).source(), std::move(args)));
}

// ---------------------------------------------------------------- the choice

std::optional<ComponentRef> MaybeBuildLeaf(const std::shared_ptr<const ve::Element>& element,
                                           toolkit::BuildContext& context) {
  const ve::Type& type = element->type();
  if (type.HasExtension(ve::containerType) || type.HasExtension(ve::cellType)) return std::nullopt;
  if (type.HasExtension(ve::textType)) {
    return buildText(std::shared_ptr<const ve::TextType>(element, &type.GetExtension(ve::textType)), context);
  }
  if (type.HasExtension(ve::imageType)) return buildImage(type.GetExtension(ve::imageType));
  if (type.HasExtension(ve::animatedVectorType)) return buildAnimatedVector(type.GetExtension(ve::animatedVectorType));
  if (type.HasExtension(ve::collectionType)) return buildCollection(type.GetExtension(ve::collectionType), element);
  if (type.HasExtension(contrib::svgType)) return buildSvg(type.GetExtension(contrib::svgType));
  if (type.HasExtension(contrib::flareType)) return buildFlare(type.GetExtension(contrib::flareType));
  return toolkit::Make<toolkit::Center>(toolkit::Text::Make(kUnknownTypeText));
}

}  // namespace dockui::elements
