// Proxies, stubs and default implementations within one process: the exact
// requests each proxy call sends, the stub's dispatch of raw requests, the
// version and hash caches, the class-wide defaults and the stub's binder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <thread>

#include "aidl/vendor/veltra/wifi_ext/BnWifiExt.h"
#include "aidl/vendor/veltra/wifi_ext/BnWifiExtEventCallback.h"
#include "aidl/vendor/veltra/wifi_ext/BpWifiExt.h"
#include "aidl/vendor/veltra/wifi_ext/BpWifiExtChreCallback.h"
#include "aidl/vendor/veltra/wifi_ext/BpWifiExtEventCallback.h"
#include "wifiextif/tests/bytes.h"
#include "wifiextif/testing/test_service.h"

namespace {

using aidl::vendor::veltra::wifi_ext::BnWifiExtEventCallback;
using aidl::vendor::veltra::wifi_ext::BpWifiExt;
using aidl::vendor::veltra::wifi_ext::BpWifiExtChreCallback;
using aidl::vendor::veltra::wifi_ext::BpWifiExtEventCallback;
using aidl::vendor::veltra::wifi_ext::IWifiExt;
using aidl::vendor::veltra::wifi_ext::IWifiExtChreCallback;
using aidl::vendor::veltra::wifi_ext::IWifiExtChreCallbackDefault;
using aidl::vendor::veltra::wifi_ext::IWifiExtDefault;
using aidl::vendor::veltra::wifi_ext::IWifiExtEventCallback;
using aidl::vendor::veltra::wifi_ext::IWifiExtEventCallbackDefault;
using aidl::vendor::veltra::wifi_ext::LinkStatus;
using aidl::vendor::veltra::wifi_ext::UpdatingFileInfo;
using aidl::vendor::veltra::wifi_ext::WifiChreNanRttState;
using aidl::vendor::veltra::wifi_ext::WifiSarInfo;
using aidl::vendor::veltra::wifi_ext::WifiSarScenario;
using aidl::vendor::veltra::wifi_ext::WifiThermalMitigationMode;
using ::ndk::ScopedAStatus;
using ::ndk::SharedRefBase;
using ::ndk::SpAIBinder;
using wifiextif::testing::Bytes;
using wifiextif::testing::Chars;
using wifiextif::testing::Contents;
using wifiextif::testing::I32;
using wifiextif::testing::operator+;
using wifiextif::testing::RecordingWifiExt;

// Written as numbers so that the tests pin the values that are sent. kVendorOneway is kVendor with
// the one-way bit, 1, added.
constexpr binder_flags_t kVendor = 0x10000000;
constexpr binder_flags_t kVendorOneway = 0x10000001;
// Above the int32 range as written, so the cast is needed; as a status it is the negative number
// -2147483640.
constexpr binder_status_t kUnexpectedNull = static_cast<binder_status_t>(0x80000008);

// --- A local binder that captures what a proxy sends ---------------------------

struct Captured {
  transaction_code_t code;
  binder_flags_t flags;
  Bytes fields;  // the request after its interface header
};

// Answers two-way calls with an OK status (and 42, version 1 or "notfrozen" where
// the call has a result), one-way calls with nothing; or every call with
// STATUS_UNKNOWN_TRANSACTION, like a service that lacks them.
struct Capture {
  // Read without the lock in CaptureTransact, so it is set before a proxy starts calling.
  bool lacksCalls = false;
  // Guards requests, which several threads append to in the concurrency test.
  std::mutex mutex;
  std::vector<Captured> requests;

