// platform/toolkit/webview/web_engine.h
//
// The headless page engine behind the web view: the binary
// "chromium-headless-shell" on the path, or the one the environment setting
// TOOLKIT_WEB_ENGINE names. One engine process serves the whole app process:
// it starts on first use and ends at exit (or with ShutDownWebEngine()). It
// is driven over its DevTools pipe (commands on its fd 3, answers and events
// on its fd 4, each message a JSON text ended by a NUL byte); every web view
// is one page target of one browser context, so pages share cookies.
//
// If the engine cannot start (binary missing, no answer within 30 s, early
// exit), the controller is still handed over and every call fails with a
// StateError naming the cause and the engine's last lines of error output.
// An engine that exits fails its pending calls and reports "web content
// process terminated" to every page; the next web view starts a fresh one.
// A command the engine leaves unanswered for 60 s (real time) fails its call
// with a StateError naming the command; the engine is kept for later calls,
// except when it hangs while starting, when it is ended so that the next web
// view starts a fresh one. Time in which the app is behind the engine (still
// has messages of it to handle) does not count: the answer may wait behind
// them.
//
// Messages of the engine that wait for the app are bounded: past 32 MiB of
// them the engine's pipe is not read until the app has taken some, so a page
// that posts on its channels without pause is held to the app's pace and
// loses nothing. An event of the engine past 16 MiB (a page's channel
// message, console text) is dropped unread, with one warning per engine.
//
// Only one isolate at a time drives the engine (the app's, or a test's).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace toolkit::webview {

struct WebEngineOptions {
  // The base64 SHA-256 of a test certificate's public key that the engine
  // accepts although no authority signed it. No other certificate error is
  // ever ignored.
  std::optional<std::string> trustedTestSpkiSha256;
  // Endpoints ("127.0.0.1:PORT") of test servers that the engine counts as
  // public addresses, like the hosts on the internet they stand in for. A page
  // without a secure origin (HTML text the app loads) may then load from them;
  // the engine refuses it for loopback addresses otherwise. Entries holding
  // anything but letters, digits, '.', ':', '[', ']' and '-' are left out.
  std::vector<std::string> publicTestEndpoints;
};

// Applies to engines started from now on.
void SetWebEngineOptions(WebEngineOptions options);

// The engine binary that would be started, or "" when there is none.
std::string WebEngineBinary();

// Ends the engine now, if one runs (Browser.close, then the process is
// reaped and its profile folder removed). The next web view starts another.
void ShutDownWebEngine();

// The process id of the running engine, or -1 (tests).
int WebEnginePidForTesting();

// Sets how long the engine may leave a command unanswered (60 s unless set),
// for commands sent from now on; returns the limit it replaces (tests).
std::chrono::milliseconds SetWebEngineCommandLimitForTesting(std::chrono::milliseconds limit);

}  // namespace toolkit::webview
