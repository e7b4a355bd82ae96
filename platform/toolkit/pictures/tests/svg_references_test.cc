/*
 * Checks how deeply the drawing of an SVG document nests, both as the number SvgDrawingDepth()
 * returns and as what ParseSvg() and CompileVec() accept. The chain builders generate documents of
 * a given length in which one element draws another, each builder through its own kind of
 * reference. The first test draws chains of 20 links and expects far longer ones to be refused;
 * the other two compare depths that can be counted by hand, the last for references made in a
 * style sheet.
 */
#include "platform/toolkit/pictures/svg_references.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/toolkit/pictures/vector_picture.h"

namespace toolkit {
namespace {

std::vector<uint8_t> DocumentBytes(const std::string& text) { return {text.begin(), text.end()}; }

std::string Document(const std::string& prolog, const std::string& defs, const std::string& body) {
  return prolog + "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'><defs>" + defs + "</defs>" + body +
         "</svg>";
}

// Chains of `links` references, each element drawing the one before; the
// last one is drawn over the whole picture in red.
using Chain = std::function<std::string(int links)>;

// With links = 3 the defs hold e0 (the rect), e1 using e0 and e2 using e1, and the body uses e2.
// The loop adds links - 1 references and the body the last one.
std::string UseChain(int links) {
  std::string defs = "<rect id='e0' width='40' height='40' fill='red'/>";
  for (int i = 1; i < links; ++i) defs += "<use id='e" + std::to_string(i) + "' href='#e" + std::to_string(i - 1) + "'/>";
  return Document("", defs, "<use href='#e" + std::to_string(links - 1) + "'/>");
}

// The href of each link spelled through an entity and a character reference.
std::string EntityUseChain(int links) {
  std::string defs = "<rect id='e0' width='40' height='40' fill='red'/>";
  for (int i = 1; i < links; ++i) {
    // Odd links spell the # as the entity, even ones as the character reference, so a search of
    // the raw text for "#e" would miss these links; they appear only once the XML is parsed.
    defs += "<use id='e" + std::to_string(i) + "' xlink:href='" + (i % 2 ? "&hash;" : "&#35;") + "e" +
            std::to_string(i - 1) + "'/>";
  }
  std::string doc = Document("<!DOCTYPE svg [<!ENTITY hash \"#\">]>", defs, "<use href='#e" + std::to_string(links - 1) + "'/>");
  // The xlink prefix must be bound on the root. The DOCTYPE holds no "width=", so the first match
  // is the root's own attribute and the declaration lands inside its tag.
  doc.insert(doc.find("width="), "xmlns:xlink='http://www.w3.org/1999/xlink' ");
  return doc;
}

// Each link a `<use>` inside ten groups inside the referenced group.
std::string GroupedUseChain(int links) {
  std::string defs = "<rect id='e0' width='40' height='40' fill='red'/>";
  for (int i = 1; i < links; ++i) {
    // One link adds 12 levels: this group, ten plain ones and the use. For 20 links that makes 2 +
    // 19 × 12 + 1 = 231 levels (root and body use, the links, the rect), which still has to be
    // accepted.
    defs += "<g id='e" + std::to_string(i) + "'>";
    for (int g = 0; g < 10; ++g) defs += "<g>";
    defs += "<use href='#e" + std::to_string(i - 1) + "'/>";
    for (int g = 0; g < 10; ++g) defs += "</g>";
    defs += "</g>";
  }
  return Document("", defs, "<use href='#e" + std::to_string(links - 1) + "'/>");
}

std::string PatternChain(int links) {
  std::string defs =
      "<pattern id='e0' width='40' height='40' patternUnits='userSpaceOnUse'>"
      "<rect width='40' height='40' fill='red'/></pattern>";
  for (int i = 1; i < links; ++i) {
    defs += "<pattern id='e" + std::to_string(i) +
            "' width='40' height='40' patternUnits='userSpaceOnUse'><rect width='40' height='40' style='fill: url(\"#e" +
            std::to_string(i - 1) + "\")'/></pattern>";
  }
  return Document("", defs, "<rect width='40' height='40' fill='url(#e" + std::to_string(links - 1) + ")'/>");
}

std::string MaskChain(int links) {
  // Opaque white lets everything through a mask, so the red of the body's rect reaches the centre
  // unchanged however many masks are stacked.
  std::string defs = "<mask id='e0'><rect width='40' height='40' fill='white'/></mask>";
  for (int i = 1; i < links; ++i) {
    defs += "<mask id='e" + std::to_string(i) + "'><rect width='40' height='40' fill='white' mask='url(#e" +
            std::to_string(i - 1) + ")'/></mask>";
  }
  return Document("", defs, "<rect width='40' height='40' fill='red' mask='url(#e" + std::to_string(links - 1) + ")'/>");
}

// The patterns refer to each other only through the style sheet.
std::string StyleSheetChain(int links) {
  std::string sheet = "<style><![CDATA[";
  std::string defs =
      "<pattern id='e0' width='40' height='40' patternUnits='userSpaceOnUse'>"
      "<rect width='40' height='40' fill='red'/></pattern>";
  for (int i = 1; i < links; ++i) {
    // For i = 2 this fills class r2 with e1, and r2 is the class of the rect inside pattern e2.
    // The spaces and single quotes within url( ) are valid CSS and must not hide the reference.
    sheet += ".r" + std::to_string(i) + " { fill: url( '#e" + std::to_string(i - 1) + "' ) }\n";
    defs += "<pattern id='e" + std::to_string(i) +
            "' width='40' height='40' patternUnits='userSpaceOnUse'><rect class='r" + std::to_string(i) +
            "' width='40' height='40'/></pattern>";
  }
  sheet += "]]></style>";
  return Document("", sheet + defs, "<rect width='40' height='40' fill='url(#e" + std::to_string(links - 1) + ")'/>");
}

std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t bits = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) bits |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) bits |= uint8_t(bytes[i + 2]);
    // A last group of n bytes yields n + 1 digits and pads the rest: "M" (0x4D) gives the values
    // 19 and 16, so "TQ==", because i + d <= size holds for d = 0 and 1 alone.
    for (size_t d = 0; d < 4; ++d) out += i + d <= bytes.size() ? kDigits[(bits >> (18 - 6 * d)) & 63] : '=';
  }
  return out;
}

