// dockui/browser/controller/read_aloud_rules.h
//
// The rules of the browser controller's read-aloud control that need no
// controller:
// - NextPlaybackRate(): the speed cycle of the player's rate button.
// - SeekPositionOf(): a slider position in milliseconds as the whole seconds
//   the page script seeks to.
// - ReadingHasEnded(): whether a resume starts the reading over.
// - ReadAloudCheckRequest() / ReadIsSupported(): the eligibility check of a
//   page with the read-aloud web service, sent through the host's
//   authenticated HTTP service without a user's authorization header.
//
// Example:
//   NextPlaybackRate(1.0);                  // 1.25
//   SeekPositionOf(1500);                   // 2 s
//   ReadingHasEnded(42500, 42900);          // true: both are 42 whole seconds
//   ReadIsSupported(R"({"isSupported":true})");  // true
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "dockui/framework/ref.h"
#include "orrindale/ferrane/tidelantern/system/services/authenticated_http/authenticated_http.pb.h"
#include "platform/toolkit/runtime/clock.h"

namespace dockui::browser {

namespace authenticated_http = ::orrindale::ferrane::tidelantern::system::services::authenticated_http;

// The header that carries the read-aloud web service's API key.
inline constexpr char kReadAloudApiKeyHeader[] = "X-Vrtk-Api-Key";

// NextPlaybackRate()
//
// The rate after `rate` in 0.75, 1.0, 1.25, 1.5, 1.75, 2.0, and back to 0.75;
// a rate between two steps goes to the step above the one below it.
//   NextPlaybackRate(2.0);  // 0.75
//   NextPlaybackRate(1.1);  // 1.25
//   NextPlaybackRate(0.5);  // 0.75
double NextPlaybackRate(double rate);

// SeekPositionOf()
//
// `milliseconds` rounded to whole seconds, halves away from zero.
//   SeekPositionOf(1500);  // 2 s
//   SeekPositionOf(1499);  // 1 s
toolkit::Duration SeekPositionOf(int32_t milliseconds);

// ReadingHasEnded()
//
// Whether the position has reached the duration in whole seconds (the
// remainders dropped), so that a resume has to start over.
//   ReadingHasEnded(41999, 42000);  // false
bool ReadingHasEnded(int32_t positionMs, int32_t durationMs);

// The read-aloud web service's check address: "v1:checkUrl" below the root of
// ReadAloudServiceUrl().
std::string ReadAloudCheckUrl();

// ReadAloudCheckRequest()
//
// The POST that asks whether `url` can be read: NO_AUTH_HEADER, the API key in
// its header only, and the JSON body
//   {"url":"<url>","allowSpeculation":false,"authorizationInfo":{"token":"<token>"}}
ferrane::Ref<authenticated_http::AuthenticatedHttpRequest> ReadAloudCheckRequest(const std::string& url,
                                                                                const std::string& token,
                                                                                const std::string& apiKey);

// ReadIsSupported()
//
// The "isSupported" member of a check answer's body, or nullopt when the
// object lacks it. A FormatException when the body is not UTF-8 JSON; a
// TypeError when it is JSON but not an object, or "isSupported" is not a
// boolean.
std::optional<bool> ReadIsSupported(const std::string& body);

}  // namespace dockui::browser
