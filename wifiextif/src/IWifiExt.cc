// IWifiExt: its binder class, proxy, stub and default implementation.
#include "aidl/vendor/veltra/wifi_ext/IWifiExt.h"

#include "aidl/vendor/veltra/wifi_ext/BnWifiExt.h"
#include "aidl/vendor/veltra/wifi_ext/BpWifiExt.h"
#include "wifiextif/src/internal.h"

namespace aidl::vendor::veltra::wifi_ext {
namespace {

using internal::kNoResult;
using internal::proxyCall;
using internal::stubCall;

// The service's entry point for incoming transactions: the code picks the method, `in` holds the
// arguments and `out` takes the status and any result. It runs on binder threads and takes no
// lock, so two calls can be inside the implementation at once.
binder_status_t onTransact(AIBinder* binder, transaction_code_t code, const AParcel* in, AParcel* out) {
  // Held for the whole dispatch, so the object outlives the call.
  std::shared_ptr<BnWifiExt> owner = std::static_pointer_cast<BnWifiExt>(::ndk::ICInterface::asInterface(binder));
  // Typed as the interface to match the &IWifiExt:: method pointers below. The calls are virtual
  // and still reach the service's own override.
  IWifiExt* impl = owner.get();
  switch (code) {
    // Each case must pair a code with the method of the same name. Many methods share a signature,
    // so the compiler would not catch a mismatch such as enableWifiTxPowerLimits with
    // setDeviceIndoorState.
    case IWifiExt::TRANSACTION_enableWifiTxPowerLimits:
      return stubCall(impl, &IWifiExt::enableWifiTxPowerLimits, in, out, false);
    case IWifiExt::TRANSACTION_getFirmwareConfigVersionInVendor: {
      // The one method here with a result beside its status, so it is called directly rather than
      // through stubCall(). Starting at 0 keeps the value defined when the implementation fails
      // without setting it.
      int32_t result = 0;
      ::ndk::ScopedAStatus answer = impl->getFirmwareConfigVersionInVendor(&result);
      return internal::writeAnswer(out, answer, result);
    }
    case IWifiExt::TRANSACTION_registerChreCallback:
      return stubCall(impl, &IWifiExt::registerChreCallback, in, out, false);
    case IWifiExt::TRANSACTION_registerEventCallback:
      return stubCall(impl, &IWifiExt::registerEventCallback, in, out, false);
    case IWifiExt::TRANSACTION_removeFirmwareConfigFiles:
      return stubCall(impl, &IWifiExt::removeFirmwareConfigFiles, in, out, false);
    case IWifiExt::TRANSACTION_requestWifiChreNanRtt:
      return stubCall(impl, &IWifiExt::requestWifiChreNanRtt, in, out, false);
    case IWifiExt::TRANSACTION_resetDscpToAccessCategoryMapping:
      return stubCall(impl, &IWifiExt::resetDscpToAccessCategoryMapping, in, out, false);
    case IWifiExt::TRANSACTION_setDeviceIndoorState:
      return stubCall(impl, &IWifiExt::setDeviceIndoorState, in, out, false);
    case IWifiExt::TRANSACTION_setDscpToAccessCategoryMapping:
      return stubCall(impl, &IWifiExt::setDscpToAccessCategoryMapping, in, out, false);
    case IWifiExt::TRANSACTION_setSarCellularDataState:
      return stubCall(impl, &IWifiExt::setSarCellularDataState, in, out, false);
    case IWifiExt::TRANSACTION_setSarInfo: return stubCall(impl, &IWifiExt::setSarInfo, in, out, false);
    case IWifiExt::TRANSACTION_setWifiCallState: return stubCall(impl, &IWifiExt::setWifiCallState, in, out, false);
    case IWifiExt::TRANSACTION_setWifiDtimConfig: return stubCall(impl, &IWifiExt::setWifiDtimConfig, in, out, false);
    case IWifiExt::TRANSACTION_setWifiThermalMitigationMode:
      return stubCall(impl, &IWifiExt::setWifiThermalMitigationMode, in, out, false);
    case IWifiExt::TRANSACTION_setWifiTwtConfig: return stubCall(impl, &IWifiExt::setWifiTwtConfig, in, out, false);
    case IWifiExt::TRANSACTION_startLogging: return stubCall(impl, &IWifiExt::startLogging, in, out, false);
    case IWifiExt::TRANSACTION_stopLogging: return stubCall(impl, &IWifiExt::stopLogging, in, out, false);
    case IWifiExt::TRANSACTION_updateFirmwareConfigFiles:
      return stubCall(impl, &IWifiExt::updateFirmwareConfigFiles, in, out, false);
    // Takes the version and hash codes, and also any code this interface does not know.
    default: return internal::answerMeta<IWifiExt>(code, out);
  }
}

// Defined when the library is loaded; the dump and shell-command hooks forward
// to the implementation.
AIBinder_Class* const gClass = ::ndk::ICInterface::defineClass(IWifiExt::descriptor, onTransact);

// Holds the default implementation for the whole process. It is typed on IWifiExt, so the callback
// interfaces have defaults of their own.
internal::DefaultImpl<IWifiExt> gDefault;

}  // namespace

// Initialized with a constant, so it is set before the dynamic initializer of gClass above runs,
// although it stands later in the file.
const char* IWifiExt::descriptor = "vendor.veltra.wifi_ext.IWifiExt";

// Supplies the members that the headers declare and no other line here defines, such as
// fromBinder() and the proxy's version and hash calls. The arguments are the interface, its proxy,
// its stub and its default, in that order.
WIFI_EXT_DEFINE_COMMON(IWifiExt, BpWifiExt, BnWifiExt, IWifiExtDefault)

// --- Proxy: one transaction per call -----------------------------------------

#define WIFI_EXT_CALL(name, ...)                                                                                   \
  proxyCall(asBinder(), IWifiExt::TRANSACTION_##name, IWifiExt::FLAGS, &IWifiExt::getDefaultImpl, &IWifiExt::name, \
            kNoResult, nullptr __VA_OPT__(, ) __VA_ARGS__)

::ndk::ScopedAStatus BpWifiExt::enableWifiTxPowerLimits(bool in_enable) {
  // The macro builds both the transaction code and the method pointer from this one name, so they
  // cannot drift apart. kNoResult fills the result slot, as only a status comes back. The method
  // pointer and getDefaultImpl together let the helper make the same call on the default
  // implementation.
  return WIFI_EXT_CALL(enableWifiTxPowerLimits, in_enable);
}
::ndk::ScopedAStatus BpWifiExt::getFirmwareConfigVersionInVendor(int32_t* _aidl_return) {
  // Written out because the macro always passes kNoResult, while this call needs _aidl_return in
  // that place.
  return proxyCall(asBinder(), TRANSACTION_getFirmwareConfigVersionInVendor, FLAGS, &IWifiExt::getDefaultImpl,
                   &IWifiExt::getFirmwareConfigVersionInVendor, _aidl_return, nullptr);
}
::ndk::ScopedAStatus BpWifiExt::registerChreCallback(const std::shared_ptr<IWifiExtChreCallback>& in_callback) {
  // What crosses is the callback's binder, not a copy of the object, so the service's later calls
  // run in the process that registered it.
  return WIFI_EXT_CALL(registerChreCallback, in_callback);
}
::ndk::ScopedAStatus BpWifiExt::registerEventCallback(const std::shared_ptr<IWifiExtEventCallback>& in_callback) {
  return WIFI_EXT_CALL(registerEventCallback, in_callback);
}
::ndk::ScopedAStatus BpWifiExt::removeFirmwareConfigFiles() { return WIFI_EXT_CALL(removeFirmwareConfigFiles); }
::ndk::ScopedAStatus BpWifiExt::requestWifiChreNanRtt(bool in_enable) {
  return WIFI_EXT_CALL(requestWifiChreNanRtt, in_enable);
}
::ndk::ScopedAStatus BpWifiExt::resetDscpToAccessCategoryMapping() {
  // With no arguments, __VA_OPT__ drops the comma after nullptr; otherwise the expansion would not
  // compile.
  return WIFI_EXT_CALL(resetDscpToAccessCategoryMapping);
}
::ndk::ScopedAStatus BpWifiExt::setDeviceIndoorState(bool in_isIndoor) {
  return WIFI_EXT_CALL(setDeviceIndoorState, in_isIndoor);
}
::ndk::ScopedAStatus BpWifiExt::setDscpToAccessCategoryMapping(const std::vector<DscpRange>& in_dscpRanges) {
  return WIFI_EXT_CALL(setDscpToAccessCategoryMapping, in_dscpRanges);
}
::ndk::ScopedAStatus BpWifiExt::setSarCellularDataState(LinkStatus in_status) {
  return WIFI_EXT_CALL(setSarCellularDataState, in_status);
}
::ndk::ScopedAStatus BpWifiExt::setSarInfo(const WifiSarInfo& in_sarInfo) {
  // The record declares a size of 56: 4 bytes for the size itself and 13 fields of 4 bytes.
  return WIFI_EXT_CALL(setSarInfo, in_sarInfo);
}
::ndk::ScopedAStatus BpWifiExt::setWifiCallState(LinkStatus in_status) {
  return WIFI_EXT_CALL(setWifiCallState, in_status);
}
::ndk::ScopedAStatus BpWifiExt::setWifiDtimConfig(int32_t in_multiplier) {
  return WIFI_EXT_CALL(setWifiDtimConfig, in_multiplier);
}
::ndk::ScopedAStatus BpWifiExt::setWifiThermalMitigationMode(WifiThermalMitigationMode in_mode,
                                                             int32_t in_completionWindowMs) {
  // Both values travel as int32, so they must go in the declared order, which is the order the
  // stub reads them in.
  return WIFI_EXT_CALL(setWifiThermalMitigationMode, in_mode, in_completionWindowMs);
}
::ndk::ScopedAStatus BpWifiExt::setWifiTwtConfig(const WifiTwtInfo& in_twtInfo) {
  return WIFI_EXT_CALL(setWifiTwtConfig, in_twtInfo);
}
::ndk::ScopedAStatus BpWifiExt::startLogging(const WifiLoggingInfo& in_loggingInfo) {
  return WIFI_EXT_CALL(startLogging, in_loggingInfo);
}
::ndk::ScopedAStatus BpWifiExt::stopLogging() { return WIFI_EXT_CALL(stopLogging); }
::ndk::ScopedAStatus BpWifiExt::updateFirmwareConfigFiles(const std::vector<UpdatingFileInfo>& in_files) {
  // Each file crosses as a name and a descriptor, not as its contents, so a large file does not
  // make the transaction larger.
  return WIFI_EXT_CALL(updateFirmwareConfigFiles, in_files);
}

#undef WIFI_EXT_CALL

// --- Default implementation: every call answers as a service lacking it ----------

using internal::unknownTransaction;

::ndk::ScopedAStatus IWifiExtDefault::enableWifiTxPowerLimits(bool) { return unknownTransaction(); }
::ndk::ScopedAStatus IWifiExtDefault::getFirmwareConfigVersionInVendor(int32_t*) { return unknownTransaction(); }
::ndk::ScopedAStatus IWifiExtDefault::registerChreCallback(const std::shared_ptr<IWifiExtChreCallback>&) {
  // The callback is neither kept nor called, so a client that gets this status should expect no
  // events from the registration.
  return unknownTransaction();
}
::ndk::ScopedAStatus IWifiExtDefault::registerEventCallback(const std::shared_ptr<IWifiExtEventCallback>&) {
  return unknownTransaction();
}
::ndk::ScopedAStatus IWifiExtDefault::removeFirmwareConfigFiles() { return unknownTransaction(); }
::ndk::ScopedAStatus IWifiExtDefault::requestWifiChreNanRtt(bool) { return unknownTransaction(); }
::ndk::ScopedAStatus IWifiExtDefault::resetDscpToAccessCategoryMapping() { return unknownTransaction(); }
::ndk::ScopedAStatus IWifiExtDefault::setDeviceIndoorState(bool) { return unknownTransaction(); }
::ndk::ScopedAStatus IWifiExtDefault::setDscpToAccessCategoryMapping(const std::vector<DscpRange>&) {
  // The parameters of these methods are unnamed because the answer does not depend on them, not
  // even for an empty list.
  return unknownTransaction();
}
::ndk::ScopedAStatus IWifiExtDefault::setSarCellularDataState(LinkStatus) { return unknownTransaction(); }
::ndk::ScopedAStatus IWifiExtDefault::setSarInfo(const WifiSarInfo&) { return unknownTransaction(); }
::ndk::ScopedAStatus IWifiExtDefault::setWifiCallState(LinkStatus) { return unknownTransaction(); }
::ndk::ScopedAStatus IWifiExtDefault::setWifiDtimConfig(int32_t) { return unknownTransaction(); }
::ndk::ScopedAStatus IWifiExtDefault::setWifiThermalMitigationMode(WifiThermalMitigationMode, int32_t) {
  return unknownTransaction();
}
::ndk::ScopedAStatus IWifiExtDefault::setWifiTwtConfig(const WifiTwtInfo&) { return unknownTransaction(); }
::ndk::ScopedAStatus IWifiExtDefault::startLogging(const WifiLoggingInfo&) { return unknownTransaction(); }
::ndk::ScopedAStatus IWifiExtDefault::stopLogging() { return unknownTransaction(); }
::ndk::ScopedAStatus IWifiExtDefault::updateFirmwareConfigFiles(const std::vector<UpdatingFileInfo>&) {
  // The descriptors are not touched; they stay open and belong to the caller.
  return unknownTransaction();
}

}  // namespace aidl::vendor::veltra::wifi_ext