std::string PercentEncoded(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::isalnum(uint8_t(c))) {
      out += c;
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", unsigned(uint8_t(c)));
      out += escape;
    }
  }
  return out;
}

// A chain drawn by an image from a `data:` URL, base64 or percent-encoded.
std::string ImageOf(const std::string& document, bool base64) {
  return Document("", "",
                  "<image width='40' height='40' href='data:image/svg+xml" +
                      (base64 ? ";base64," + Base64(document) : "," + PercentEncoded(document)) + "'/>");
}

struct ChainCase {
  const char* name;
  Chain chain;
  int crashes;  // links that overflow librsvg's stack when drawn
};

const ChainCase kChains[] = {
    {"use", UseChain, 50000},
    {"use through entities", EntityUseChain, 50000},
    {"use of nested groups", GroupedUseChain, 2000},
    {"patterns", PatternChain, 2000},
    {"masks", MaskChain, 2000},
    {"style sheet", StyleSheetChain, 2000},
    {"use in a base64 image", [](int links) { return ImageOf(UseChain(links), true); }, 3000},
    {"patterns in a percent-encoded image", [](int links) { return ImageOf(PatternChain(links), false); }, 2000},
};

uint32_t CentrePixel(const VectorPicture& picture) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40);
  cairo_t* cr = cairo_create(surface);
  picture.draw(cr, {40, 40});
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  // The stride is in bytes, so the row is found on the byte pointer before column 20 is read as a
  // 32-bit pixel.
  const auto* row = cairo_image_surface_get_data(surface) + 20 * cairo_image_surface_get_stride(surface);
  uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[20];
  cairo_surface_destroy(surface);
  return pixel;
}

// Twenty links must still draw opaque red, 0xffff0000 in ARGB. The long chains must be turned away
// before they are drawn: CompileVec() renders what it accepts, and a stack overflow would end the
// whole test run instead of failing one expectation.
TEST(SvgReferences, ChainsTooDeepToDrawAreRefusedAndShortOnesDraw) {
  for (const ChainCase& c : kChains) {
    SCOPED_TRACE(c.name);
    VectorPictureRef picture = ParseSvg(DocumentBytes(c.chain(20)));
    EXPECT_EQ(CentrePixel(*picture), 0xffff0000u);
    try {
      ParseSvg(DocumentBytes(c.chain(c.crashes)));
      ADD_FAILURE() << "parsed";
    } catch (const PictureDecodeException& error) {
      // The message is checked so that a refusal for another reason, such as a malformed generated
      // document, does not pass for the depth limit.
      EXPECT_NE(error.message().find("levels of elements and references"), std::string::npos) << error.message();
    }
    EXPECT_THROW(CompileVec(DocumentBytes(c.chain(c.crashes))), PictureDecodeException);
  }
}

