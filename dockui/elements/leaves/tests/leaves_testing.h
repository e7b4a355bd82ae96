// Helpers of the leaf tests: elements of each leaf type, and a widget test
// that shows them through the renderer's test host.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dockui/elements/leaves/element_leaves.h"
#include "dockui/elements/renderer/element_renderer.h"
#include "dockui/elements/testing/elements_test_host.h"
#include "platform/toolkit/painting/image.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "search/rendering/zembla/elements.pb.h"
#include "vistreo/elements/container_type.pb.h"
#include "vistreo/elements/layout_properties.pb.h"
#include "vistreo/elements/style_properties.pb.h"

namespace dockui::elements::leaves::testing {

namespace ve = vistreo::elements;

// Sets both sides in points and turns shrinking off, so a row that is too narrow wraps its
// children instead of squeezing them. The tests rely on this when they read pixels at positions
// worked out from these sizes.
inline void Sized(ve::Element& element, float width, float height) {
  auto* layout = element.mutable_properties()->MutableExtension(ve::layoutProperties);
  layout->mutable_width()->set_value(width);
  layout->mutable_width()->set_unit(ve::DIMENSION_UNIT_POINT);
  layout->mutable_height()->set_value(height);
  layout->mutable_height()->set_unit(ve::DIMENSION_UNIT_POINT);
  layout->set_flexshrink(0);
}

// A `color` of 0 means no background: the style extension is then left unset.
inline ve::Element Container(float width, float height, uint32_t color = 0) {
  ve::Element element;
  element.mutable_type()->MutableExtension(ve::containerType);
  Sized(element, width, height);
  if (color != 0) element.mutable_properties()->MutableExtension(ve::styleProperties)->set_backgroundcolor(color);
  return element;
}

// A white 400 × 300 row with its children at the top left, `gap` apart.
inline ve::Element Row(std::vector<ve::Element> children, float gap = 8) {
  ve::Element row = Container(400, 300, 0xFFFFFFFF);
  auto* layout = row.mutable_properties()->MutableExtension(ve::layoutProperties);
  layout->set_flexdirection(ve::FLEX_DIRECTION_ROW);
  layout->set_flexwrap(ve::FLEX_WRAP_WRAP);
  layout->set_alignitems(ve::ALIGN_ITEMS_START);
  for (ve::Element& child : children) {
    // Half the gap goes on each side of a child, replacing an `all` margin it already had. With
    // the default of 8, children 40 wide start at x = 4, 52 and 100, so their centres are at 24,
    // 72 and 120; with a gap of 0 the first child starts at the origin.
    auto* margin = child.mutable_properties()->MutableExtension(ve::layoutProperties)->mutable_margin();
    margin->mutable_all()->set_value(gap / 2);
    margin->mutable_all()->set_unit(ve::DIMENSION_UNIT_POINT);
    *row.add_childelements() = std::move(child);
  }
  return row;
}

// Reads in binary mode so that picture bytes arrive unchanged. A file that cannot be opened gives
// an empty string and no error here.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A fixture of testdata/.
inline std::string Fixture(const std::string& name) {
  const char* folder = std::getenv("SYS_TEST_SOURCE_DIR");
  return ReadFile(std::string(folder != nullptr ? folder : ".") + "/testdata/" + name);
}

class LeafTest : public toolkit::testing::WidgetTest {
 protected:
  // Goes through serialized bytes, so the host parses the element itself.
  void showElement(const ve::Element& element) {
    search::rendering::zembla::elements::ElementsOutput output;
    output.mutable_elementtree()->set_value(element.SerializeAsString());
    show(host_.build(output));
  }
  // Painted over opaque white, so a place where nothing is drawn reads as 0xFFFFFFFF.
  toolkit::Image render() { return binding_.renderImage(toolkit::Color(0xFFFFFFFF)); }

  ::dockui::elements::testing::ElementsTestHost host_;
};

}  // namespace dockui::elements::leaves::testing
