/*
 * Builds element protos for tests: a component described by a spec, and a tree of nested
 * containers whose flex direction alternates. Both functions return a self-contained element by
 * value.
 */
#include "dockui/elements/testing/element_fixtures.h"

#include "dockui/elements/data/data_store.h"
#include "vistreo/elements/container_type.pb.h"
#include "vistreo/elements/layout_properties.pb.h"

namespace dockui::elements::testing {

namespace ve = vistreo::elements;

ve::Element MakeComponent(const ComponentSpec& spec) {
  ve::Element element;
  ve::ComponentType* component = element.mutable_type()->MutableExtension(ve::componentType);
  // A non-empty URI wins over the transform. With neither set, the template config still carries a
  // pirrelTemplateConfig with an empty transform.
  if (!spec.uri_.empty()) {
    component->mutable_templateconfig()->MutableExtension(ve::uriTemplateConfig)->set_uri(spec.uri_);
  } else {
    component->mutable_templateconfig()->MutableExtension(ve::pirrelTemplateConfig)->set_transform(spec.transform_);
  }
  ve::Model* model = component->mutable_model();
  if (!spec.input_.empty()) AddUnknown(*model, 1, spec.input_);
  if (!spec.resultBytes_.empty()) AddUnknown(*model, spec.resultField_, spec.resultBytes_);
  if (!spec.mappings_.empty()) {
    ve::LocalEntitiesConfig local;
    for (const auto& [identifier, field] : spec.mappings_) {
      ve::LocalEntityMapping* mapping = local.add_mappings();
      mapping->set_identifier(identifier);
      mapping->set_resultfield(field);
    }
    // The same result field number was used for the result bytes in the model, which ties the
    // mappings to those bytes.
    local.set_resultfield(spec.resultField_);
    AddUnknown(*component->mutable_entitiesconfig(), kLocalEntitiesConfigField, local.SerializeAsString());
  }
  return element;
}

ve::Element AlternatingNesting(int levels) {
  auto container = [](int level) {
    ve::Element element;
    // Calling MutableExtension is enough to mark the extension present, so the type is container
    // though no field in it is set.
    element.mutable_type()->MutableExtension(ve::containerType);
    element.mutable_properties()->MutableExtension(ve::layoutProperties)->set_flexdirection(
        level % 2 == 0 ? ve::FLEX_DIRECTION_ROW : ve::FLEX_DIRECTION_COLUMN);
    ve::Element* box = element.add_childelements();
    box->mutable_type()->MutableExtension(ve::containerType);
    auto* layout = box->mutable_properties()->MutableExtension(ve::layoutProperties);
    layout->mutable_width()->set_value(10);
    layout->mutable_width()->set_unit(ve::DIMENSION_UNIT_POINT);
    layout->mutable_height()->set_value(10);
    layout->mutable_height()->set_unit(ve::DIMENSION_UNIT_POINT);
    return element;
  };
  // Built from the innermost outwards, each level moved into the next.
  ve::Element tree = container(levels - 1);
  // With levels = 3, the start is level 2 (row), then level 1 (column) wraps it, then level 0
  // (row), so the root is a row. With levels = 1 the loop doesn't run.
  for (int level = levels - 2; level >= 0; --level) {
    ve::Element outer = container(level);
    // The nested container becomes the second child, after the 10 by 10 point box. Swapping moves
    // the subtree instead of copying it at each level.
    outer.add_childelements()->Swap(&tree);
    tree.Swap(&outer);
  }
  return tree;
}

}  // namespace dockui::elements::testing