  std::vector<Captured> Take() {
    std::lock_guard<std::mutex> lock(mutex);
    // Empties the list, so the next Take holds only what was sent since. Tests use this to look at
    // one call at a time.
    return std::exchange(requests, {});
  }
  int Count(transaction_code_t code) {
    std::lock_guard<std::mutex> lock(mutex);
    int count = 0;
    // Adds 1 for each match and leaves the list as it is, which suits totals over a whole loop.
    for (const Captured& request : requests) count += request.code == code;
    return count;
  }
};

// The test's own Capture becomes the user data and is not owned by the binder. Tests declare it
// before the proxy, so it is destroyed after it.
void* CaptureCreate(void* capture) { return capture; }
void CaptureDestroy(void*) {}

binder_status_t CaptureTransact(AIBinder* binder, transaction_code_t code, const AParcel* in, AParcel* out) {
  auto* capture = static_cast<Capture*>(AIBinder_getUserData(binder));
  const binder_flags_t flags = AIBinder_getCallingTransactionFlags();
  {
    std::lock_guard<std::mutex> lock(capture->mutex);
    // The interface header has been consumed before this function runs, so the read position
    // stands at the first argument and the copy runs from there to the end.
    capture->requests.push_back({code, flags, Contents(in, AParcel_getDataPosition(in))});
  }
  // Comes after the recording, so a request that is refused still counts as sent. The tests of
  // default implementations depend on that.
  if (capture->lacksCalls) return STATUS_UNKNOWN_TRANSACTION;
  // A one-way caller expects no reply, so out is left empty.
  if ((flags & FLAG_ONEWAY) != 0) return STATUS_OK;
  ScopedAStatus ok = ScopedAStatus::ok();
  // The header precedes the result because a proxy reads the status first and the value only if it
  // is OK.
  binder_status_t status = AParcel_writeStatusHeader(out, ok.get());
  if (code == IWifiExt::TRANSACTION_getFirmwareConfigVersionInVendor) status = AParcel_writeInt32(out, 42);
  if (code == IWifiExt::TRANSACTION_getInterfaceVersion) status = AParcel_writeInt32(out, 1);
  if (code == IWifiExt::TRANSACTION_getInterfaceHash)
    status = ::ndk::AParcel_writeString(out, std::string("notfrozen"));
  return status;
}

SpAIBinder CaptureBinder(const char* descriptor, Capture* capture) {
  // Classes live for the whole process.
  static std::mutex mutex;
  static auto* classes = new std::map<std::string, AIBinder_Class*>;
  std::lock_guard<std::mutex> lock(mutex);
  // A reference into the map: null the first time a descriptor is seen, and filled by the next
  // line. Later binders for the same descriptor then reuse the one class, whichever test asks.
  AIBinder_Class*& clazz = (*classes)[descriptor];
  if (clazz == nullptr) clazz = AIBinder_Class_define(descriptor, CaptureCreate, CaptureDestroy, CaptureTransact);
  return SpAIBinder(AIBinder_new(clazz, capture));
}

// --- Raw requests to a stub -----------------------------------------------------

struct Reply {
  // Owns the parcel through a plain pointer, so a copy would delete it twice; Send hands it out in
  // a unique_ptr for that reason.
  binder_status_t status = STATUS_OK;
  AParcel* parcel = nullptr;
  ~Reply() { AParcel_delete(parcel); }
};

std::unique_ptr<Reply> Send(
    AIBinder* binder, transaction_code_t code, const std::function<void(AParcel*)>& fill = [](AParcel*) {},
    binder_flags_t flags = kVendor) {
  auto reply = std::make_unique<Reply>();
  AParcel* in = nullptr;
  // If no request can be prepared, the reply carries that error and fill never runs.
  reply->status = AIBinder_prepareTransaction(binder, &in);
  if (reply->status != STATUS_OK) return reply;
  fill(in);
  // The request parcel is given away here whatever the outcome, and only the reply is left to
  // free. With the default arguments this is a two-way call without fields.
  reply->status = AIBinder_transact(binder, code, &in, &reply->parcel, flags);
  return reply;
}

// An OK status takes four int32 zeros, 16 bytes. The error cases further down show the exception
// code first, the service-specific code second and the message length last.
Bytes OkHeader() { return I32(0) + I32(0) + I32(0) + I32(0); }

// --- Proxies -------------------------------------------------------------------------

TEST(WifiExtProxy, EachCallSendsItsFieldsInOrderWithTheVendorFlag) {
  // The proxy talks to a capture in the same process, so each invocation leaves exactly what it
  // sent.
  Capture capture;
  auto proxy = SharedRefBase::make<BpWifiExt>(CaptureBinder(IWifiExt::descriptor, &capture));
  WifiSarInfo sar;
  // One field that is not zero makes its place visible. The expected request is the marker 1, the
  // size 56, this 4 and 48 zero bytes; the size counts itself, 4 + 4 + 48 = 56.
  sar.sarScenario = 4;
  std::vector<UpdatingFileInfo> no_files;
  struct Case {
    const char* call;
    std::function<ScopedAStatus(IWifiExt&)> invoke;
    transaction_code_t code;
    Bytes fields;
  };
  // Codes 1 to 18 are literals here, not the interface's constants, so a renumbered call fails the
  // test. The same holds for the enum values: CONNECTED is sent as 2, DISCONNECTED as 1 and SEVERE
  // as 3. A bool takes a whole int32, and a null callback is sent as -1.
  const std::vector<Case> cases = {
      {"enableWifiTxPowerLimits", [](IWifiExt& w) { return w.enableWifiTxPowerLimits(true); }, 1, I32(1)},
      {"getFirmwareConfigVersionInVendor",
       [](IWifiExt& w) {
         int32_t version = 0;
         ScopedAStatus status = w.getFirmwareConfigVersionInVendor(&version);
         // Shows that the proxy also reads the result after the status header. The 42 is what the
         // capture answers to this code.
         EXPECT_EQ(version, 42);
         return status;
       },
       2,
       {}},
      {"registerChreCallback", [](IWifiExt& w) { return w.registerChreCallback(nullptr); }, 3, I32(-1)},
      {"registerEventCallback", [](IWifiExt& w) { return w.registerEventCallback(nullptr); }, 4, I32(-1)},
      {"removeFirmwareConfigFiles", [](IWifiExt& w) { return w.removeFirmwareConfigFiles(); }, 5, {}},
      {"requestWifiChreNanRtt", [](IWifiExt& w) { return w.requestWifiChreNanRtt(false); }, 6, I32(0)},
      {"resetDscpToAccessCategoryMapping", [](IWifiExt& w) { return w.resetDscpToAccessCategoryMapping(); }, 7, {}},
      {"setDeviceIndoorState", [](IWifiExt& w) { return w.setDeviceIndoorState(true); }, 8, I32(1)},
      {"setDscpToAccessCategoryMapping",
       [](IWifiExt& w) {
         // Sent as the count 1, the marker 1 for an element that is present, the size 16 and then
         // the three fields. The size covers itself and 3 * 4 bytes.
         return w.setDscpToAccessCategoryMapping({{1, 2, 3}});
       },
       9, I32(1) + I32(1) + I32(16) + I32(1) + I32(2) + I32(3)},
      {"setSarCellularDataState", [](IWifiExt& w) { return w.setSarCellularDataState(LinkStatus::CONNECTED); }, 10,
       I32(2)},
      {"setSarInfo", [&](IWifiExt& w) { return w.setSarInfo(sar); }, 11, I32(1) + I32(56) + I32(4) + Bytes(48, 0)},
      {"setWifiCallState", [](IWifiExt& w) { return w.setWifiCallState(LinkStatus::DISCONNECTED); }, 12, I32(1)},
      {"setWifiDtimConfig", [](IWifiExt& w) { return w.setWifiDtimConfig(-3); }, 13, I32(-3)},
      {"setWifiThermalMitigationMode",
       [](IWifiExt& w) { return w.setWifiThermalMitigationMode(WifiThermalMitigationMode::SEVERE, 500); }, 14,
       I32(3) + I32(500)},
      {"setWifiTwtConfig",
       [](IWifiExt& w) {
         // A single parcelable has no count: marker 1, size 16, then true as 1 and the two
         // numbers.
         return w.setWifiTwtConfig({true, 1, 2});
       },
       15, I32(1) + I32(16) + I32(1) + I32(1) + I32(2)},
      {"startLogging",
       [](IWifiExt& w) {
         // The string is its length 1 followed by the single byte "p", without terminator or
         // padding. That makes the size 4 + 4 + 4 + 4 + 1 + 4 = 21, and the last bool starts at an
         // unaligned position.
         return w.startLogging({1, 2, "p", false});
       },
       16, I32(1) + I32(21) + I32(1) + I32(2) + I32(1) + Chars("p") + I32(0)},
      {"stopLogging", [](IWifiExt& w) { return w.stopLogging(); }, 17, {}},
      {"updateFirmwareConfigFiles", [&](IWifiExt& w) { return w.updateFirmwareConfigFiles(no_files); }, 18, I32(0)},
  };
  for (const Case& c : cases) {
    ScopedAStatus status = c.invoke(*proxy);
    EXPECT_TRUE(status.isOk()) << c.call << ": " << status.getDescription();
    std::vector<Captured> sent = capture.Take();
    // Stops the test when the number is wrong, since the lines below index the first request. It
    // also shows that no call needs a second transaction, such as a version query.
    ASSERT_EQ(sent.size(), 1u) << c.call;
    EXPECT_EQ(sent[0].code, c.code) << c.call;
    EXPECT_EQ(sent[0].flags, kVendor) << c.call;
    EXPECT_EQ(sent[0].fields, c.fields) << c.call;
  }
}

TEST(CallbackProxies, CallsAreOneWayAndReadNoReply) {
  // Two captures, because both callback interfaces number their first call 1 and a shared list
  // could not tell them apart.
  Capture events, chre;
  auto event_proxy =
      SharedRefBase::make<BpWifiExtEventCallback>(CaptureBinder(IWifiExtEventCallback::descriptor, &events));
  auto chre_proxy = SharedRefBase::make<BpWifiExtChreCallback>(CaptureBinder(IWifiExtChreCallback::descriptor, &chre));
  // The capture writes no reply to one-way calls: a proxy that read one would fail.
  EXPECT_TRUE(event_proxy->onSarScenarioChanged(WifiSarScenario::HOTSPOT).isOk());
  EXPECT_TRUE(event_proxy->onTwtStatusChanged(true).isOk());
  EXPECT_TRUE(chre_proxy->onChreNanRttStateChanged(WifiChreNanRttState::ENABLED).isOk());
  std::vector<Captured> sent = events.Take();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, 1u);
  // HOTSPOT travels as 3, and the bool of the second call as an int32 of 1.
  EXPECT_EQ(sent[0].fields, I32(3));
  EXPECT_EQ(sent[1].code, 2u);
  EXPECT_EQ(sent[1].fields, I32(1));
  // at(0) throws if nothing was sent, which fails the test instead of reading past the end. Adding
  // the request to the list lets the loop below check the flags of all three.
  sent.push_back(chre.Take().at(0));
  EXPECT_EQ(sent[2].code, 1u);
  EXPECT_EQ(sent[2].fields, I32(1));
  for (const Captured& request : sent) EXPECT_EQ(request.flags, kVendorOneway);

