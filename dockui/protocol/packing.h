// dockui/protocol/packing.h
//
// Messages inside messages: a Protobuf container holds the full type name of
// a packed message ("orrindale.api.client_input.IntentInput"; nested names are
// joined by points) and its binary serialization. Receivers dispatch on the
// name, so it is part of the wire contract.
// - packProtobuf(): a new container for a message (unknown fields included).
// - unpackProtobuf(): the container's message, parsed into a target of the
//   expected type; a container of any other type name is refused.
//
// Example:
//   orrindale::api::Protobuf packed = dockui::protocol::packProtobuf(input);
//   packed.protobuftype();  // "orrindale.api.client_input.IntentInput"
//   IntentInput out;
//   dockui::protocol::unpackProtobuf(packed, out);  // out equals input
//   ListItemSelectionInput other;
//   dockui::protocol::unpackProtobuf(packed, other);
//   // ArgumentError "incoming Protobuf type orrindale.api.client_input.IntentInput
//   //   does not match expected orrindale.api.client_input.ListItemSelectionInput"
#pragma once

#include <google/protobuf/message.h>

#include "orrindale/api.pb.h"

namespace dockui::protocol {

// packProtobuf()
//
// A new container holding `message`'s full type name and complete
// serialization. `message` is not changed; it cannot fail.
orrindale::api::Protobuf packProtobuf(const google::protobuf::Message& message);

// unpackProtobuf()
//
// When `packed`'s type name equals the full name of `target`'s type exactly,
// clears `target` (fields, extensions and unknown fields), parses the packed
// bytes into it with no extension known (extension fields in the bytes stay
// unknown fields at every depth, even those linked into the binary, and are
// written out again unchanged) and returns it. Otherwise throws toolkit::ArgumentError
// "incoming Protobuf type <received> does not match expected <expected>" and
// leaves `target` untouched. Bytes that do not parse throw
// toolkit::FormatException naming the type; `target` is then left empty, never
// half-filled.
google::protobuf::Message& unpackProtobuf(const orrindale::api::Protobuf& packed,
                                          google::protobuf::Message& target);

template <class M>
M& unpackProtobuf(const orrindale::api::Protobuf& packed, M& target) {
  return static_cast<M&>(unpackProtobuf(packed, static_cast<google::protobuf::Message&>(target)));
}

// A new M unpacked from `packed` (the same rules as unpackProtobuf()).
template <class M>
M unpackProtobufAs(const orrindale::api::Protobuf& packed) {
  M target;
  unpackProtobuf(packed, target);
  return target;
}

}  // namespace dockui::protocol
