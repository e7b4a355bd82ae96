// dockui/framework/client_utils.h
//
// How generated injection makes interface clients: the handle exported under
// the client's unqualified interface id, resolved through a broker.
// - internalOnlyNewClient: the client, or the resolver's failure
//   (UnresolvedExportedInterfaceException, NOT_FOUND, when nobody exports it).
// - internalOnlyNewClientOptional: the same, but absent when nobody exports it;
//   any other failure is raised unchanged.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "dockui/framework/broker.h"
#include "dockui/framework/status.h"

namespace ferrane {

template <class Client, class Constructor>
Client internalOnlyNewClient(const std::shared_ptr<Broker>& broker, Constructor constructor, const std::string& id,
                             Broker& resolver) {
  Ref<InterfaceId> key = QualifiedInterfaceId(id, Ref<InterfaceId>::Null());
  Handle handle = resolver.resolveExportedInterface(*key);
  return constructor(broker, handle);
}

template <class Client, class Constructor>
std::optional<Client> internalOnlyNewClientOptional(const std::shared_ptr<Broker>& broker, Constructor constructor,
                                                    const std::string& id, Broker& resolver) {
  try {
    return internalOnlyNewClient<Client>(broker, constructor, id, resolver);
  } catch (const UnresolvedExportedInterfaceException&) {
    return std::nullopt;
  }
}

}  // namespace ferrane
