// dockui/framework/ref.h
//
// Shared protobuf messages that can be frozen.
// - Ref<M>: a shared handle of one message of type M. Copies of a Ref refer to
//   the same message, so identity is kept ("the same frozen message" is the same
//   object: sameAs()).
// - freeze() makes the message deeply read-only in place, for every Ref that
//   shares it; mutate() on a frozen message fails with a StateError. A deep copy
//   (copy()) is never frozen; frozenCopy() is a frozen deep copy.
// - AnyRef: the same without the static type, as the broker carries payloads.
// - ProtoEqual and ProtoHash: value equality and hashing of messages (a field set
//   to its default differs from an unset one), so ids serve as map keys.
//
// Example:
//   ferrane::Ref<ferrane::InterfaceId> id;          // a new, empty, changeable message
//   id.mutate()->set_id("ferrane.LifecycleCallback");
//   id.freeze();
//   id.mutate();                                    // throws StateError
//   id.copy().mutate()->set_qualifier("q");         // a changeable copy
#pragma once

#include <google/protobuf/message.h>

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "platform/toolkit/runtime/block_pool.h"
#include "platform/toolkit/runtime/errors.h"

namespace ferrane {

namespace internal {
// The shared holder of one message and its frozen flag.
struct MessageBox {
  google::protobuf::Message* message = nullptr;
  bool frozen = false;

  MessageBox() = default;
  MessageBox(const MessageBox&) = delete;
  MessageBox& operator=(const MessageBox&) = delete;
  virtual ~MessageBox() = default;
  // A new, changeable box holding a deep copy of the message, of its type.
  virtual std::shared_ptr<MessageBox> clone() const = 0;
};

// A message of a known type, allocated together with its box (from the
// thread's pool of small blocks).
template <class M>
struct TypedBox final : MessageBox {
  M value;

  struct Copy {};

  TypedBox() { message = &value; }
  explicit TypedBox(M initial) : value(std::move(initial)) { message = &value; }
  TypedBox(Copy, const M& from) : value(from) { message = &value; }
  std::shared_ptr<MessageBox> clone() const override {
    return toolkit::internal::MakeShared<TypedBox>(Copy(), value);
  }
};

// A message handed over by pointer (its type known only at run time).
struct OwnedBox final : MessageBox {
  std::unique_ptr<google::protobuf::Message> owned;

  explicit OwnedBox(std::unique_ptr<google::protobuf::Message> initial) : owned(std::move(initial)) {
    message = owned.get();
  }
  std::shared_ptr<MessageBox> clone() const override;
};

// The message as an M (exactly or a subclass), or null.
template <class M>
const M* MessageAs(const google::protobuf::Message* message) {
  if (typeid(*message) == typeid(M)) return static_cast<const M*>(message);
  return dynamic_cast<const M*>(message);
}

[[noreturn]] void ThrowFrozen(const google::protobuf::Message& message);
[[noreturn]] void ThrowNullRef();
[[noreturn]] void ThrowWrongType(const google::protobuf::Message& message, const std::string& expected);
}  // namespace internal

template <class M>
class Ref;

class AnyRef {
 public:
  AnyRef() = default;  // null
  AnyRef(std::nullptr_t) {}
  // Takes ownership of `message`, unfrozen.
  explicit AnyRef(std::unique_ptr<google::protobuf::Message> message);
  template <class M>
  AnyRef(const Ref<M>& typed) : box_(typed.box_) {}

  bool isNull() const { return box_ == nullptr; }
  explicit operator bool() const { return box_ != nullptr; }
  const google::protobuf::Message& get() const;
  const google::protobuf::Message* operator->() const { return &get(); }
  const google::protobuf::Message& operator*() const { return get(); }
  google::protobuf::Message* mutate() const;

  bool frozen() const { return box_ != nullptr && box_->frozen; }
  // Freezes the shared message in place and returns this handle.
  const AnyRef& freeze() const;
  AnyRef copy() const;
  AnyRef frozenCopy() const;
  bool sameAs(const AnyRef& other) const { return box_ == other.box_; }
  std::string typeName() const;

  template <class M>
  bool is() const {
    return box_ != nullptr && internal::MessageAs<M>(box_->message) != nullptr;
  }
  // The typed view of this message; a TypeError when it is of another type.
  template <class M>
  Ref<M> as() const;

 private:
  template <class M>
  friend class Ref;
  std::shared_ptr<internal::MessageBox> box_;
};

template <class M>
class Ref {
  static_assert(std::is_base_of_v<google::protobuf::Message, M>);

 public:
  // A new, empty, changeable message.
  Ref() : box_(toolkit::internal::MakeShared<internal::TypedBox<M>>()) {}
  // A new, changeable message holding `value`.
  Ref(M value) : box_(toolkit::internal::MakeShared<internal::TypedBox<M>>(std::move(value))) {}
  // A null handle.
  Ref(std::nullptr_t) {}
  static Ref Null() { return Ref(nullptr); }
  // A new frozen message holding `value`.
  static Ref Frozen(M value) {
    Ref ref(std::move(value));
    ref.freeze();
    return ref;
  }
  // The shared, frozen default instance of M (one per type).
  static const Ref& DefaultInstance() {
    static const Ref instance = Frozen(M());
    return instance;
  }

  bool isNull() const { return box_ == nullptr; }
  explicit operator bool() const { return box_ != nullptr; }
  const M& get() const {
    if (box_ == nullptr) internal::ThrowNullRef();
    return static_cast<const M&>(*box_->message);
  }
  const M& operator*() const { return get(); }
  const M* operator->() const { return &get(); }
  // Write access; a StateError when the message is frozen.
  M* mutate() const {
    const M& m = get();
    if (box_->frozen) internal::ThrowFrozen(m);
    return const_cast<M*>(&m);
  }

  bool frozen() const { return box_ != nullptr && box_->frozen; }
  const Ref& freeze() const {
    get();
    box_->frozen = true;
    return *this;
  }
  Ref copy() const {
    using Box = internal::TypedBox<M>;
    return Ref(std::shared_ptr<internal::MessageBox>(toolkit::internal::MakeShared<Box>(typename Box::Copy(), get())));
  }
  Ref frozenCopy() const {
    Ref out = copy();
    out.freeze();
    return out;
  }
  bool sameAs(const Ref& other) const { return box_ == other.box_; }
  // Whether this handle is the only one that refers to its message.
  bool unshared() const { return box_ != nullptr && box_.use_count() == 1; }

 private:
  friend class AnyRef;
  explicit Ref(std::shared_ptr<internal::MessageBox> box) : box_(std::move(box)) {}
  std::shared_ptr<internal::MessageBox> box_;
};

template <class M>
Ref<M> AnyRef::as() const {
  if (box_ == nullptr) return Ref<M>(nullptr);
  if (internal::MessageAs<M>(box_->message) == nullptr) {
    internal::ThrowWrongType(*box_->message, M::descriptor()->full_name());
  }
  return Ref<M>(box_);
}

// Value equality and hashing of messages (deterministic serialization).
bool MessageEquals(const google::protobuf::Message& a, const google::protobuf::Message& b);
size_t MessageHash(const google::protobuf::Message& message);

struct ProtoEqual {
  bool operator()(const google::protobuf::Message& a, const google::protobuf::Message& b) const {
    return MessageEquals(a, b);
  }
};
struct ProtoHash {
  size_t operator()(const google::protobuf::Message& m) const { return MessageHash(m); }
};

// The protobuf library's debug text form of a message on one line, used inside
// error texts.
std::string TextForm(const google::protobuf::Message& message);

}  // namespace ferrane
