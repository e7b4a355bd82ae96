/*
 * Evaluates a tuning tree by recursion and blends protobuf messages through reflection. For each
 * level the code reads one axis value, picks the node that covers it or the two nodes around a
 * gap, and evaluates them, descending again where a child is itself a level. Two results are
 * merged in place: a traversal walks the first, and for each float field the matching holder is
 * looked up in the second. Selection and unpacking errors come back as a status, while differences
 * in shape are logged and leave the first region's values standing. The mismatch limiter is the
 * only state kept between calls.
 */
#include "ispture/framework/interpolator.h"

#include <algorithm>
#include <memory>

#include <google/protobuf/descriptor.pb.h>

#include "cadmo/log.h"
#include "ispture/framework/rate_limit.h"

namespace kestcam {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

constexpr const char* kFile = "ispture/v9_shared/private/interpolator";

void LogError(int line, const std::string& text) {
  cadmo::LogLine(cadmo::LogSeverity::kError, kFile, line, text);
}

// A block's tree is blended on every frame, and a mismatch between two of its
// regions comes back on each one: each mismatch (the site, the field, the
// second region's size and the gap's keys, which tell the regions of one tree
// apart) is logged once. Past kMaxMismatchCauses distinct ones, a new one is
// logged at most once per kMismatchOverflowSeconds and not remembered.
constexpr size_t kMaxMismatchCauses = 256;
constexpr int64_t kMismatchOverflowSeconds = 10;

// The cause string is the limiter's key, so one field seen with sizes 3 and 4 counts as two
// causes. The logged text names only the field, so such lines can look alike. The limiter is
// created on first use and never deleted, which keeps it usable while static objects are being
// destroyed.
void LogSizeMismatch(int line, const FieldDescriptor* f, int size_b, float key_a, float key_b) {
  static cadmo::CauseLimiter* causes = new cadmo::CauseLimiter(kMaxMismatchCauses, kMismatchOverflowSeconds);
  const std::string cause = std::to_string(line) + " " + f->full_name() + " " + std::to_string(size_b) + " " +
                            std::to_string(key_a) + " " + std::to_string(key_b);
  if (!causes->ShouldLog(cause)) return;
  LogError(line, "Mismatched sizes found at the repeated field " + f->full_name());
}

cadmo::Status InvalidArgument(int line, const std::string& text) {
  return cadmo::InvalidArgumentErrorBuilder({static_cast<uint32_t>(line), kFile}) << text;
}

// The axis coordinate of a level type; false for a type without axis.
bool AxisValue(int type, const LevelCoordinates& c, float* v) {
  // A new level type needs a case here, or every level of that type ends in the "Unexpected node
  // type" error. On false, `*v` is left unset and must not be read.
  switch (type) {
    case Level::LED: *v = c.led_influence(); return true;
    case Level::CCT: *v = c.cct(); return true;
    case Level::BV: *v = c.bv(); return true;
    case Level::GAIN: *v = c.real_gain(); return true;
    case Level::EXP_RATIO: *v = c.exp_ratio(); return true;
    case Level::SCALER_RATIO: *v = c.scaler_ratio(); return true;
    case Level::MIRED_CCT: *v = c.mired_cct(); return true;
    case Level::PRE_SCALER_RATIO: *v = c.pre_scaler_ratio(); return true;
    case Level::FRAME_COUNT: *v = c.frame_count(); return true;
    case Level::EXPOSURE_TIME_MSECS: *v = c.exposure_time_msecs(); return true;
    case Level::DRC_GAIN: *v = c.drc_gain(); return true;
    case Level::DARK_BOOST: *v = c.dark_boost(); return true;
    case Level::PORTRAIT_GAIN: *v = c.portrait_gain(); return true;
    case Level::LTM_DIGITAL_GAIN: *v = c.ltm_digital_gain(); return true;
    case Level::LENS_POSITION: *v = c.lens_position(); return true;
    case Level::VARROW_RATIO: *v = c.varrow_ratio(); return true;
    default: return false;
  }
}

std::string TypeName(int type) {
  // The look-up gives null for a number the enum does not declare, and the error text then ends
  // without a name.
  const auto* value = Level::Type_descriptor()->FindValueByNumber(type);
  return value ? value->name() : "";
}

// Declared ahead because EvaluateNode and this function call each other, once per nested level.
cadmo::Status LinearInterpolateLevel(const Level& level, const CameraState& state, Message* out);

// The value of one node's child, written into `out`.
cadmo::Status EvaluateNode(const Node& node, const CameraState& state, Message* out,
                           const char* which) {
  const std::string& type = out->GetDescriptor()->full_name();
  // `which` serves the error text only. The default branch always ends in the "Empty level."
  // error, since a default Level has no nodes.
  switch (node.child_case()) {
    case Node::kDynamicParam:
      // Unpacking fails when the packed type is not the type of `out` or its bytes do not parse,
      // so all leaves of one tree must pack the same message type.
      if (!node.dynamic_param().UnpackTo(out)) {
        return InvalidArgument(cadmo::PublishedLine(70), std::string("Failed to Unpack ") + which + ". " + type);
      }
      return cadmo::OkStatus();
    case Node::kChildLevel:
      return LinearInterpolateLevel(node.child_level(), state, out);
    default:
      // An index leaf or an empty node reads as an empty level.
      return LinearInterpolateLevel(Level::default_instance(), state, out);
  }
}

// Nodes must be in ascending order of range, as the search is binary. With ranges 0 to 10 and 20
// to 30, v = 25 uses the second node alone, and v = 15 finds the second node, sees that 20 is
// above 15 and blends both with keys 10 and 20. Values outside all ranges are not extrapolated: -5
// gives the first node and 40 the last.
cadmo::Status LinearInterpolateLevel(const Level& level, const CameraState& state, Message* out) {
  const std::string& type = out->GetDescriptor()->full_name();
  if (level.nodes_size() == 0) return InvalidArgument(cadmo::PublishedLine(85), "Empty level. " + type);
  float v;
  if (!AxisValue(level.type(), state.level_coordinates(), &v)) {
    return InvalidArgument(cadmo::PublishedLine(89), "Unexpected node type: " + TypeName(level.type()));
  }
  // First node whose range does not end below v; the last node past all ranges.
  const auto& nodes = level.nodes();
  auto it = std::lower_bound(nodes.begin(), nodes.end(), v,
                             [](const Node& n, float value) { return n.upper() < value; });
  // Stepping back is valid because an empty level was rejected above.
  if (it == nodes.end()) --it;
  const Node* second = nullptr;
  const Node* first = &*it;
  if (it->lower() > v && it != nodes.begin()) {
    second = &*it;
    first = &*(it - 1);
  }
  cadmo::Status status = EvaluateNode(*first, state, out, "first_region");
  // With no second node the value is complete, and an error in the first region ends the
  // evaluation before the second is tried.
  if (!status.ok() || second == nullptr) return status;

  // The first region already occupies `out`, so the second needs its own message; New() gives an
  // empty one of the same concrete type.
  std::unique_ptr<Message> second_value(out->New());
  status = EvaluateNode(*second, state, second_value.get(), "second_region");
  if (!status.ok()) return status;
  // `out` is both first input and result here. The keys are the edges of the gap, so the blend
  // starts from the first region at its upper end and reaches the second at its lower end.
  if (!LinearInterpolateMessage(*out, *second_value, first->upper(), second->lower(), v, out)) {
    return InvalidArgument(cadmo::PublishedLine(110), "Interpolation failed. Using first_region only. " + type);
  }
  return cadmo::OkStatus();
}

void CollectFieldDescriptors(const Message& message, std::vector<const FieldDescriptor*>* out) {
  const Descriptor* d = message.GetDescriptor();
  // Declared fields are listed even when unset, so a float missing from the first region still
  // blends, starting from its default. Extensions are listed only when set in this message.
  for (int i = 0; i < d->field_count(); ++i) out->push_back(d->field(i));
  std::vector<const FieldDescriptor*> set;
  message.GetReflection()->ListFields(message, &set);
  for (const FieldDescriptor* f : set) {
    if (f->is_extension()) out->push_back(f);
  }
}

void AppendChildFieldName(const FieldDescriptor* field, std::string* name) {
  if (field->is_extension()) {
    *name += "<" + field->full_name() + ">";
  } else {
    *name += field->name();
  }
}

bool IsMessage(const FieldDescriptor* f) {
  return f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE;
}

// `name` and `path` are single buffers shared by the whole recursion: each call cuts the name back
// to its entry length and pops what it pushed, so a visitor must leave the path balanced. For x in
// items[2] the name is "items.x", and the position 2 is found only in the path node of x.
void TraverseMessageInternal(Message* message, std::optional<int32_t> index, std::string* name,
                             std::vector<MutableTraversalPathNode>* path,
                             const TraversalVisitor& visitor) {
  const size_t entry_length = name->size();
  std::vector<const FieldDescriptor*> fields;
  CollectFieldDescriptors(*message, &fields);
  const Reflection* r = message->GetReflection();
  for (const FieldDescriptor* f : fields) {
    name->resize(entry_length);
    AppendChildFieldName(f, name);
    path->push_back({message, f, index});
    const bool enter = visitor(name, path, f, message);
    if (enter && IsMessage(f)) {
      *name += ".";
      const size_t child_length = name->size();
      if (f->is_repeated()) {
        for (int i = 0; i < r->FieldSize(*message, f); ++i) {
          name->resize(child_length);
          TraverseMessageInternal(r->MutableRepeatedMessage(message, f, i), i, name, path, visitor);
        }
      } else if (r->HasField(*message, f)) {
        // Guarded by HasField because MutableMessage would create an unset sub-message and mark it
        // present; a message type that contains itself would then be entered without end.
        TraverseMessageInternal(r->MutableMessage(message, f), std::nullopt, name, path, visitor);
      }
    }
    path->pop_back();
  }
  name->resize(entry_length);
}

// The message of `b` that corresponds to the holder of the path's last field;
// null (after logging) when b's shape differs.
// `key_a` and `key_b` name the gap, for the log.
const Message* FindInOther(const Message& b, const std::vector<MutableTraversalPathNode>& path, float key_a,
                           float key_b) {
  const Message* current = &b;
  for (size_t i = 0; i < path.size(); ++i) {
    const FieldDescriptor* f = path[i].field;
    // Descriptors are compared by address. For an extension, containing_type() is the extended
    // message, so extensions pass this test too.
    if (f->containing_type() != current->GetDescriptor()) {
      LogError(cadmo::PublishedLine(150), "field is not found: " + GetFieldPath(path.begin(), path.begin() + i + 1));
      return nullptr;
    }
    // The walk stops at the last field, because the caller wants its holder and reads the field
    // itself.
    if (!IsMessage(f) || i + 1 == path.size()) break;
    const Reflection* r = current->GetReflection();
    if (f->is_repeated()) {
      const auto& next = path[i + 1];
      if (!next.index.has_value()) {
        LogError(cadmo::PublishedLine(160), "Missing index for " + GetFieldPath(path.begin(), path.begin() + i + 2));
        return nullptr;
      }
      // The bound has to be tested first, since GetRepeatedMessage does not report an index past
      // the end.
      if (*next.index >= r->FieldSize(*current, f)) {
        // The second region has fewer elements than the first; keep the first's.
        LogSizeMismatch(cadmo::PublishedLine(165), f, r->FieldSize(*current, f), key_a, key_b);
        return nullptr;
      }
      current = &r->GetRepeatedMessage(*current, f, *next.index);
    } else {
      // When b lacks this sub-message, GetMessage returns the default instance, so the blend moves
      // towards default values: 0.8 against a default of 0 at t = 0.25 gives 0.6.
      current = &r->GetMessage(*current, f);
    }
  }
  return current;
}

}  // namespace