  // The version and hash are two-way, with the vendor flag only.
  int32_t version = 0;
  std::string hash;
  EXPECT_TRUE(event_proxy->getInterfaceVersion(&version).isOk());
  EXPECT_TRUE(chre_proxy->getInterfaceHash(&hash).isOk());
  EXPECT_EQ(version, 1);
  EXPECT_EQ(hash, "notfrozen");
  // The one-way requests were taken earlier, so the first entry is the version query. The hash
  // query is likewise the first in chre.
  EXPECT_EQ(events.Take().at(0).flags, kVendor);
  EXPECT_EQ(chre.Take().at(0).flags, kVendor);
}

TEST(WifiExtProxy, VersionAndHashTakeOneTransactionEach) {
  Capture capture;
  auto proxy = SharedRefBase::make<BpWifiExt>(CaptureBinder(IWifiExt::descriptor, &capture));
  // The first round has to ask the service; the other two must be answered from what the proxy
  // kept. Fresh variables each time show that a cached answer is written out as well.
  for (int i = 0; i < 3; ++i) {
    int32_t version = 0;
    std::string hash;
    ASSERT_TRUE(proxy->getInterfaceVersion(&version).isOk());
    ASSERT_TRUE(proxy->getInterfaceHash(&hash).isOk());
    EXPECT_EQ(version, 1);
    EXPECT_EQ(hash, "notfrozen");
  }
  // Count does not clear the list, so this is the total for all three rounds. Without a cache it
  // would be 3.
  EXPECT_EQ(capture.Count(IWifiExt::TRANSACTION_getInterfaceVersion), 1);
  EXPECT_EQ(capture.Count(IWifiExt::TRANSACTION_getInterfaceHash), 1);
}

