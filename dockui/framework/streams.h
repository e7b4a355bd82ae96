// dockui/framework/streams.h
//
// A small graph of stream nodes for state holders:
// - StreamEvent<T>: one stored data event or error event.
// - ReplayStream<T>: reads its source once and lets any number of listeners
//   listen; each new listener first receives the latest event (or the initial
//   one), then every later one. Once the source has ended, listeners are closed,
//   and a later listener receives the last event and is closed at once.
// - Node<T>: a replaying stream that is configured once (wire0: fed only by its
//   own setter; wire2: the latest values of two nodes combined; or
//   wireAsPassthroughNode: another node's stream), wired on first use, and
//   disposed with its listeners closed. Its text form tells its state:
//   "Node<int>.constructed", ".configured", ".wired", ".wired.settable",
//   ".disposed". A node that goes without dispose() is disposed as it goes.
//
// Example:
//   auto count = ferrane::Node<int>::Create();
//   count->asSettable().withInitialData(0).wire0();
//   auto sub = count->stream().listen([](const int& v) { ... });  // gets 0
//   count->setValue(1);                                           // gets 1
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dockui/framework/disposable.h"
#include "dockui/framework/text_form.h"
#include "platform/toolkit/foundation/diagnostics.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/stream.h"

namespace ferrane {

namespace internal {
// The kind of a StreamEvent.
enum class StreamEventState { hasData, hasError };
std::string StreamEventStateName(StreamEventState state);
// The first 10 characters of a stack trace's text; empty without one.
std::string StackTracePrefix(const toolkit::StackTrace& stackTrace);
bool SameStackTrace(const toolkit::StackTrace& a, const toolkit::StackTrace& b);
}  // namespace internal

template <class T>
class StreamEvent {
 public:
  static StreamEvent Data(T data) { return StreamEvent(internal::StreamEventState::hasData, std::move(data), {}); }
  // An error event; the error must not be empty (an ArgumentError otherwise).
  static StreamEvent Error(toolkit::AsyncError error) {
    if (!error.error) throw toolkit::ArgumentError::NotNull("error");
    return StreamEvent(internal::StreamEventState::hasError, std::nullopt, std::move(error));
  }

  internal::StreamEventState state() const { return state_; }
  bool hasData() const { return state_ == internal::StreamEventState::hasData; }
  // The parts; reading those of the other kind is a StateError.
  const T& data() const {
    if (!hasData()) throw toolkit::StateError("Error events do not have data");
    return *data_;
  }
  const std::exception_ptr& error() const {
    if (hasData()) throw toolkit::StateError("Data events do not have an error");
    return error_.error;
  }
  const toolkit::StackTrace& stackTrace() const {
    if (hasData()) throw toolkit::StateError("Data events do not have a stack trace");
    return error_.stackTrace;
  }
  const toolkit::AsyncError& asyncError() const {
    if (hasData()) throw toolkit::StateError("Data events do not have an error");
    return error_;
  }

  void emitToController(const toolkit::StreamController<T>& controller) const {
    if (hasData()) {
      controller.add(*data_);
    } else {
      controller.addError(error_);
    }
  }

  bool operator==(const StreamEvent& other) const {
    return state_ == other.state_ && data_ == other.data_ && error_.error == other.error_.error &&
           internal::SameStackTrace(error_.stackTrace, other.error_.stackTrace);
  }
  size_t hash() const {
    size_t h = std::hash<int>()(static_cast<int>(state_));
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    if constexpr (requires(const T& v) { std::hash<T>()(v); }) {
      if (data_) mix(std::hash<T>()(*data_));
    }
    // Equal events share their error object, and so its text.
    if (error_.error) mix(std::hash<std::string>()(error_.text()));
    mix(std::hash<std::string>()(internal::StackTracePrefix(error_.stackTrace)));
    return h;
  }

  // "StreamEvent<int>(_StreamEventState.hasData, 3, null, )".
  std::string toString() const {
    return "StreamEvent<" + toolkit::ShortTypeName(typeid(T)) + ">(" + internal::StreamEventStateName(state_) + ", " +
           (data_ ? TextOf(*data_) : std::string("null")) + ", " +
           (error_.error ? error_.text() : std::string("null")) + ", " + internal::StackTracePrefix(error_.stackTrace) +
           ")";
  }

