// ispture/framework/interpolator.h
//
// Evaluation of a block's tuning tree at a camera state: each level splits one
// axis of the state into node ranges; inside a range the node's child applies,
// between two neighbouring ranges the two children are blended linearly field by
// field (float fields only, through reflection). Levels nest.
//
// Example:
//   kestcam::brindlecove::BlcDynamicParam out;
//   kestcam::InterpolateTree(tree, state, &out);  // OK, out holds the blend
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "cadmo/status.h"
#include "ispture/v9_shared/protos/camera_state.pb.h"
#include "ispture/v9_shared/protos/tuning_tree.pb.h"

namespace kestcam {

// One step of a traversal path: the message holding `field`, and the position of
// that message in its parent's repeated field (empty for singular fields and the
// root).
struct MutableTraversalPathNode {
  google::protobuf::Message* message;
  const google::protobuf::FieldDescriptor* field;
  std::optional<int32_t> index;
};

using TraversalVisitor = std::function<bool(std::string* name,
                                            std::vector<MutableTraversalPathNode>* path,
                                            const google::protobuf::FieldDescriptor* field,
                                            google::protobuf::Message* holder)>;

// Writes the tree's dynamic parameters at `state` into `out` (a message of the
// type that the tree's leaves pack).
cadmo::Status InterpolateTree(const TuningTree& tree, const CameraState& state,
                              google::protobuf::Message* out);

// out = blend of a and b at `value` between key_a and key_b (a when the keys are
// within 1e-6). `out` may be `a`. False when the types differ or out is null.
bool LinearInterpolateMessage(const google::protobuf::Message& a, const google::protobuf::Message& b,
                              float key_a, float key_b, float value, google::protobuf::Message* out);

// Visits every declared field (and every set extension) of the message and of its
// sub-messages, with the dotted field name and the path from the root. A message
// field is entered when the visitor returns true (a singular one only when set).
void TraverseMutableMessageWithPath(google::protobuf::Message* message,
                                    const TraversalVisitor& visitor);

// Path nodes as text: items[2].x for field x of element 2 of items.
std::string GetFieldPath(std::vector<MutableTraversalPathNode>::const_iterator begin,
                         std::vector<MutableTraversalPathNode>::const_iterator end);

}  // namespace kestcam
