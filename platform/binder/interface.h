// platform/binder/interface.h
//
// Interfaces over binders: an IInterface object crosses a call as its binder (a
// stub made once for a local object, the remote binder for a proxy), and
// interfaceFromBinder() turns a received binder back into the interface: the local
// object itself when the binder is one of this process's stubs, else a new proxy
// (the interface's nested Proxy class).
//
// Example:
//   data.writeStrongBinder(callback->asBinder());
//   ...
//   sp<ICallback> cb = interfaceFromBinder<ICallback>(binder);  // a proxy in the callee
#pragma once

#include <mutex>
#include <string>

#include "platform/binder/binder.h"

namespace platform::binder {

class IInterface : public virtual RefBase {
 public:
  // The binder of this object: for a local object its stub, made on first use and
  // handed out again while anything (a parcel, a connection that exported it)
  // still holds it; for a proxy the remote binder.
  sp<IBinder> asBinder();
  virtual bool isRemote() const { return false; }

 protected:
  virtual sp<IBinder> makeBinder() = 0;

 private:
  friend class LocalStub;
  std::mutex _binderMutex;
  // Not owned: the stub holds the object, not the other way round, so the two
  // never keep each other alive. The stub forgets itself here when it goes.
  IBinder* _binder = nullptr;
  sp<IBinder> _keep;  // a proxy's remote binder (which does not refer back)
};

// The stub of a local interface object; holds the object while it exists.
class LocalStub : public BBinder {
 public:
  LocalStub(const std::string& descriptor, IInterface* impl) : BBinder(descriptor), _impl(impl) {}
  ~LocalStub() override;
  IInterface* impl() const { return _impl.get(); }

 private:
  sp<IInterface> _impl;
};

// The proxy side of an interface: holds the remote binder.
class ProxyInterface : public virtual IInterface {
 public:
  explicit ProxyInterface(sp<IBinder> remote) : _remote(std::move(remote)) {}
  bool isRemote() const override { return true; }
  const sp<IBinder>& remote() const { return _remote; }

 protected:
  sp<IBinder> makeBinder() override { return _remote; }

 private:
  sp<IBinder> _remote;
};

template <typename Interface>
sp<Interface> interfaceFromBinder(const sp<IBinder>& binder) {
  if (!binder) return nullptr;
  if (auto* stub = dynamic_cast<LocalStub*>(binder.get())) return sp<Interface>(dynamic_cast<Interface*>(stub->impl()));
  return sp<Interface>(new typename Interface::Proxy(binder));
}

}  // namespace platform::binder