TEST(WifiExtProxy, ConcurrentCallersShareTheCachesAndTheDefaultSafely) {
  Capture capture;
  auto proxy = SharedRefBase::make<BpWifiExt>(CaptureBinder(IWifiExt::descriptor, &capture));
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  // Atomic because all the threads add to it. It is compared once, after they have ended.
  std::atomic<int> wrong{0};
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value, since the loop changes it while the threads run. The rest is
    // captured by reference and stays valid until the join.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        int32_t version = 0;
        std::string hash;
        if (!proxy->getInterfaceVersion(&version).isOk() || version != 1) ++wrong;
        if (!proxy->getInterfaceHash(&hash).isOk() || hash != "notfrozen") ++wrong;
        // The class-wide default, replaced while others read it.
        if (t % 2 == 0) {
          // Even threads install a new default while odd ones use the current one. An odd thread
          // holds a shared_ptr, so the object it calls survives being replaced.
          IWifiExt::setDefaultImpl(SharedRefBase::make<IWifiExtDefault>());
        } else if (std::shared_ptr<IWifiExt> current = IWifiExt::getDefaultImpl()) {
          // Starts at a value the default never answers, so a call that leaves it untouched is
          // counted as wrong, as is any answer but 0.
          int32_t default_version = -1;
          current->getInterfaceVersion(&default_version);
          if (default_version != 0) ++wrong;
        }
      }
    });
  }
  // Everything below reads results the threads write, so they must have finished.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  // Stricter than the bound on the version: even when eight threads ask at the same moment, the
  // hash may be fetched only once.
  EXPECT_EQ(capture.Count(IWifiExt::TRANSACTION_getInterfaceHash), 1);
  // Racing first callers may each fetch the version, never more often than that.
  EXPECT_GE(capture.Count(IWifiExt::TRANSACTION_getInterfaceVersion), 1);
  // Each thread can miss the cache once at most, which allows 8 fetches among 400 version calls.
  EXPECT_LE(capture.Count(IWifiExt::TRANSACTION_getInterfaceVersion), kThreads);
}

