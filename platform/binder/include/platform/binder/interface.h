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
  // The binder of this object (made on first use and kept: a local object and its
  // stub keep each other, so interfaces passed as callbacks live for the process).
  sp<IBinder> asBinder();
  virtual bool isRemote() const { return false; }

 protected:
  virtual sp<IBinder> makeBinder() = 0;

 private:
  std::mutex _binderMutex;
  sp<IBinder> _binder;
};

// The stub of a local interface object.
class LocalStub : public BBinder {
 public:
  LocalStub(const std::string& descriptor, IInterface* impl) : BBinder(descriptor), _impl(impl) {}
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
