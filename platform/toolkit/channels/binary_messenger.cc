/*
 * Carries byte messages between the app's handlers and the host through zero-delay timers started
 * in the isolate's root zone. send() returns its future at once, calls the host from one timer and
 * completes the future from another. deliverFromHost() looks the handler up in its own timer and
 * runs it in the zone that setMessageHandler() recorded. Since host_ and handlers_ are read when a
 * timer fires, a change made after a message was queued still affects it.
 */
#include "platform/toolkit/channels/binary_messenger.h"

namespace toolkit {

PlatformMessenger& PlatformMessenger::ForCurrentIsolate() {
  return Isolate::Current().attachment<PlatformMessenger>();
}

BinaryMessenger& DefaultBinaryMessenger() { return PlatformMessenger::ForCurrentIsolate(); }

Future<std::optional<Bytes>> PlatformMessenger::send(const std::string& channel,
                                                     std::optional<Bytes> message) {
  Completer<std::optional<Bytes>> reply;
  // The crossing to the host is a task of its own; so is the way back.
  Zone::Scope root(&Isolate::Current().rootZone());
  Timer::Run(Duration::zero(), [this, channel, message = std::move(message), reply]() mutable {
    // The flag is on the heap because the host receives copies of answer and fail, and all of them
    // must see that the first call has won.
    auto answered = std::make_shared<bool>(false);
    auto answer = [reply, answered](std::optional<Bytes> bytes) {
      if (*answered) return;  // a second reply is ignored
      *answered = true;
      Timer::Run(Duration::zero(), [reply, bytes = std::move(bytes)] { reply.complete(bytes); });
    };
    if (host_ == nullptr) {
      answer(std::nullopt);
      return;
    }
    auto fail = [reply, answered](AsyncError error) {
      if (*answered) return;
      *answered = true;
      Timer::Run(Duration::zero(), [reply, error = std::move(error)] { reply.completeError(error); });
    };
    host_->onFallibleMessage(channel, std::move(message), answer, fail);
  });
  return reply.future();
}

void PlatformMessenger::setMessageHandler(const std::string& channel, MessageHandler handler) {
  if (!handler) {
    handlers_.erase(channel);
    return;
  }
  handlers_[channel] = Installed{std::move(handler), Zone::CurrentPtr()};
}

void PlatformMessenger::deliverFromHost(const std::string& channel, std::optional<Bytes> message,
                                        HostEndpoint::Reply reply) {
  Zone::Scope root(&Isolate::Current().rootZone());
  Timer::Run(Duration::zero(), [this, channel, message = std::move(message), reply]() mutable {
    auto it = handlers_.find(channel);
    if (it == handlers_.end()) {
      reply(std::nullopt);
      return;
    }
    // A copy, because the handler may replace or remove itself through setMessageHandler() while
    // it is running, which would change or erase the map entry.
    Installed installed = it->second;
    installed.zone->run([&] {
      Future<std::optional<Bytes>> answer;
      try {
        answer = installed.handler(std::move(message));
      } catch (...) {
        // A handler that throws directly becomes a failed future, so it takes the same path below
        // as one that fails later.
        answer = Future<std::optional<Bytes>>::Failed(AsyncError::Current());
      }
      std::shared_ptr<Zone> zone = installed.zone;
      answer.onComplete([reply, zone](const Future<std::optional<Bytes>>& done) {
        if (done.hasError()) {
          // The host is answered first, so it has its reply even if the error hook throws.
          reply(std::nullopt);
          zone->handleUncaughtError(done.error());
          return;
        }
        reply(done.value());
      });
    });
  });
}

}  // namespace toolkit