// Depth counts elements from the root down, and following a reference steps into its target: in
// the chain of ten, the root, the body's use and e9 to e0 make 12. A target that is missing or
// already on the path adds nothing, so the group using itself stops at root, g, g, use = 4.
TEST(SvgReferences, DepthCountsElementsAndReferencesOnTheHeaviestPath) {
  const auto svg = [](const std::string& inside) {
    return "<svg xmlns='http://www.w3.org/2000/svg' width='9' height='9'>" + inside + "</svg>";
  };
  // An image adds the depth of the document in its data URL: root and image plus the chain's 12
  // make 14, and one more wrapping makes 16. Among duplicate ids the deepest element decides:
  // root, use, g, g, g, rect = 6.
  struct Case {
    const char* name;
    std::string document;
    int depth;
  } cases[] = {
      {"one element", svg(""), 1},
      {"nested groups", svg("<g><g><rect/></g></g><rect/>"), 4},
      {"a chain of ten", UseChain(10), 12},
      {"many uses of one element", svg("<rect id='a'/>" + [] {
         std::string uses;
         for (int i = 0; i < 500; ++i) uses += "<use href='#a'/>";
         return uses;
       }()), 3},
      {"a missing target", svg("<use href='#none'/><use href='other.svg#a'/><rect id='a'/>"), 2},
      {"a url after other parentheses and urls in one value",
       svg("<pattern id='p'><g><g><rect/></g></g></pattern>"
           "<rect fill='rgb(1,2,3)' style='transform: rotate(5deg); fill: url(#none); stroke: URL( \"#p\" )'/>"),
       6},
      {"parentheses that are no url", svg("<pattern id='p'><g><g><rect/></g></g></pattern><rect fill='rgb(1,2,3)'/>"),
       5},
      {"an element using its own group", svg("<g id='a'><g><use href='#a'/></g></g>"), 4},
      {"two referring to each other", svg("<g id='a'><use href='#b'/></g><g id='b'><use href='#a'/></g>"), 5},
      {"duplicate ids count every element",
       svg("<g id='a'/><g id='a'><g><g><rect/></g></g></g><use href=' #a '/>"), 6},
      {"an internal entity's elements",
       "<!DOCTYPE svg [<!ENTITY deep \"<g><g><g><rect/></g></g></g>\">]>" + svg("&deep;"), 5},
      {"many references to many elements of one id", svg([] {
         std::string both;
         // Following each of the 20,000 uses to each of the 20,000 rects separately would take 400
         // million steps, while the depth stays at root, use, rect = 3.
         for (int i = 0; i < 20000; ++i) both += "<rect id='a'/><use href='#a'/>";
         return both;
       }()), 3},
      {"an external entity is not read",
       "<!DOCTYPE svg [<!ENTITY x SYSTEM \"/dev/zero\">]>" + svg("<g><g/></g>&x;"), 3},
      {"after a parse error, what came before", svg("<g><g><rect/></g>") + "<", 4},
      {"not XML", "no document", 0},
      {"an image of a document", ImageOf(UseChain(10), true), 14},
      {"an image of an image", ImageOf(ImageOf(UseChain(10), false), true), 16},
      {"an image that is no document", svg("<image href='data:image/png;base64,iVBORw0KGgo='/>"), 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SvgDrawingDepth(DocumentBytes(c.document)), c.depth) << c.name;
  }
}

TEST(SvgReferences, AStyleSheetReferenceCountsAsPossibleFromEveryElement) {
  // Whichever element the rule names, the pattern may be drawn inside the
  // deepest group.
  const std::string groups = "<g><g><g><g><rect/></g></g></g></g>";
  const std::string sheet = "<style>.x { fill: URL(#p) }</style>";
  const std::string pattern = "<pattern id='p'><rect/></pattern>";
  EXPECT_EQ(SvgDrawingDepth(DocumentBytes(Document("", pattern, groups))), 6);
  // Without the sheet the deepest path is root, four groups and rect = 6. With it, the pattern and
  // its own rect may hang below that rect, so 6 + 2 = 8. URL in capitals has to match too, since
  // CSS function names ignore case.
  EXPECT_EQ(SvgDrawingDepth(DocumentBytes(Document("", sheet + pattern, groups))), 8);
  // Text of the sheet after an element inside it, and of a sheet a parse error cut short.
  const std::string split = "<style>.y { stroke: red } <desc/> .x { fill: url(#p) }</style>";
  EXPECT_EQ(SvgDrawingDepth(DocumentBytes(Document("", pattern + split, groups))), 8);
  EXPECT_EQ(SvgDrawingDepth(DocumentBytes(Document("", pattern, groups + "<style>.x { fill: url(#p) }<"))), 8);
  // An escaped url could name any element.
  std::vector<uint8_t> escaped = DocumentBytes(Document("", "<style>.x { fill: url(#\\70) }</style>" + pattern, groups));
  // The escape \70 stands for the letter p. The depth is then reported as unknown by -1, which
  // ParseSvg() must refuse rather than take for a small depth.
  EXPECT_EQ(SvgDrawingDepth(escaped), -1);
  try {
    ParseSvg(escaped);
    ADD_FAILURE() << "parsed";
  } catch (const PictureDecodeException& error) {
    EXPECT_NE(error.message().find("CSS escape"), std::string::npos) << error.message();
  }
}

}  // namespace
}  // namespace toolkit