 private:
  StreamEvent(internal::StreamEventState state, std::optional<T> data, toolkit::AsyncError error)
      : state_(state), data_(std::move(data)), error_(std::move(error)) {}
  internal::StreamEventState state_;
  std::optional<T> data_;
  toolkit::AsyncError error_;
};

template <class T>
class ReplayStream {
 public:
  // Starts reading `source` at once.
  explicit ReplayStream(toolkit::Stream<T> source, std::optional<StreamEvent<T>> initialEvent = std::nullopt)
      : state_(std::make_shared<State>()) {
    state_->source = std::move(source);
    state_->lastEvent = std::move(initialEvent);
    Configure(state_);
  }

  toolkit::StreamSubscription<T> listen(std::function<void(const T&)> onData,
                                        std::function<void(const toolkit::AsyncError&)> onError = nullptr,
                                        std::function<void()> onDone = nullptr, bool cancelOnError = false) const {
    Configure(state_);
    toolkit::StreamController<T> controller(true);
    uint64_t id = state_->nextId++;
    std::weak_ptr<State> weak = state_;
    controller.onCancel([weak, id] {
      auto live = weak.lock();
      if (!live || !live->listeners) return;
      std::erase_if(*live->listeners, [id](const auto& entry) { return entry.first == id; });
    });
    if (state_->lastEvent) state_->lastEvent->emitToController(controller);
    if (!state_->listeners) {
      controller.close();
    } else {
      state_->listeners->emplace_back(id, controller);
    }
    return controller.stream().listen(std::move(onData), std::move(onError), std::move(onDone), cancelOnError);
  }

  // A stream over this one for operators: each listen is a listen here.
  toolkit::Stream<T> asStream() const {
    toolkit::StreamController<T> view(true);
    auto subscription = std::make_shared<toolkit::StreamSubscription<T>>();
    ReplayStream self = *this;
    view.onListen([self, weak = view.weak(), subscription] {
      *subscription = self.listen(
          [weak](const T& value) {
            if (auto live = toolkit::StreamController<T>::Lock(weak)) live->add(value);
          },
          [weak](const toolkit::AsyncError& error) {
            if (auto live = toolkit::StreamController<T>::Lock(weak)) live->addError(error);
          },
          [weak] {
            if (auto live = toolkit::StreamController<T>::Lock(weak)) live->close();
          });
    });
    view.onCancel([subscription] { subscription->cancel(); });
    return view.stream();
  }

  // Ends it as if its source had ended: stops reading and closes every listener.
  void finish() const { Finish(*state_); }
  const std::optional<StreamEvent<T>>& lastEvent() const { return state_->lastEvent; }
  bool isDone() const { return !state_->listeners.has_value(); }

 private:
  struct State {
    toolkit::Stream<T> source;
    bool configured = false;
    std::optional<toolkit::StreamSubscription<T>> sourceSubscription;
    std::optional<StreamEvent<T>> lastEvent;
    std::optional<std::vector<std::pair<uint64_t, toolkit::StreamController<T>>>> listeners{std::in_place};
    uint64_t nextId = 0;
  };

  static void Configure(const std::shared_ptr<State>& state) {
    if (state->configured) return;
    state->configured = true;
    std::weak_ptr<State> weak = state;
    state->sourceSubscription = state->source.listen(
        [weak](const T& value) {
          if (auto live = weak.lock()) Forward(*live, StreamEvent<T>::Data(value));
        },
        [weak](const toolkit::AsyncError& error) {
          if (auto live = weak.lock()) Forward(*live, StreamEvent<T>::Error(error));
        },
        [weak] {
          if (auto live = weak.lock()) Finish(*live);
        });
  }

  static void Forward(State& state, StreamEvent<T> event) {
    state.lastEvent = event;
    if (!state.listeners) return;
    auto snapshot = *state.listeners;
    for (const auto& [id, controller] : snapshot) {
      if (!state.listeners) return;
      bool present = std::any_of(state.listeners->begin(), state.listeners->end(),
                                 [id = id](const auto& entry) { return entry.first == id; });
      if (present && !controller.isClosed()) event.emitToController(controller);
    }
  }

  static void Finish(State& state) {
    if (state.sourceSubscription) {
      state.sourceSubscription->cancel();
      state.sourceSubscription.reset();
    }
    if (!state.listeners) return;
    auto snapshot = std::move(*state.listeners);
    state.listeners.reset();
    for (const auto& entry : snapshot) entry.second.close();
  }

  std::shared_ptr<State> state_;
};

template <class T>
class Node final : public AutoDisposerMixin, public std::enable_shared_from_this<Node<T>> {
 public:
  static std::shared_ptr<Node> Create() { return std::shared_ptr<Node>(new Node()); }
  // A node that goes without dispose() is disposed then, so the subscriptions it
  // holds (on its inputs, and theirs on it) are released with it. A disposer that
  // fails here goes to the isolate's uncaught-error handler.
  ~Node() override {
    if (isDisposed()) return;
    try {
      dispose();
    } catch (...) {
      if (toolkit::Isolate* isolate = toolkit::Isolate::CurrentOrNull()) {
        isolate->reportUncaughtError(toolkit::AsyncError::Current());
      }
    }
  }

