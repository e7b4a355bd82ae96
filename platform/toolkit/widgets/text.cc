/*
 * Turns the text components into paragraphs. A RichText collects the components of its widget
 * spans as its children and passes the span tree, with options resolved from the build context, to
 * a RenderParagraph, both on creation and on each update. An Icon is built from the same parts:
 * its code point becomes a one-character RichText, mirrored if needed and centred in a square box.
 */
#include "platform/toolkit/widgets/text.h"

#include "platform/toolkit/foundation/diagnostics.h"

namespace toolkit {

std::vector<ComponentRef> WidgetSpanChildren(const InlineSpan& span) {
  std::vector<ComponentRef> children;
  span.visit([&](const InlineSpan& s, const TextStyle&) {
    // A widget span without a child gets an empty box, so the children still match the widget
    // spans one to one and in order.
    if (auto* w = dynamic_cast<const WidgetSpan*>(&s)) children.push_back(w->child() ? w->child() : SizedBox::Shrink());
    return true;
  });
  return children;
}

namespace {
InlineSpanRef OrEmpty(InlineSpanRef span) { return span ? std::move(span) : TextSpan::Make({}); }
}  // namespace

// The base class is initialised before args_, so the children are collected while `args` is still
// whole; only then is it moved.
RichText::RichText(Args args)
    : MultiChildRenderObjectComponent(WidgetSpanChildren(*OrEmpty(args.text)), args.key), args_(std::move(args)) {
  // From here on args_.text is never null, which the methods below rely on when they dereference
  // it.
  args_.text = OrEmpty(std::move(args_.text));
}

TextLayoutOptions RichText::options(BuildContext& context) const {
  // A direction set on the component wins over the ambient one, which is looked up only when none
  // is set.
  return {.align = args_.textAlign,
          .direction = args_.textDirection ? *args_.textDirection : Directionality::Of(context),
          .maxLines = args_.maxLines,
          .overflow = args_.overflow,
          .textScaleFactor = args_.textScaleFactor,
          .strut = args_.strutStyle,
          .widthBasis = args_.textWidthBasis,
          .locale = args_.locale};
}

std::shared_ptr<RenderObject> RichText::createRenderObject(BuildContext& context) const {
  return std::make_shared<RenderParagraph>(args_.text, options(context), args_.softWrap);
}

// Has to pass on everything createRenderObject does; a value left out would keep its old state
// after a rebuild.
void RichText::updateRenderObject(BuildContext& context, RenderObject& r) const {
  auto& p = static_cast<RenderParagraph&>(r);
  p.setSpan(args_.text);
  p.setOptions(options(context));
  p.setSoftWrap(args_.softWrap);
}

void RichText::debugDescribe(std::vector<std::string>& properties) const {
  properties.push_back("\"" + args_.text->toPlainText() + "\"");
}

std::string CodePointToUtf8(int cp) {
  // Negative values, values above U+10FFFF and surrogates have no UTF-8 form. Checked while still
  // signed, before the cast below.
  if (cp < 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  std::string out;
  auto c = static_cast<uint32_t>(cp);
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: 0xE5C8 becomes EE 97 88.
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
  return out;
}

ComponentRef Icon::build(BuildContext& context) const {
  TextDirection direction = args_.textDirection ? *args_.textDirection : Directionality::Of(context);
  // The glyph stands alone: no inherited letter spacing, decoration or
  // line height changes its box.
  TextStyle style{.inherit = false,
                  .color = args_.color,
                  .fontFamily = args_.icon.fontFamily,
                  .fontSize = args_.size,
                  .height = 1.0};
  ComponentRef glyph = RichText::Make({.text = TextSpan::Make({.text = CodePointToUtf8(args_.icon.codePoint),
                                                                .style = std::move(style),
                                                                .semanticsLabel = args_.semanticLabel}),
                                       .textDirection = direction,
                                       .overflow = TextOverflow::kVisible});
  // Only the glyph is flipped, inside the box, so the icon's size and place in the layout stay the
  // same.
  if (args_.icon.matchTextDirection && direction == TextDirection::kRtl) {
    glyph = Transform::Make({.transform = Matrix::Scale(-1, 1), .child = std::move(glyph)});
  }
  // The qualifier is needed: inside the class, plain Make would find Icon::Make.
  return toolkit::Make<SizedBox>(args_.size, args_.size, toolkit::Make<Center>(std::move(glyph)));
}

void Icon::debugDescribe(std::vector<std::string>& properties) const {
  char code[16];
  // Even a negative code point, printed as eight hex digits, fits the 16 bytes.
  std::snprintf(code, sizeof code, "U+%04X", unsigned(args_.icon.codePoint));
  properties.push_back(code);
  properties.push_back("size: " + FormatDouble(args_.size));
}

}  // namespace toolkit
