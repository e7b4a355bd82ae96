// platform/toolkit/foundation/diagnostics.h
//
// Text forms for the tree dumps of elements and render objects:
// - ShortTypeName(): the class name of an object, without namespaces;
// - FormatDouble(): a number with one decimal at least ("12.0", "0.5", "Infinity");
// - TreeDumper: writes one node per line, indented by depth.
//
// Example:
//   toolkit::FormatDouble(12);    // "12.0"
//   toolkit::FormatDouble(0.25);  // "0.25"
#pragma once

#include <string>
#include <typeinfo>
#include <vector>

namespace toolkit {

// The demangled name of `type`, without namespace qualifiers or template
// arguments' namespaces ("toolkit::RenderPadding" -> "RenderPadding").
std::string ShortTypeName(const std::type_info& type);

std::string FormatDouble(double value);

// TreeDumper: collects "<indent><name> <property> <property> ..." lines.
class TreeDumper {
 public:
  void line(int depth, const std::string& name, const std::vector<std::string>& properties);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace toolkit