TEST(WifiExtProxy, AnswersOfTheDefaultImplementationAreNotCached) {
  Capture capture;
  capture.lacksCalls = true;
  auto proxy = SharedRefBase::make<BpWifiExt>(CaptureBinder(IWifiExt::descriptor, &capture));
  // The capture refuses every call, so the answers below come from this default. It is set for the
  // whole class, not for this proxy, and stays set after the test.
  IWifiExt::setDefaultImpl(SharedRefBase::make<IWifiExtDefault>());
  for (int i = 0; i < 2; ++i) {
    // Values the default does not give, so that 0 and the empty hash prove the default wrote them.
    int32_t version = -1;
    std::string hash = "x";
    EXPECT_TRUE(proxy->getInterfaceVersion(&version).isOk());
    EXPECT_TRUE(proxy->getInterfaceHash(&hash).isOk());
    EXPECT_EQ(version, 0);
    EXPECT_EQ(hash, "");
  }
  // Had the proxy kept the default's answer, the second round would not have reached the service
  // and this would be 1.
  EXPECT_EQ(capture.Count(IWifiExt::TRANSACTION_getInterfaceVersion), 2);
  EXPECT_EQ(capture.Count(IWifiExt::TRANSACTION_getInterfaceHash), 2);
}

// A callback default that answers differently from the built-in one.
class EventDefault : public IWifiExtEventCallbackDefault {
 public:
  ScopedAStatus onTwtStatusChanged(bool) override {
    // Neither the code 5 nor the message can come from the capture, so seeing them proves which
    // implementation answered. onSarScenarioChanged is not overridden and keeps the built-in
    // answer.
    return ScopedAStatus::fromServiceSpecificErrorWithMessage(5, "from the default");
  }
};

TEST(CallbackProxies, ACalleeLackingTheCallAnswersUnknownTransactionUnlessADefaultIsSet) {
  Capture capture;
  capture.lacksCalls = true;
  auto proxy = SharedRefBase::make<BpWifiExtEventCallback>(CaptureBinder(IWifiExtEventCallback::descriptor, &capture));
  // Must run before a default is set: it shows the refusal reaching the caller as a failed
  // transaction with the original status.
  ScopedAStatus lacking = proxy->onTwtStatusChanged(true);
  EXPECT_EQ(lacking.getExceptionCode(), EX_TRANSACTION_FAILED);
  EXPECT_EQ(lacking.getStatus(), STATUS_UNKNOWN_TRANSACTION);

  auto fallback = SharedRefBase::make<EventDefault>();
  EXPECT_TRUE(IWifiExtEventCallback::setDefaultImpl(fallback));
  // Null is refused and changes nothing; the next line finds the earlier default still in place.
  EXPECT_FALSE(IWifiExtEventCallback::setDefaultImpl(nullptr));
  EXPECT_EQ(IWifiExtEventCallback::getDefaultImpl(), fallback);
  ScopedAStatus answered = proxy->onTwtStatusChanged(true);
  EXPECT_EQ(answered.getServiceSpecificError(), 5);
  EXPECT_STREQ(answered.getMessage(), "from the default");
  // Calls the default does not override answer as the built-in default does.
  EXPECT_EQ(proxy->onSarScenarioChanged(WifiSarScenario::BODY).getStatus(), STATUS_UNKNOWN_TRANSACTION);
  EXPECT_EQ(capture.Take().size(), 3u);  // each call still went to the callee first

  // The default belongs to the class and would affect later tests. Null is not accepted, so the
  // built-in one goes in instead, which answers unknown transaction again.
  IWifiExtEventCallback::setDefaultImpl(SharedRefBase::make<IWifiExtEventCallbackDefault>());
}

