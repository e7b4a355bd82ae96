/*
 * Builds one fixed table of protobuf extension descriptors and answers lookups against it. Each
 * entry comes from the file descriptor of a message declared beside the extension, so the table
 * needs no field numbers of its own. The first call to either public function fills the table, and
 * later calls read the same static array. A lookup is a linear scan over that array, matching on
 * the extended message and the field number together.
 */
#include "dockui/elements/shared_extension_registry.h"

#include <array>

#include "mobile/skein/brackle/contrib/flare_type.pb.h"
#include "mobile/skein/brackle/contrib/skein_properties.pb.h"
#include "mobile/skein/brackle/contrib/svg_type.pb.h"
#include "vistreo/elements/accessibility_properties.pb.h"
#include "vistreo/elements/animated_vector_type.pb.h"
#include "vistreo/elements/cell_type.pb.h"
#include "vistreo/elements/collection_type.pb.h"
#include "vistreo/elements/command_properties.pb.h"
#include "vistreo/elements/component_type.pb.h"
#include "vistreo/elements/container_type.pb.h"
#include "vistreo/elements/image.pb.h"
#include "vistreo/elements/image_type.pb.h"
#include "vistreo/elements/layout_properties.pb.h"
#include "vistreo/elements/shadow_style_properties.pb.h"
#include "vistreo/elements/style_properties.pb.h"
#include "vistreo/elements/template_config.pb.h"
#include "vistreo/elements/text_type.pb.h"
#include "vistreo/elements/transition_properties.pb.h"

namespace dockui::elements {

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;

// The extension `name` declared at file level beside the message `type`.
// Naming the message links its generated file, which declares the extension.
const FieldDescriptor* extensionBeside(const Descriptor* type, const char* name) {
  // FindExtensionByName sees only file-level extensions and returns null for a name it doesn't
  // find. The name must therefore match the .proto declaration exactly, including case, because
  // findSharedExtension dereferences the entries without a null check.
  return type->file()->FindExtensionByName(name);
}

using Registry = std::array<const FieldDescriptor*, 19>;

// The array size must be kept equal to the number of entries: a surplus entry fails to compile,
// but a shortfall compiles and leaves null pointers at the end.
Registry build() {
  namespace ve = vistreo::elements;
  namespace contrib = mobile::skein::brackle::contrib;
  return {
      extensionBeside(ve::CellType::descriptor(), "cellType"),
      extensionBeside(ve::CollectionType::descriptor(), "collectionType"),
      extensionBeside(ve::ComponentType::descriptor(), "componentType"),
      extensionBeside(ve::ContainerType::descriptor(), "containerType"),
      extensionBeside(ve::ImageType::descriptor(), "imageType"),
      extensionBeside(ve::TextType::descriptor(), "textType"),
      extensionBeside(ve::AnimatedVectorType::descriptor(), "animatedVectorType"),
      extensionBeside(ve::AccessibilityProperties::descriptor(), "accessibilityProperties"),
      extensionBeside(ve::CommandProperties::descriptor(), "commandProperties"),
      extensionBeside(ve::LayoutProperties::descriptor(), "layoutProperties"),
      extensionBeside(ve::StyleProperties::descriptor(), "styleProperties"),
      extensionBeside(ve::TransitionProperties::descriptor(), "transitionProperties"),
      extensionBeside(ve::PirrelTemplateConfig::descriptor(), "pirrelTemplateConfig"),
      extensionBeside(ve::UriTemplateConfig::descriptor(), "uriTemplateConfig"),
      extensionBeside(ve::BorderImageProcessor::descriptor(), "borderImageProcessor"),
      extensionBeside(contrib::FlareType::descriptor(), "flareType"),
      extensionBeside(contrib::SkeinProperties::descriptor(), "skeinProperties"),
      extensionBeside(ve::ShadowStyleProperties::descriptor(), "shadowStyleProperties"),
      extensionBeside(contrib::SvgType::descriptor(), "svgType"),
  };
}

}  // namespace

std::span<const FieldDescriptor* const> sharedExtensionRegistry() {
  // A function-local static is initialized once, even when threads race on the first call, and its
  // storage lasts until program exit, so the returned span can be kept.
  static const Registry registry = build();
  return registry;
}

const FieldDescriptor* findSharedExtension(std::string_view extendee, int number) {
  for (const FieldDescriptor* extension : sharedExtensionRegistry()) {
    // Field numbers are unique only within one extended message, so both parts must match. For an
    // extension, containing_type() is the message being extended, not the one that holds the
    // value: cellType is found under "vistreo.elements.Type", not under CellType's name.
    if (extension->number() == number && extension->containing_type()->full_name() == extendee) return extension;
  }
  return nullptr;
}

}  // namespace dockui::elements
