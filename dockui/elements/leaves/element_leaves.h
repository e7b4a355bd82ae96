// dockui/elements/leaves/element_leaves.h
//
// The leaf elements: views that show content of their own instead of laying
// out children. Each builder returns the view that the renderer puts into a
// YogaLeaf, so the leaf's size comes from the flexbox layout.
// - buildText: rich text from an AttributedString: style runs, command runs
//   (taps resolve their command through the screen's resolver) and attachment
//   runs (elements placed in the flow of the text, 1,024 at most: the rest
//   are not shown, and the cut is logged once), alignment, line limit and
//   line spacing;
// - buildImage: a picture from a URL, a `data:` URI, an asset or bytes, with
//   its fit and tint, and with a border processor its gradient, clip and
//   bordered background; none when there is nothing to show;
// - buildAnimatedVector, buildCollection, buildSvg, buildFlare: Lottie
//   animations, scrolling lists of element trees, SVG documents and Flare
//   animations.
// While a picture, an animation or a Flare file loads, and after its load
// failed, the leaf shows nothing in its box; a failure is logged at WARNING
// on the "elements.leaves" logger.
//
// Example:
//   std::optional<toolkit::ComponentRef> leaf = MaybeBuildLeaf(element, context);
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "mobile/skein/brackle/contrib/flare_type.pb.h"
#include "mobile/skein/brackle/contrib/svg_type.pb.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/http/http_client.h"
#include "platform/toolkit/painting/effects.h"
#include "platform/toolkit/painting/geometry.h"
#include "platform/toolkit/painting/text.h"
#include "platform/toolkit/pictures/players.h"
#include "platform/toolkit/runtime/stream.h"
#include "platform/toolkit/widgets/framework.h"
#include "vistreo/elements/animated_vector_type.pb.h"
#include "vistreo/elements/collection_type.pb.h"
#include "vistreo/elements/element.pb.h"
#include "vistreo/elements/image.pb.h"
#include "vistreo/elements/image_type.pb.h"
#include "vistreo/elements/layout.pb.h"
#include "vistreo/elements/text.pb.h"
#include "vistreo/elements/text_type.pb.h"

namespace dockui::elements {

// The leaf view of `element`'s type: none for containers and cells and for
// leaves with nothing to show (they are built as containers); the unknown-type
// text for a type the renderer does not know.
std::optional<toolkit::ComponentRef> MaybeBuildLeaf(const std::shared_ptr<const vistreo::elements::Element>& element,
                                                    toolkit::BuildContext& context);

// `type` is kept alive by the view (its attachments are built from it).
toolkit::ComponentRef buildText(std::shared_ptr<const vistreo::elements::TextType> type,
                                toolkit::BuildContext& context);
std::optional<toolkit::ComponentRef> buildImage(const vistreo::elements::ImageType& type);
toolkit::ComponentRef buildAnimatedVector(const vistreo::elements::AnimatedVectorType& type);
// The items are `element`'s child elements.
toolkit::ComponentRef buildCollection(const vistreo::elements::CollectionType& type,
                                      const std::shared_ptr<const vistreo::elements::Element>& element);
toolkit::ComponentRef buildSvg(const mobile::skein::brackle::contrib::SvgType& type);
toolkit::ComponentRef buildFlare(const mobile::skein::brackle::contrib::FlareType& type);

// Conversions of the leaves' enumerations and messages.
int convertVSFontWeight(vistreo::elements::FontWeight weight);
toolkit::TextAlign convertVSTextAlignment(vistreo::elements::TextAlignment alignment);
toolkit::BlendMode convertVSBlendMode(vistreo::elements::BlendMode mode);
toolkit::BoxFit convertVSContentMode(vistreo::elements::ContentMode mode);
toolkit::LinearGradient convertVSLinearGradient(const vistreo::elements::LinearGradient& gradient);
// Physical insets, or directional ones when `start` or `end` is set.
std::variant<toolkit::EdgeInsets, toolkit::EdgeInsetsDirectional> buildEdgeInsets(
    const vistreo::elements::DimensionEdges& edges);
// An address that begins with "//" gets "https:" in front.
std::string correctUrl(const std::string& url);

// The text in the error of a Flare file that a server does not give.
inline constexpr const char* kFlareFetchErrorText = "Brackle: cannot fetch .flr from ";

namespace internal {

// A Flare file at a URL, fetched with one HTTP client that every Flare leaf
// shares, made on first use (one per isolate, where its transfers report).
class NetworkFlare {
 public:
  explicit NetworkFlare(std::string url) : url_(std::move(url)) {}
  const std::string& url() const { return url_; }
  bool operator==(const NetworkFlare& other) const { return url_ == other.url_; }
  // "NetworkFlare(<url>)".
  std::string toString() const { return "NetworkFlare(" + url_ + ")"; }
  // The file source a Flare player reads it through.
  toolkit::FlareSource source() const;
  // GETs the URL: the whole body, or an error with kFlareFetchErrorText and
  // the URL for a status other than 200, or the transport's error.
  toolkit::Future<toolkit::FlareSource::Bytes> load() const;
  static toolkit::HttpClient& SharedHttpClient();

 private:
  std::string url_;
};

// Appends the body's chunks into one buffer. A stream error, or more than
// `maxBytes`, cancels the body stream and fails with that error.
toolkit::Future<toolkit::FlareSource::Bytes> ReadWholeBody(const toolkit::Stream<toolkit::ByteChunk>& body,
                                                           std::optional<int64_t> maxBytes);

}  // namespace internal

}  // namespace dockui::elements
