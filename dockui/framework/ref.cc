/*
 * Backs the untyped message handle and the value comparison of messages. Changing, freezing and
 * copying pass through get() first, so a null handle throws before its box is touched. Equality
 * and hashing both work on the string from Canonical(), so equal messages hash alike.
 */
#include "dockui/framework/ref.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <functional>

namespace ferrane {
namespace internal {

void ThrowFrozen(const google::protobuf::Message& message) {
  throw toolkit::StateError("Attempted to change a frozen message (" + message.GetTypeName() + ")");
}

void ThrowNullRef() { throw toolkit::NullValueError("Null message reference"); }

void ThrowWrongType(const google::protobuf::Message& message, const std::string& expected) {
  throw toolkit::TypeError("Message of type " + message.GetTypeName() + " is not a " + expected);
}

std::shared_ptr<MessageBox> OwnedBox::clone() const {
  // New() makes an empty message of the same run-time type, which CopyFrom() requires. The new box
  // starts unfrozen, even when this one is frozen.
  std::unique_ptr<google::protobuf::Message> copy(owned->New());
  copy->CopyFrom(*owned);
  return std::make_shared<OwnedBox>(std::move(copy));
}

}  // namespace internal

AnyRef::AnyRef(std::unique_ptr<google::protobuf::Message> message) {
  // A null pointer leaves the handle null rather than boxing nothing.
  if (!message) return;
  box_ = std::make_shared<internal::OwnedBox>(std::move(message));
}

const google::protobuf::Message& AnyRef::get() const {
  if (box_ == nullptr) internal::ThrowNullRef();
  return *box_->message;
}

google::protobuf::Message* AnyRef::mutate() const {
  const google::protobuf::Message& m = get();
  if (box_->frozen) internal::ThrowFrozen(m);
  return box_->message;
}

const AnyRef& AnyRef::freeze() const {
  get();
  box_->frozen = true;
  return *this;
}

AnyRef AnyRef::copy() const {
  get();
  AnyRef out;
  out.box_ = box_->clone();
  return out;
}

AnyRef AnyRef::frozenCopy() const {
  AnyRef out = copy();
  out.freeze();
  return out;
}

std::string AnyRef::typeName() const { return box_ == nullptr ? "null" : box_->message->GetTypeName(); }

namespace {
std::string Canonical(const google::protobuf::Message& message) {
  std::string out;
  google::protobuf::io::StringOutputStream stream(&out);
  google::protobuf::io::CodedOutputStream coded(&stream);
  coded.SetSerializationDeterministic(true);
  message.SerializeToCodedStream(&coded);
  // Gives back the unused tail of the stream's buffer; without it, `out` could end in stray bytes
  // when read below.
  coded.Trim();
  // The type name keeps apart messages of different types whose bytes match, such as two empty
  // ones.
  return message.GetTypeName() + '\0' + out;
}
}  // namespace

bool MessageEquals(const google::protobuf::Message& a, const google::protobuf::Message& b) {
  return Canonical(a) == Canonical(b);
}

size_t MessageHash(const google::protobuf::Message& message) {
  return std::hash<std::string>()(Canonical(message));
}

std::string TextForm(const google::protobuf::Message& message) { return message.ShortDebugString(); }

}  // namespace ferrane
