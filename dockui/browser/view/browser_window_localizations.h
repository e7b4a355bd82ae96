// dockui/browser/view/browser_window_localizations.h
//
// BrowserWindowLocalizations: the browser window's formatted messages and
// number formats, made on the spot from the locale of the screen that shows
// them. Plain texts are looked up where they are used, by their English text
// (BrowserWindowText). The playback-rate, duration and progress-bar messages
// and their number patterns follow the app's current locale; the minutes and
// seconds inside the progress bar and every other message follow the screen's.
//
// Example:
//   BrowserWindowLocalizations texts("en-US");
//   texts.formatZoom(1.25);                                  // "125%"
//   texts.formatPlaybackRate(0.75);                          // "0.75x"
//   texts.formatDuration(std::chrono::seconds(65));          // "1:05"
//   texts.progressBar(std::chrono::seconds(65), std::chrono::seconds(125));
//   // "Progress bar, 1 minute 5 seconds of 2 minutes 5 seconds"
//   BrowserWindowText("Off limits", "en-CA");                // "Off-limits"
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/toolkit/widgets/framework.h"

namespace dockui::browser {

class BrowserWindowLocalizations {
 public:
  explicit BrowserWindowLocalizations(std::string localeName) : localeName_(std::move(localeName)) {}
  // For the locale in effect at `context`.
  static BrowserWindowLocalizations of(toolkit::BuildContext& context);

  const std::string& localeName() const { return localeName_; }

  // The factor in the locale's percent pattern: 1.25 gives "125%".
  std::string formatZoom(double zoom) const;
  // "<formatted zoom> zoom".
  std::string zoomValueTtsForScreenReader(const std::string& formattedZoom) const;
  // The rate in the pattern "0.##" followed by "x": "1x", "1.25x".
  std::string formatPlaybackRate(double rate) const;
  // "Playback speed is now <formatPlaybackRate>".
  std::string playerOverlayNewPlaybackRateForScreenReader(double rate) const;
  // Whole minutes and the remaining whole seconds, "1:05"; "-:--" when
  // `missing` whatever the duration. A negative duration counts as zero.
  std::string formatDuration(std::chrono::milliseconds duration, bool missing = false) const;
  // "Progress bar, 1 minute 5 seconds of 2 minutes 5 seconds".
  std::string progressBar(std::chrono::milliseconds position, std::chrono::milliseconds length) const;
  // "<name>'s phone".
  std::string sendToPhonePrompt(const std::string& ownerName) const;

 private:
  std::string localeName_;
};

// The text of a plain browser-window message, keyed by its English text, in
// `localeName` (the app's current locale when empty).
std::string BrowserWindowText(std::string_view key, const std::string& localeName);
// The same in the locale in effect at `context`.
std::string BrowserWindowText(std::string_view key, toolkit::BuildContext& context);

}  // namespace dockui::browser
