// elements_check <transform file> <out png>: shows an elements output through
// the renderer's test host, the component in it expanded by exprcore.so with
// the given transform (one that answers its input), and leaves (styled text, a
// picture from a `data:` URI and an SVG drawing), and writes the frame.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "dockui/elements/data/component_expansion.h"
#include "dockui/elements/renderer/element_renderer.h"
#include "dockui/elements/testing/elements_test_host.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/widgets/binding.h"
#include "search/rendering/zembla/elements.pb.h"
#include "mobile/skein/brackle/contrib/svg_type.pb.h"
#include "vistreo/elements/component_type.pb.h"
#include "vistreo/elements/container_type.pb.h"
#include "vistreo/elements/image_type.pb.h"
#include "vistreo/elements/layout_properties.pb.h"
#include "vistreo/elements/shadow_style_properties.pb.h"
#include "vistreo/elements/style_properties.pb.h"
#include "vistreo/elements/template_config.pb.h"
#include "vistreo/elements/text_type.pb.h"

namespace ve = vistreo::elements;
namespace el = dockui::elements;

namespace {

// Builds a fixed-size container, width and height in points, with a background colour whose top
// byte is alpha: 0xFFFFFFFF is opaque white. It is returned by value, so callers can go on adding
// layout, style and children.
ve::Element Box(float width, float height, uint32_t color) {
  ve::Element box;
  // Called only for its effect: taking the mutable extension marks it as present, which makes the
  // element a container although no field of it is set.
  box.mutable_type()->MutableExtension(ve::containerType);
  auto* layout = box.mutable_properties()->MutableExtension(ve::layoutProperties);
  layout->mutable_width()->set_value(width);
  layout->mutable_width()->set_unit(ve::DIMENSION_UNIT_POINT);
  layout->mutable_height()->set_value(height);
  layout->mutable_height()->set_unit(ve::DIMENSION_UNIT_POINT);
  box.mutable_properties()->MutableExtension(ve::styleProperties)->set_backgroundcolor(color);
  return box;
}

// A 24 × 24 PNG: an orange disc holding a teal square.
const char* kBadgePng =
    "iVBORw0KGgoAAAANSUhEUgAAABgAAAAYBAMAAAASWSDLAAAAG1BMVEUAAAD/cEP/cEP/cEP/cEP/cEP/cEP/cEMmppp2v1QuAAAAB3RSTlMA"
    "F1ys6R556kJBZAAAAGpJREFUGNNjYEAHQiYlRgJQdnA5EBQHgNlM5WBQBOakQzjlCQgJiFQ4jFMO1GUO5xgwMALJDiAAUoVgLVBOEQMzglPMwILg"
    "lDCwIzjlqDIoelBMY4TbCbQHxQWobkNxNYp/UH2KEgaI0AEA89ZhtbcQ5MkAAAAASUVORK5CYII=";

const char* kDrawing = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50" viewBox="0 0 100 50">
<rect width="100" height="50" rx="8" fill="#90CAF9"/><circle cx="25" cy="25" r="18" fill="#E53935"/>
<rect x="55" y="10" width="35" height="30" fill="#43A047"/></svg>)";

// Gives a leaf its size without touching its type or style, which Box would set to a container
// with a background.
void Sized(ve::Element& element, float width, float height) {
  auto* layout = element.mutable_properties()->MutableExtension(ve::layoutProperties);
  layout->mutable_width()->set_value(width);
  layout->mutable_width()->set_unit(ve::DIMENSION_UNIT_POINT);
  layout->mutable_height()->set_value(height);
  layout->mutable_height()->set_unit(ve::DIMENSION_UNIT_POINT);
}

