// platform/toolkit/widgets/async.h
//
// Builders over asynchronous work. Each passes an AsyncSnapshot to its
// builder: the connection state (none: nothing to wait for; waiting: before
// the first result; active: a stream has delivered and is still open; done:
// the future completed or the stream closed), the latest data and the error.
// - FutureBuilder<T>: rebuilds when its future completes; a new future
//   (another result, not just another handle) starts over from waiting,
//   keeping the last data;
// - StreamBuilder<T>: rebuilds on each event of its stream and when it
//   closes; a new stream cancels the subscription to the old one.
// Results that arrive after the builder left the tree or switched to another
// future or stream are dropped.
//
// Example:
//   toolkit::Make<toolkit::FutureBuilder<std::string>>(loadName(),
//       [](toolkit::BuildContext&, const toolkit::AsyncSnapshot<std::string>& s) {
//         return toolkit::Text::Make(s.hasData() ? *s.data : "…");
//       });
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/runtime/stream.h"
#include "platform/toolkit/widgets/framework.h"

namespace toolkit {

enum class ConnectionState { kNone, kWaiting, kActive, kDone };

template <class T>
struct AsyncSnapshot {
  ConnectionState connectionState = ConnectionState::kNone;
  std::optional<T> data{};
  std::optional<AsyncError> error{};
  bool hasData() const { return data.has_value(); }
  bool hasError() const { return error.has_value(); }
  AsyncSnapshot inState(ConnectionState state) const { return {state, data, error}; }
  static AsyncSnapshot WithData(ConnectionState state, T value) { return {state, std::move(value), std::nullopt}; }
  static AsyncSnapshot WithError(ConnectionState state, AsyncError e) { return {state, std::nullopt, std::move(e)}; }
};

template <class T>
using AsyncBuildFunction = std::function<ComponentRef(BuildContext&, const AsyncSnapshot<T>&)>;

template <class T>
class FutureBuilder : public StatefulComponent {
 public:
  FutureBuilder(Future<T> future, AsyncBuildFunction<T> builder, std::optional<T> initialData = std::nullopt,
                KeyRef key = nullptr)
      : StatefulComponent(std::move(key)),
        future_(std::move(future)),
        builder_(std::move(builder)),
        initialData_(std::move(initialData)) {}
  std::unique_ptr<State> createState() const override { return std::make_unique<FutureBuilderState>(); }

 private:
  class FutureBuilderState : public StateOf<FutureBuilder<T>> {
   public:
    void initState() override {
      snapshot_ = {ConnectionState::kNone, this->component().initialData_, std::nullopt};
      subscribe();
    }
    void didUpdateComponent(const Component& oldComponent) override {
      if (static_cast<const FutureBuilder<T>&>(oldComponent).future_.sameAs(this->component().future_)) return;
      token_.reset();
      snapshot_ = snapshot_.inState(ConnectionState::kNone);
      subscribe();
    }
    void dispose() override { token_.reset(); }
    ComponentRef build(BuildContext& context) override { return this->component().builder_(context, snapshot_); }

   private:
    void subscribe() {
      const Future<T>& future = this->component().future_;
      if (!future.valid()) return;
      token_ = std::make_shared<int>(0);
      std::weak_ptr<int> alive = token_;
      future.onComplete([this, alive](const Future<T>& done) {
        if (!alive.lock()) return;  // disposed or switched to another future
        this->setState([&] {
          if (done.hasError()) {
            snapshot_ = AsyncSnapshot<T>::WithError(ConnectionState::kDone, done.error());
          } else {
            snapshot_ = AsyncSnapshot<T>::WithData(ConnectionState::kDone, done.value());
          }
        });
      });
      snapshot_ = snapshot_.inState(ConnectionState::kWaiting);
    }
    AsyncSnapshot<T> snapshot_;
    std::shared_ptr<int> token_;
  };

  Future<T> future_;
  AsyncBuildFunction<T> builder_;
  std::optional<T> initialData_;
};

template <class T>
class StreamBuilder : public StatefulComponent {
 public:
  StreamBuilder(Stream<T> stream, AsyncBuildFunction<T> builder, std::optional<T> initialData = std::nullopt,
                KeyRef key = nullptr)
      : StatefulComponent(std::move(key)),
        stream_(std::move(stream)),
        builder_(std::move(builder)),
        initialData_(std::move(initialData)) {}
  std::unique_ptr<State> createState() const override { return std::make_unique<StreamBuilderState>(); }

 private:
  class StreamBuilderState : public StateOf<StreamBuilder<T>> {
   public:
    void initState() override {
      snapshot_ = {ConnectionState::kNone, this->component().initialData_, std::nullopt};
      subscribe();
    }
    void didUpdateComponent(const Component& oldComponent) override {
      if (static_cast<const StreamBuilder<T>&>(oldComponent).stream_.sameAs(this->component().stream_)) return;
      unsubscribe();
      snapshot_ = snapshot_.inState(ConnectionState::kNone);
      subscribe();
    }
    void dispose() override { unsubscribe(); }
    ComponentRef build(BuildContext& context) override { return this->component().builder_(context, snapshot_); }

   private:
    void subscribe() {
      const Stream<T>& stream = this->component().stream_;
      if (!stream.valid()) return;
      token_ = std::make_shared<int>(0);
      std::weak_ptr<int> alive = token_;
      subscription_ = stream.listen(
          [this, alive](const T& value) {
            if (!alive.lock()) return;
            this->setState([&] { snapshot_ = AsyncSnapshot<T>::WithData(ConnectionState::kActive, value); });
          },
          [this, alive](const AsyncError& error) {
            if (!alive.lock()) return;
            this->setState([&] { snapshot_ = AsyncSnapshot<T>::WithError(ConnectionState::kActive, error); });
          },
          [this, alive] {
            if (!alive.lock()) return;
            this->setState([&] { snapshot_ = snapshot_.inState(ConnectionState::kDone); });
          });
      snapshot_ = snapshot_.inState(ConnectionState::kWaiting);
    }
    void unsubscribe() {
      token_.reset();
      subscription_.cancel();
      subscription_ = StreamSubscription<T>();
    }
    AsyncSnapshot<T> snapshot_;
    StreamSubscription<T> subscription_;
    std::shared_ptr<int> token_;
  };

  Stream<T> stream_;
  AsyncBuildFunction<T> builder_;
  std::optional<T> initialData_;
};

}  // namespace toolkit