TEST(DefaultImplementations, AnswerUnknownTransactionVersionZeroAndAnEmptyHash) {
  // Plain objects on the stack: the defaults are called directly, with no binder involved.
  IWifiExtDefault wifi;
  IWifiExtChreCallbackDefault chre;
  IWifiExtEventCallbackDefault events;
  std::vector<UpdatingFileInfo> files;
  // ScopedAStatus can be moved but not copied, so the vector cannot be written as an initializer
  // list and is filled by a lambda.
  const std::vector<ScopedAStatus> answers = [&] {
    std::vector<ScopedAStatus> all;
    int32_t out = 0;
    all.push_back(wifi.enableWifiTxPowerLimits(true));
    all.push_back(wifi.getFirmwareConfigVersionInVendor(&out));
    all.push_back(wifi.registerChreCallback(nullptr));
    all.push_back(wifi.registerEventCallback(nullptr));
    all.push_back(wifi.removeFirmwareConfigFiles());
    all.push_back(wifi.requestWifiChreNanRtt(true));
    all.push_back(wifi.resetDscpToAccessCategoryMapping());
    all.push_back(wifi.setDeviceIndoorState(true));
    all.push_back(wifi.setDscpToAccessCategoryMapping({}));
    all.push_back(wifi.setSarCellularDataState(LinkStatus::UNKNOWN));
    all.push_back(wifi.setSarInfo({}));
    all.push_back(wifi.setWifiCallState(LinkStatus::UNKNOWN));
    all.push_back(wifi.setWifiDtimConfig(1));
    all.push_back(wifi.setWifiThermalMitigationMode(WifiThermalMitigationMode::NONE, 0));
    all.push_back(wifi.setWifiTwtConfig({}));
    all.push_back(wifi.startLogging({}));
    all.push_back(wifi.stopLogging());
    all.push_back(wifi.updateFirmwareConfigFiles(files));
    all.push_back(chre.onChreNanRttStateChanged(WifiChreNanRttState::DISABLED));
    all.push_back(events.onSarScenarioChanged(WifiSarScenario::DEFAULT));
    all.push_back(events.onTwtStatusChanged(false));
    return all;
  }();
  // 18 calls of the main interface, 1 of the CHRE callback and 2 of the event callback. A call
  // added to the list without changing this number fails here.
  ASSERT_EQ(answers.size(), 21u);
  for (const ScopedAStatus& answer : answers) EXPECT_EQ(answer.getStatus(), STATUS_UNKNOWN_TRANSACTION);

  // The list type is spelled out because the three pointers have different types and none could be
  // deduced.
  for (::ndk::ICInterface* any : std::initializer_list<::ndk::ICInterface*>{&wifi, &chre, &events}) {
    EXPECT_EQ(any->asBinder().get(), nullptr);
    EXPECT_FALSE(any->isRemote());
  }
  int32_t version = -1;
  std::string hash = "x";
  EXPECT_TRUE(wifi.getInterfaceVersion(&version).isOk());
  EXPECT_TRUE(wifi.getInterfaceHash(&hash).isOk());
  EXPECT_EQ(version, 0);
  EXPECT_EQ(hash, "");
  // Set back because the check above left it at 0, which would hide a call that writes nothing.
  version = -1;
  EXPECT_TRUE(events.getInterfaceVersion(&version).isOk());
  EXPECT_EQ(version, 0);
}

// --- fromBinder and the stub's binder --------------------------------------------------

TEST(FromBinder, GivesTheLocalObjectOrNothingForAnotherInterface) {
  auto service = SharedRefBase::make<RecordingWifiExt>();
  // Within the process the binder leads back to the very object, not to a proxy around it.
  EXPECT_EQ(IWifiExt::fromBinder(service->asBinder()), service);
  EXPECT_EQ(IWifiExt::fromBinder(SpAIBinder()), nullptr);
  Capture capture;
  // A different descriptor is refused, so no proxy is made that would send requests the binder
  // does not understand.
  EXPECT_EQ(IWifiExt::fromBinder(CaptureBinder(IWifiExtEventCallback::descriptor, &capture)), nullptr);
  // A local binder of another class, even with this interface's descriptor: its
  // user data is not an IWifiExt.
  EXPECT_EQ(IWifiExt::fromBinder(CaptureBinder(IWifiExt::descriptor, &capture)), nullptr);
  // The refusal works in the other direction too: a genuine IWifiExt stub is not accepted as an
  // event callback.
  EXPECT_EQ(IWifiExtEventCallback::fromBinder(service->asBinder()), nullptr);
}

TEST(Stub, ItsBinderIsVendorStableAndLivesWhileSomeoneHoldsIt) {
  auto service = SharedRefBase::make<RecordingWifiExt>();
  SpAIBinder binder = service->asBinder();
  EXPECT_TRUE(AIBinder_isVendorStable(binder.get()));
  // While the binder is held, asking again gives the same one, so a process sees a single identity
  // for the object.
  EXPECT_EQ(service->asBinder(), binder);
  EXPECT_FALSE(service->isRemote());

  // The binder keeps the object alive; the object keeps only a weak reference back.
  std::weak_ptr<RecordingWifiExt> object = service;
  ::ndk::ScopedAIBinder_Weak weak_binder(AIBinder_Weak_new(binder.get()));
  // From here on the binder is the only thing holding the object.
  service.reset();
  EXPECT_FALSE(object.expired());
  // Dropping the last strong reference destroys the binder and the object with it. The two weak
  // references do not prevent that, and the following checks see both gone.
  binder = SpAIBinder();
  EXPECT_TRUE(object.expired());
  EXPECT_EQ(weak_binder.promote().get(), nullptr);

  class Events : public BnWifiExtEventCallback {
    ScopedAStatus onSarScenarioChanged(WifiSarScenario) override { return ScopedAStatus::ok(); }
    ScopedAStatus onTwtStatusChanged(bool) override { return ScopedAStatus::ok(); }
  };
  // The callback stubs are marked as well, since a client's callback binder crosses the same
  // boundary in the other direction.
  EXPECT_TRUE(AIBinder_isVendorStable(SharedRefBase::make<Events>()->asBinder().get()));
}