// A row of leaves: a text with a bold and a coloured run, a picture from a
// `data:` URI scaled to fit, and an SVG drawing fitted and centred.
ve::Element Leaves() {
  ve::Element row = Box(360, 100, 0xFFFFFFFF);
  // MutableExtension returns the layout that Box already filled, so the flex settings join the
  // width and height and do not replace them. The leaves take 110 + 72 + 120 = 302 of the 360
  // points, and the remaining 58 are spread around them.
  auto* layout = row.mutable_properties()->MutableExtension(ve::layoutProperties);
  layout->set_flexdirection(ve::FLEX_DIRECTION_ROW);
  layout->set_justifycontent(ve::JUSTIFY_CONTENT_SPACE_AROUND);
  layout->set_alignitems(ve::ALIGN_ITEMS_CENTER);
  ve::Element text;
  auto* attributed = text.mutable_type()->MutableExtension(ve::textType)->mutable_text();
  attributed->set_content("Bold and red text");
  // This run sets no start and covers the first four characters, "Bold".
  auto* bold = attributed->add_styleruns();
  bold->set_length(4);
  bold->set_weightlabel(ve::FONT_WEIGHT_BOLD);
  bold->set_fontsize(18);
  auto* red = attributed->add_styleruns();
  // Counting from 0, "red" occupies characters 9 to 11 of the content. Both runs must be adjusted
  // if the text changes.
  red->set_startindex(9);
  red->set_length(3);
  red->set_fontcolor(0xFFE53935);
  Sized(text, 110, 60);
  ve::Element image;
  auto* picture = image.mutable_type()->MutableExtension(ve::imageType)->mutable_image();
  picture->add_sources()->set_url(std::string("data:image/png;base64,") + kBadgePng);
  // The 24 × 24 picture fills its 72 × 72 box exactly, at a scale of 3.
  picture->set_contentmode(ve::CONTENT_MODE_SCALE_ASPECT_FIT);
  Sized(image, 72, 72);
  ve::Element svg;
  svg.mutable_type()->MutableExtension(mobile::skein::brackle::contrib::svgType)->set_data(kDrawing);
  // The box has a different shape from the 100 × 50 drawing: the fitting scale is min(120/100,
  // 80/50) = 1.2, giving 120 × 60 with 10 points free above and below.
  Sized(svg, 120, 80);
  *row.add_childelements() = text;
  *row.add_childelements() = image;
  *row.add_childelements() = svg;
  return row;
}