// `out` is meaningful only when the status is OK; after a failure in a second region it can still
// hold the first region's value.
cadmo::Status InterpolateTree(const TuningTree& tree, const CameraState& state, Message* out) {
  if (out == nullptr) return InvalidArgument(cadmo::PublishedLine(40), "out_dynamic_msg is nullptr.");
  if (!tree.has_dynamic_top_level()) {
    return InvalidArgument(cadmo::PublishedLine(42), "Tree does not have dynamic_top_level.");
  }
  return LinearInterpolateLevel(tree.dynamic_top_level(), state, out);
}

bool LinearInterpolateMessage(const Message& a, const Message& b, float key_a, float key_b,
                              float value, Message* out) {
  if (out == nullptr) {
    LogError(cadmo::PublishedLine(200), "Output messages pointer is nullptr.");
    return false;
  }
  if (a.GetDescriptor()->full_name() != b.GetDescriptor()->full_name() ||
      a.GetDescriptor()->full_name() != out->GetDescriptor()->full_name()) {
    LogError(cadmo::PublishedLine(205), "Input and output messages are not the same type.");
    return false;
  }
  if (&a != out) out->CopyFrom(a);
  // Also taken when key_b is below key_a, and it keeps the division below away from zero.
  if (key_b - key_a <= 1e-6f) return true;
  // Keys 10 and 20 with value 12.5 give t = 0.25, so floats 4 and 8 blend to 5.
  const float t = std::clamp((value - key_a) / (key_b - key_a), 0.0f, 1.0f);
  if (t <= 0) return true;
  if (t >= 1) {
    // Here b replaces everything, including integers, enums and array sizes; for a t strictly
    // between 0 and 1 those stay as in a.
    out->CopyFrom(b);
    return true;
  }
  // `out` already holds a, so each float is read as a's value just before it is overwritten.
  TraverseMutableMessageWithPath(out, [&](std::string* name, std::vector<MutableTraversalPathNode>* path,
                                          const FieldDescriptor* f, Message* h) {
    if (name == nullptr || path == nullptr || f == nullptr || h == nullptr) {
      LogError(cadmo::PublishedLine(220), "Unexpected nullptr from TraverseMutableMessageWithPath().");
      return false;
    }
    // Returning false for a deprecated message field leaves its whole subtree as in the first
    // region.
    if (f->options().deprecated()) return false;
    if (f->cpp_type() != FieldDescriptor::CPPTYPE_FLOAT) {
      if (!IsMessage(f) || !f->is_repeated()) return true;
      // A repeated message field is entered element by element when the second
      // region holds every element of the first (the elements it holds beyond
      // them have no partner and are not read). With fewer, the field keeps the
      // first region's elements whole rather than blending some of them.
      const Message* other = FindInOther(b, *path, key_a, key_b);
      if (other == nullptr) return false;
      const int na = h->GetReflection()->FieldSize(*h, f);
      const int nb = other->GetReflection()->FieldSize(*other, f);
      // With 3 elements against 5, three are blended and the result has 3; with 5 against 3, all
      // five stay as in the first region.
      if (na > nb) {
        LogSizeMismatch(cadmo::PublishedLine(235), f, nb, key_a, key_b);
        return false;
      }
      return true;
    }
    const Message* other = FindInOther(b, *path, key_a, key_b);
    if (other == nullptr) return false;
    const Reflection* rh = h->GetReflection();
    const Reflection* rb = other->GetReflection();
    if (!f->is_repeated()) {
      rh->SetFloat(h, f, (1 - t) * rh->GetFloat(*h, f) + t * rb->GetFloat(*other, f));
      return false;
    }
    const int n = rh->FieldSize(*h, f);
    // Float arrays must match exactly, in contrast to repeated messages: with 4 values against 5
    // none is blended, and the first region's 4 remain.
    if (const int nb = rb->FieldSize(*other, f); n != nb) {
      LogSizeMismatch(cadmo::PublishedLine(250), f, nb, key_a, key_b);
      return false;
    }
    for (int i = 0; i < n; ++i) {
      rh->SetRepeatedFloat(h, f, i,
                           (1 - t) * rh->GetRepeatedFloat(*h, f, i) + t * rb->GetRepeatedFloat(*other, f, i));
    }
    return false;
  });
  return true;
}

void TraverseMutableMessageWithPath(Message* message, const TraversalVisitor& visitor) {
  std::string name;
  std::vector<MutableTraversalPathNode> path;
  TraverseMessageInternal(message, std::nullopt, &name, &path, visitor);
}

std::string GetFieldPath(std::vector<MutableTraversalPathNode>::const_iterator begin,
                         std::vector<MutableTraversalPathNode>::const_iterator end) {
  std::string out;
  for (auto it = begin; it != end; ++it) {
    // A node's index is its holder's position in the preceding field, so it is written before the
    // dot and the node's own name.
    if (it->index.has_value()) out += "[" + std::to_string(*it->index) + "]";
    if (!out.empty()) out += ".";
    out += it->field->name();
  }
  return out;
}

}  // namespace kestcam