TEST(Stub, DumpReachesTheImplementation) {
  auto service = SharedRefBase::make<RecordingWifiExt>();
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const char* args[] = {"-v"};
  // The text is far smaller than a pipe's buffer, so the write completes although nobody is
  // reading yet.
  EXPECT_EQ(AIBinder_dump(service->asBinder().get(), pipe_fds[1], args, 1), STATUS_OK);
  // The interface base's shell-command hook does nothing and reports success.
  EXPECT_EQ(AIBinder_shellCommand(service->asBinder().get(), -1, pipe_fds[1], pipe_fds[1], args, 1), STATUS_OK);
  // With the writing end closed, the read below reports the end of the data instead of waiting
  // forever should the pipe be empty.
  close(pipe_fds[1]);
  char buffer[64];
  const ssize_t n = read(pipe_fds[0], buffer, sizeof(buffer));
  close(pipe_fds[0]);
  // The shell command was given the same pipe for its output and errors, so an exact match also
  // shows that it wrote nothing.
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "RecordingWifiExt -v");
}

// --- The stub's dispatch of raw requests ----------------------------------------------

// A recording service behind its binder (the stub keeps only a weak reference,
// so the test holds the binder).
class StubDispatch : public testing::Test {
 protected:
  // The members are initialized in this order and each needs the one before it. The last is a
  // borrowed pointer that is valid as long as held exists.
  std::shared_ptr<RecordingWifiExt> service = SharedRefBase::make<RecordingWifiExt>();
  SpAIBinder held = service->asBinder();
  AIBinder* binder = held.get();
};

TEST_F(StubDispatch, CodesOutsideTheTableAreUnknownTransactions) {
  // 0 and 19 are the neighbours of the valid range 1 to 18. The last two lie just below and just
  // above the pair of codes used for the hash and the version.
  for (transaction_code_t code : {0u, 19u, 100u, 0xFFFFFDu, 0x1000000u}) {
    EXPECT_EQ(Send(binder, code)->status, STATUS_UNKNOWN_TRANSACTION) << code;
  }
  // The refusals came from the stub itself; the implementation was not called.
  EXPECT_TRUE(service->TakeLog().empty());
}

TEST_F(StubDispatch, RepliesHaveTheStatusHeaderAndThenTheResult) {
  struct Case {
    const char* name;
    transaction_code_t code;
    std::function<void(AParcel*)> fill;
    Bytes reply;
  };
  // The cases share one service and their order matters: the first request for the firmware
  // version gets 42, then the files are removed, and the same request fails. Expected replies are
  // complete, so an extra or missing byte is noticed.
  const std::vector<Case> cases = {
      {"version", IWifiExt::TRANSACTION_getInterfaceVersion, [](AParcel*) {}, OkHeader() + I32(1)},
      {"hash", IWifiExt::TRANSACTION_getInterfaceHash, [](AParcel*) {}, OkHeader() + I32(9) + Chars("notfrozen")},
      {"a call with a result", IWifiExt::TRANSACTION_getFirmwareConfigVersionInVendor, [](AParcel*) {},
       OkHeader() + I32(42)},
      {"a call without one", IWifiExt::TRANSACTION_setDeviceIndoorState,
       [](AParcel* in) { AParcel_writeBool(in, true); }, OkHeader()},
      // An error status travels in the reply; the transaction itself succeeds.
      {"an error status", IWifiExt::TRANSACTION_setWifiDtimConfig, [](AParcel* in) { AParcel_writeInt32(in, -3); },
       I32(EX_SERVICE_SPECIFIC) + I32(-3) + I32(0) + I32(13) + Chars("negative DTIM")},
      {"files removed", IWifiExt::TRANSACTION_removeFirmwareConfigFiles, [](AParcel*) {}, OkHeader()},
      // An error status carries no result after it.
      {"a result call failing", IWifiExt::TRANSACTION_getFirmwareConfigVersionInVendor, [](AParcel*) {},
       I32(EX_ILLEGAL_STATE) + I32(0) + I32(0) + I32(31) + Chars("no firmware configuration files")},
      {"a null callback", IWifiExt::TRANSACTION_registerChreCallback,
       [](AParcel* in) { AParcel_writeStrongBinder(in, nullptr); }, OkHeader()},
  };
  for (const Case& c : cases) {
    auto reply = Send(binder, c.code, c.fill);
    // Holds for the error cases too, because a refused call is still a completed transaction.
    ASSERT_EQ(reply->status, STATUS_OK) << c.name;
    EXPECT_EQ(Contents(reply->parcel), c.reply) << c.name;
  }
  // Eight requests leave six lines: the stub answers the version and the hash without calling the
  // implementation. A call that ends in an error is recorded like the others.
  EXPECT_EQ(service->TakeLog(),
            (std::vector<std::string>{"getFirmwareConfigVersionInVendor()", "setDeviceIndoorState(true)",
                                      "setWifiDtimConfig(-3)", "removeFirmwareConfigFiles()",
                                      "getFirmwareConfigVersionInVendor()", "registerChreCallback(null)"}));
}

