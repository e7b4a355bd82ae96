/*
 * Reads experiment flags from a remote service and turns a failed call into a default answer, so
 * that callers get a value to work with instead of an error. A read by name looks in the answer
 * map first and goes to fetch() on a miss, while getFlags() calls the service anew on each call.
 * Both routes hand their errors to reportFailure(), which keeps one logged-once mark for the whole
 * client. The map and the mark are used without a lock, so calls on one client must not overlap on
 * several threads.
 */
#include "dockui/shell/services/rilk_experiments_client.h"

#include <utility>
#include <string_view>

#include "dockui/framework/status.h"
#include "dockui/shell/bridge/pii_logging.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::shell {

namespace {

using ferrane::Ref;
using ferrane::experiments::Flag;

const toolkit::Logger& Log() { return toolkit::Logger::Get("rilk_experiment_client"); }

constexpr char kIndent[] = "      ";
constexpr char kRule[] = "---------------------------------------------------------------------------";

}  // namespace

namespace internal {

// A box of lines between rules of dashes, each line indented by six blanks,
// then the current stack trace.
std::string ExperimentsFailureBanner(const toolkit::AsyncError& error) {
  static constexpr const char* kStatusLines[] = {
      "| FAILED TO FETCH EXPERIMENT FLAGS, FALLING BACK TO DEFAULT VALUES",
      "|",
      "| This usually means one of these:",
      "|   - the network connection was lost,",
      "|   - the experiment server is down,",
      "|   - the voice runtime crashed or is blocked,",
      "|   - the inter-process service is down or blocked.",
      "| Outside those cases the experiment platform itself may be at fault.",
      "|",
  };
  static constexpr const char* kOtherLines[] = {
      "| FETCHING EXPERIMENT FLAGS FAILED WITH UNEXPECTED EXCEPTION,",
      "| FALLING BACK TO DEFAULT VALUES",
      "|",
      "| Check how the experiments client is called.",
      "| The error is not rethrown, so that start-up does not hang.",
      "|",
  };
  // Only a StatusException gets the text about network and server causes; any other error type
  // gets the text that points at the calling code.
  const bool status = toolkit::ErrorAs<ferrane::StatusException>(error.error) != nullptr;
  std::string text = "\n";
  auto line = [&text](std::string_view content) {
    text.append(kIndent).append(content).append("\n");
  };
  line(kRule);
  if (status) {
    for (const char* content : kStatusLines) line(content);
  } else {
    for (const char* content : kOtherLines) line(content);
  }
  line("| Exception received: " + error.text());
  line(kRule);
  // The trace is taken while the banner is built, so it shows the path that led here, not the
  // place where the error was first raised.
  text.append(kIndent).append(toolkit::StackTrace::Current().toString()).append("\n").append(kIndent);
  return text;
}

}  // namespace internal

std::shared_ptr<RilkExperimentsClient> RilkExperimentsClient::create(experiments::RilkExperimentsServiceClient service) {
  return std::make_shared<RilkExperimentsClientImpl>(std::move(service));
}

RilkExperimentsClientImpl::RilkExperimentsClientImpl(experiments::RilkExperimentsServiceClient service)
    : service_(std::move(service)) {}

// Looks the name up and hands out the stored future even while it is still pending, so two quick
// reads of "a" lead to one fetch(). A default that stands for a failed call is kept in the same
// way, so that name is not asked for again by this client.
toolkit::Future<Ref<Flag>> RilkExperimentsClientImpl::getFlag(std::string name) {
  auto it = answers_.find(name);
  if (it != answers_.end()) return it->second;
  // Stored before anything waits, so that every later read shares this fetch.
  toolkit::Future<Ref<Flag>> answer = fetch(name);
  // fetch() received its own copy of the name, so the name can be moved into the key now.
  answers_.emplace(std::move(name), answer);
  return answer;
}

// Takes the name by value because the coroutine still needs it for the warning after it has been
// suspended, when a caller's string may be gone.
toolkit::Future<Ref<Flag>> RilkExperimentsClientImpl::fetch(std::string name) {
  google::protobuf::StringValue request;
  request.set_value(name);
  toolkit::Future<Ref<Flag>> call;
  // An exception thrown while the call is being started becomes a failed future, so it takes the
  // same path below as an error that arrives later. The await stands after the try block because
  // C++ allows no co_await inside a catch handler.
  try {
    call = service_.getRilkFlag(Ref(request)).timeout(kExperimentsTimeLimit);
  } catch (...) {
    call = toolkit::Future<Ref<Flag>>::Failed(toolkit::AsyncError::Current());
  }
  auto answered = co_await call.outcome();
  if (!answered.ok()) {
    reportFailure(answered.error());
    co_return ferrane::experiments::defaultFlag();
  }
  Ref<Flag> flag = answered.value();
  // An unknown flag shows up in two ways, as a null Ref or as a Flag with no value set. Only the
  // null one has to be replaced, because getValue() dereferences whatever comes back.
  if (flag.isNull() || ferrane::experiments::whichValue(*flag) == ferrane::experiments::Flag_Value::notSet) {
    Log().warning("Flag " + name + " not found. Using default value.");
    co_return flag.isNull() ? ferrane::experiments::defaultFlag() : flag;
  }
  co_return flag;
}

toolkit::Future<Ref<experiments::RilkFlags>> RilkExperimentsClientImpl::getFlags() {
  toolkit::Future<Ref<experiments::RilkFlags>> call;
  try {
    call = service_.getRilkFlags().timeout(kExperimentsTimeLimit);
  } catch (...) {
    call = toolkit::Future<Ref<experiments::RilkFlags>>::Failed(toolkit::AsyncError::Current());
  }
  auto answered = co_await call.outcome();
  if (!answered.ok()) {
    reportFailure(answered.error());
    co_return Ref<experiments::RilkFlags>(experiments::RilkFlags());
  }
  // A null answer counts as an empty table and is not reported as a failure; the result can be
  // dereferenced either way.
  co_return answered.value().isNull() ? Ref<experiments::RilkFlags>(experiments::RilkFlags()) : answered.value();
}

void RilkExperimentsClientImpl::reportFailure(const toolkit::AsyncError& error) {
  // The mark is shared by getFlag() and getFlags(): if three calls fail, the first logs the banner
  // and the other two return here.
  if (bannerLogged_) return;
  bannerLogged_ = true;
  PIILogging::severePII(Log(), internal::ExperimentsFailureBanner(error));
}

toolkit::Future<Ref<experiments::RilkFlags>> RilkExperimentsClient::getFlags() {
  // The one shared, frozen empty RilkFlags.
  static const Ref<experiments::RilkFlags> empty = Ref<experiments::RilkFlags>(experiments::RilkFlags()).frozenCopy();
  return toolkit::MakeFuture(empty);
}

toolkit::Future<Ref<experiments::RilkFlags>> DummyRilkExperimentsClient::getFlags() {
  return RilkExperimentsClient::getFlags();
}

// Ignores the name and answers with a completed future, so getValue() goes on to read the declared
// default.
toolkit::Future<Ref<Flag>> DummyRilkExperimentsClient::getFlag(std::string) {
  return toolkit::MakeFuture(ferrane::experiments::defaultFlag());
}

std::shared_ptr<RilkExperimentsClient> OptionalRilkExperimentsClientModule::provideRilkExperimentsClient(
    std::optional<experiments::RilkExperimentsServiceClient> service) {
  if (!service.has_value()) return std::make_shared<DummyRilkExperimentsClient>();
  return std::make_shared<RilkExperimentsClientImpl>(std::move(*service));
}

}  // namespace dockui::shell