// Alternates between draining the isolate's work and pumping a scheduled frame, since either can
// give rise to more of the other. It returns once a round ran nothing and found no frame waiting.
void Settle(toolkit::Isolate& isolate, toolkit::Binding& binding) {
  // The bound keeps content that schedules frames forever from hanging the tool; after 100 rounds
  // the caller carries on with whatever state was reached.
  for (int round = 0; round < 100; ++round) {
    size_t ran = isolate.runUntilIdle();
    bool framed = binding.frameClock().hasScheduledFrame();
    if (ran == 0 && !framed) return;
    if (framed) binding.pump();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: elements_check <transform file> <out png>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream transform;
  transform << in.rdbuf();
  // A file that could not be opened leaves the stream failed, while an empty one is caught by the
  // second test.
  if (!in || transform.str().empty()) {
    std::cerr << "elements_check: cannot read the transform " << argv[1] << "\n";
    return 1;
  }

  // A row: a rounded card, a bordered card with a shadow, and a component
  // whose template answers its model, a column of two coloured bars.
  ve::Element row = Box(360, 160, 0xFFF5F5F5);
  auto* layout = row.mutable_properties()->MutableExtension(ve::layoutProperties);
  layout->set_flexdirection(ve::FLEX_DIRECTION_ROW);
  layout->set_justifycontent(ve::JUSTIFY_CONTENT_SPACE_AROUND);
  layout->set_alignitems(ve::ALIGN_ITEMS_CENTER);
  ve::Element rounded = Box(90, 90, 0xFF1E88E5);
  rounded.mutable_properties()->MutableExtension(ve::styleProperties)->set_borderradius(18);
  ve::Element bordered = Box(90, 90, 0xFFFFF59D);
  auto* style = bordered.mutable_properties()->MutableExtension(ve::styleProperties);
  style->set_borderwidth(5);
  style->set_bordercolor(0xFF6D4C41);
  auto* shadow = bordered.mutable_properties()->MutableExtension(ve::shadowStyleProperties);
  shadow->set_shadowcolor(0x88000000);
  shadow->set_shadowradius(6);
  shadow->set_shadowoffsety(4);
  // This tree is not added to the row directly. It travels as the component's model, so it appears
  // only if the transform runs and hands it back. The two 40-point bars leave a 10-point gap in
  // the 90-point height.
  ve::Element expansion = Box(90, 90, 0xFFFFFFFF);
  expansion.mutable_properties()->MutableExtension(ve::layoutProperties)->set_justifycontent(ve::JUSTIFY_CONTENT_BETWEEN);
  *expansion.add_childelements() = Box(90, 40, 0xFF43A047);
  *expansion.add_childelements() = Box(90, 40, 0xFFE53935);
  ve::Element component;
  auto* type = component.mutable_type()->MutableExtension(ve::componentType);
  // The name must equal the identifier of the template data below, which is what ties the
  // component to its transform.
  type->mutable_templateconfig()->MutableExtension(ve::uriTemplateConfig)->set_uri("bars");
  // The serialized element is stored as length-delimited field 1 through the unknown fields, so
  // the model needs no message type of its own here; the bytes are written out with the rest of
  // the tree.
  type->mutable_model()->GetReflection()->MutableUnknownFields(type->mutable_model())
      ->AddLengthDelimited(1, expansion.SerializeAsString());
  *row.add_childelements() = rounded;
  *row.add_childelements() = bordered;
  *row.add_childelements() = component;
  // Its height is the sum of the two rows, 160 + 100, and its size matches the window below.
  // Children are copied in, so each must be complete before it is added.
  ve::Element screen = Box(360, 260, 0xFFFFFFFF);
  *screen.add_childelements() = row;
  *screen.add_childelements() = Leaves();

  search::rendering::zembla::elements::ElementsOutput output;
  output.mutable_elementtree()->set_value(screen.SerializeAsString());
  ve::TemplateConfig config;
  config.MutableExtension(ve::pirrelTemplateConfig)->set_transform(transform.str());
  auto* data = output.mutable_templateparcel()->add_emltemplatedata();
  data->set_identifier("bars");
  data->mutable_templateconfig()->set_value(config.SerializeAsString());

  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  toolkit::Binding binding(toolkit::Window({360, 260}, 1.0));
  toolkit::Binding::InstanceScope instance(binding);
  el::testing::ElementsTestHost host;
  binding.attachRoot(host.build(output));
  Settle(isolate, binding);
  // Taken after settling, so that the dump describes the expanded tree.
  const std::string dump = binding.rootElement()->toStringDeep();
  const bool failed = dump.find("ComponentType") == std::string::npos;
  // The frame is written before the verdict, so a failed check still leaves a picture to look at.
  binding.renderImage(toolkit::Color(0xFFFFFFFF)).writePng(argv[2]);
  std::cout << "elements: wrote " << argv[2] << "\n";
  // The component expanded when its expansion holds the two bars' containers.
  size_t intrinsic = 0;
  for (size_t at = dump.find("IntrinsicType"); at != std::string::npos; at = dump.find("IntrinsicType", at + 1)) {
    ++intrinsic;
  }
  // Eight of the eleven are there without the component: the screen, the two rows, the two cards
  // and the three leaves. The other three are the expansion's container and its two bars. Adding
  // or removing an element above changes both the 11 here and the 8 subtracted below.
  if (failed || intrinsic != 11) {
    std::cout << "elements: the component did not expand as expected\n" << dump;
    return 1;
  }
  std::cout << "elements: the component expanded through exprcore.so into " << intrinsic - 8 << " elements\n";
  // One name for each kind of leaf: the text, the picture and the drawing, in that order. The
  // first one absent from the dump ends the run with status 1.
  for (const char* leaf : {"RichText", "ImageView", "PictureView"}) {
    if (dump.find(leaf) == std::string::npos) {
      std::cout << "elements: no " << leaf << " among the leaves\n" << dump;
      return 1;
    }
  }
  std::cout << "elements: the text, the data: URI picture and the SVG drawing are shown\n";
  return 0;
}