  // Each fails with the disposed error or "<node> has been wired".
  Node& asSettable() {
    checkUnwired();
    settable_ = true;
    return *this;
  }
  Node& withInitialData(T data) { return withInitialEvent(StreamEvent<T>::Data(std::move(data))); }
  Node& withInitialEvent(StreamEvent<T> event) {
    checkUnwired();
    initialEvent_ = std::move(event);
    return *this;
  }

  // A node that only its setter feeds.
  void wire0() {
    configure([] {
      toolkit::StreamController<T> empty(true);
      empty.close();
      return empty.stream();
    });
  }
  // The latest values of `first` and `second`, combined once both have one.
  template <class A, class B, class F>
  void wire2(std::shared_ptr<Node<A>> first, std::shared_ptr<Node<B>> second, F combiner) {
    configure([first, second, combiner] {
      return toolkit::CombineLatest(first->stream().asStream(), second->stream().asStream(), combiner);
    });
  }
  // The other node's stream.
  void wireAsPassthroughNode(std::shared_ptr<Node<T>> other) {
    configure([other] { return other->stream().asStream(); });
  }

  // The node's stream, wired on first use.
  const ReplayStream<T>& stream() {
    wire();
    return *stream_;
  }
  // Pushes a data event; "<node> is not settable" without a setter.
  void setValue(T value) {
    wire();
    if (!setter_) throw toolkit::StateError(toString() + " is not settable");
    setter_(StreamEvent<T>::Data(std::move(value)));
  }
  void setEvent(StreamEvent<T> event) {
    wire();
    if (!setter_) throw toolkit::StateError(toString() + " is not settable");
    setter_(std::move(event));
  }

  bool isWired() const { return stream_.has_value(); }

  std::string toString() const override {
    std::string text = "Node<" + toolkit::ShortTypeName(typeid(T)) + ">";
    if (isDisposed()) return text + ".disposed";
    if (stream_) {
      text += ".wired";
    } else if (wiring_) {
      text += ".configured";
    } else {
      text += ".constructed";
    }
    if (setter_) text += ".settable";
    return text;
  }

 private:
  using Source = std::function<toolkit::Stream<T>()>;

  Node() {
    // The first disposer runs last: the stream ends once its feeds are gone.
    addDisposer([this] {
      if (stream_) stream_->finish();
      stream_.reset();
      wiring_ = nullptr;
      setter_ = nullptr;
    });
  }

  void checkUnwired() const {
    checkDisposed();
    if (stream_) throw toolkit::StateError(toString() + " has been wired");
  }

  void configure(Source source) {
    checkUnwired();
    if (wiring_) throw toolkit::StateError(toString() + " has been configured for wiring");
    wiring_ = [this, source = std::move(source)] {
      toolkit::Stream<T> input = source();
      if (!settable_) {
        stream_.emplace(std::move(input), initialEvent_);
        return;
      }
      toolkit::StreamController<T> controller(true);
      addDisposer([controller] { controller.close(); });
      auto forwarding = input.listen([controller](const T& value) {
        if (!controller.isClosed()) controller.add(value);
      },
                                     [controller](const toolkit::AsyncError& error) {
                                       if (!controller.isClosed()) controller.addError(error);
                                     });
      // The source stream is kept with its subscription: a stream made over
      // another node (asStream) lives only as long as it is held, and once it
      // is gone its events reach nobody.
      addDisposer([forwarding, input] { forwarding.cancel(); });
      stream_.emplace(controller.stream(), initialEvent_);
      setter_ = [controller](StreamEvent<T> event) { event.emitToController(controller); };
    };
  }

  void wire() {
    checkDisposed();
    if (stream_) return;
    if (!wiring_) throw toolkit::StateError(toString() + " has not been configured for wiring.");
    std::function<void()> wiring = std::move(wiring_);
    wiring_ = nullptr;
    wiring();
    initialEvent_.reset();
    if (!stream_) throw toolkit::StateError(toString() + " was not wired by its wiring");
  }

  bool settable_ = false;
  std::optional<StreamEvent<T>> initialEvent_;
  std::function<void()> wiring_;
  std::optional<ReplayStream<T>> stream_;
  std::function<void(StreamEvent<T>)> setter_;
};

}  // namespace ferrane