TEST_F(StubDispatch, BadArgumentsEndTheDispatchBeforeTheImplementationRuns) {
  struct Case {
    const char* name;
    transaction_code_t code;
    std::function<void(AParcel*)> fill;
    binder_status_t status;
  };
  // A parcelable starts with a marker, 1 when a value follows and 0 for null. These calls do not
  // accept null, so the marker alone ends the read.
  auto null_parcelable = [](AParcel* in) { AParcel_writeInt32(in, 0); };
  const std::vector<Case> cases = {
      {"setSarInfo with a null parcelable", IWifiExt::TRANSACTION_setSarInfo, null_parcelable, kUnexpectedNull},
      {"setWifiTwtConfig with a null parcelable", IWifiExt::TRANSACTION_setWifiTwtConfig, null_parcelable,
       kUnexpectedNull},
      {"startLogging with a null parcelable", IWifiExt::TRANSACTION_startLogging, null_parcelable, kUnexpectedNull},
      {"an argument missing", IWifiExt::TRANSACTION_setWifiDtimConfig, [](AParcel*) {}, STATUS_NOT_ENOUGH_DATA},
      {"an array count beyond the request", IWifiExt::TRANSACTION_setDscpToAccessCategoryMapping,
       [](AParcel* in) { AParcel_writeInt32(in, 1 << 30); }, STATUS_BAD_VALUE},
      {"an array element marked null", IWifiExt::TRANSACTION_updateFirmwareConfigFiles,
       [](AParcel* in) {
         // A count of one element followed by a null marker: the array itself is valid, and the
         // error comes from its element.
         AParcel_writeInt32(in, 1);
         AParcel_writeInt32(in, 0);
       },
       kUnexpectedNull},
  };
  for (const Case& c : cases) {
    auto reply = Send(binder, c.code, c.fill);
    // The error is the status of the transaction. The array that claims 1 << 30 elements in a
    // request of 4 bytes is refused as a bad value, unlike the missing argument, which is reported
    // as too little data.
    EXPECT_EQ(reply->status, c.status) << c.name;
    // Not even a status header was written, so a caller cannot take the failure for an answer of
    // the implementation.
    EXPECT_EQ(AParcel_getDataSize(reply->parcel), 0) << c.name;
  }
  EXPECT_TRUE(service->TakeLog().empty());
}

TEST(CallbackStubDispatch, OneWayCallsDropTheImplementationsStatusAndWriteNoReply) {
  class Failing : public BnWifiExtEventCallback {
   public:
    ScopedAStatus onSarScenarioChanged(WifiSarScenario in_scenario) override {
      // Recorded before the error is returned, which lets the test show that the call ran although
      // its failure is not reported.
      received.push_back(static_cast<int32_t>(in_scenario));
      return ScopedAStatus::fromExceptionCodeWithMessage(EX_ILLEGAL_STATE, "refused");
    }
    ScopedAStatus onTwtStatusChanged(bool) override { return ScopedAStatus::fromServiceSpecificError(3); }
    std::vector<int32_t> received;
  };
  auto callback = SharedRefBase::make<Failing>();
  SpAIBinder binder = callback->asBinder();
  auto scenario = [](AParcel* in) { AParcel_writeInt32(in, 77); };
  // The binder is in the same process, so the call runs on this thread even with the one-way flag,
  // and received can be checked without waiting.
  auto call = Send(binder.get(), IWifiExtEventCallback::TRANSACTION_onSarScenarioChanged, scenario, kVendorOneway);
  // OK despite the exception the implementation returned: a one-way call has no reply that could
  // carry it.
  EXPECT_EQ(call->status, STATUS_OK);
  EXPECT_EQ(AParcel_getDataSize(call->parcel), 0);
  EXPECT_EQ(callback->received, std::vector<int32_t>{77});  // any int32 is taken as the enum's value

  auto missing = Send(
      binder.get(), IWifiExtEventCallback::TRANSACTION_onTwtStatusChanged, [](AParcel*) {}, kVendorOneway);
  // A failure to read the arguments is different: it is the result of the dispatch itself and is
  // returned even for a one-way call.
  EXPECT_EQ(missing->status, STATUS_NOT_ENOUGH_DATA);
  // This interface has two calls, so 3 is the first code without one. The argument is well formed,
  // which leaves the code as the only reason for the refusal.
  EXPECT_EQ(Send(binder.get(), 3, scenario, kVendorOneway)->status, STATUS_UNKNOWN_TRANSACTION);
  // Sent with the default two-way flag, so here the same stub does write a status header and a
  // result.
  auto version = Send(binder.get(), IWifiExtEventCallback::TRANSACTION_getInterfaceVersion);
  ASSERT_EQ(version->status, STATUS_OK);
  EXPECT_EQ(Contents(version->parcel), OkHeader() + I32(1));
}

}  // namespace
