// dockui/client/view_type.h
//
// What names a view type and a view:
// - ViewKind: the kind of a view; every view type of the app is a toolkit view
//   ("skein").
// - ViewTypeDescriptor: the constant that generated code provides for every view
//   type (see the `view` rows of ferrane-injector-gen): its id, kind, the
//   controller's interface descriptor, how to make the commands client, an empty
//   model and the view's handle.
// - viewTypeId(): the id of a view type, "<ViewClass> (/<package path>/lib/<file>)".
// - newSkeinViewHandle() / skeinViewHandleOf(): a ViewHandle carrying the
//   skeinViewHandle extension, and reading it back.
// - packModel() / unpackModel(): a model message in and out of the Model envelope.
//
// Example:
//   ferrane::client::viewTypeId("DetailView",
//       "orrindale.ferrane.tidelantern.features.reminders.detail", "view");
//   // "DetailView (/orrindale.ferrane.tidelantern.features.reminders.detail/lib/view)"
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dockui/framework/interface.h"
#include "dockui/framework/ref.h"
#include "orrindale/ferrane/client/core/impl/impl.ferrane.h"
#include "orrindale/ferrane/client/core/portals/portals.ferrane.h"

namespace ferrane::client {

namespace impl = ::orrindale::ferrane::client::core::impl;
namespace portals = ::orrindale::ferrane::client::core::portals;

enum class ViewKind { kSkein };

// "skein".
std::string ToString(ViewKind kind);

// Makes the client of a view's commands interface from the handle its host sent.
using CreateCommandsClient =
    std::function<std::shared_ptr<InterfaceClientBase>(std::shared_ptr<Broker> broker, const Handle& handle)>;

struct ViewTypeDescriptor {
  std::string id;
  ViewKind viewKind = ViewKind::kSkein;
  // The interface through which the view calls its controller; null when none.
  const InterfaceDescriptor* controllerDescriptor = nullptr;
  // Empty when the view has no commands interface.
  CreateCommandsClient createCommandsClient;
  // A new, changeable, empty model of the view's model type.
  std::function<AnyRef()> createEmptyModel;
  // The constant's name, e.g. "noteListViewDescriptor".
  std::string name;
  std::function<Ref<portals::ViewHandle>(const Ref<impl::ViewHostInterfaceHandle>& hostHandle)> createViewHandle;

  // `<name>: {id: "<id>", viewKind: <kind>}`.
  std::string toString() const;
};

// The view type id: the class name, a blank and, in parentheses, "/", the
// package path, "/lib/" and the declaring file without its extension.
std::string viewTypeId(const std::string& viewClass, const std::string& packagePath, const std::string& file);
// The descriptor constant's name: the class name with a lower-case first
// letter, then "Descriptor".
std::string viewTypeDescriptorName(const std::string& viewClass);

// A new frozen ViewHandle whose skeinViewHandle holds `typeId` and `hostHandle`.
Ref<portals::ViewHandle> newSkeinViewHandle(const std::string& typeId,
                                            const Ref<impl::ViewHostInterfaceHandle>& hostHandle);
// The toolkit view a handle names; none for the empty handle or one of
// another kind.
std::optional<impl::SkeinViewHandle> skeinViewHandleOf(const portals::ViewHandle& handle);

// A new frozen Model holding `model` packed as Any (the standard type-URL prefix).
Ref<impl::Model> packModel(const google::protobuf::Message& model);
// Unpacks the envelope's model into `target`, an empty message of the type
// expected; a FormatException when the envelope holds another message type
// (or no model at all) or its bytes do not parse.
void unpackModel(const impl::Model& envelope, google::protobuf::Message& target);
template <class M>
Ref<M> unpackModel(const impl::Model& envelope) {
  Ref<M> model;
  unpackModel(envelope, *model.mutate());
  return model;
}

}  // namespace ferrane::client
