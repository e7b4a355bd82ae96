// sharedExtensionRegistry: the extensions that every parse of element bytes
// resolves (the element types, the registered properties, the template
// configurations and the border image processor), in their fixed order.
//
// The generated element classes resolve exactly these extensions when element
// bytes are parsed; the table lets the renderer name and look them up.
//
// Example:
//   for (const auto* extension : dockui::elements::sharedExtensionRegistry())
//     std::cout << extension->containing_type()->full_name() << " " << extension->number();
//   findSharedExtension("vistreo.elements.Type", 160982084);  // the cellType extension
#pragma once

#include <google/protobuf/descriptor.h>

#include <span>
#include <string_view>

namespace dockui::elements {

// The 19 extensions, in order. Built on first use and never changed.
std::span<const google::protobuf::FieldDescriptor* const> sharedExtensionRegistry();

// The registry's extension of the message `extendee` (a full name) with field
// `number`, or nullptr when the registry holds none.
const google::protobuf::FieldDescriptor* findSharedExtension(std::string_view extendee, int number);

}  // namespace dockui::elements
