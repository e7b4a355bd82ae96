#include "dockui/elements/testing/element_fixtures.h"

#include "dockui/elements/data/data_store.h"

namespace dockui::elements::testing {

namespace ve = vistreo::elements;

ve::Element MakeComponent(const ComponentSpec& spec) {
  ve::Element element;
  ve::ComponentType* component = element.mutable_type()->MutableExtension(ve::componentType);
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
    local.set_resultfield(spec.resultField_);
    AddUnknown(*component->mutable_entitiesconfig(), kLocalEntitiesConfigField, local.SerializeAsString());
  }
  return element;
}

}  // namespace dockui::elements::testing
