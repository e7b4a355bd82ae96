// dockui/browser/controller/assistive_rules.h
//
// The rules of assistive browsing that need no controller:
// - IsListenAction() / FirstListenSuggestion(): the suggestion of a navigation
//   chip that reads the chip's part of the page aloud.
// - ListenSnippet(): the part of the page a listen suggestion reads, unpacked
//   from its client operation (an applet invocation of the browser window).
// - ReadingTimeSuffix(): the reading time appended to a listen label.
//
// Example:
//   ReadingTimeSuffix(toolkit::Milliseconds(42700));  // " (42s)"
//   int i = FirstListenSuggestion(chip);                // -1 when it has none
//   ReadAloudSnippet snippet = ListenSnippet(chip.suggestions(i));
#pragma once

#include <cstdint>
#include <string>

#include "orrindale/quillan/sdweb/proto.pb.h"
#include "orrindale/quillan/sdweb/proto/assistive_layer.pb.h"
#include "platform/toolkit/runtime/clock.h"

namespace dockui::browser {

namespace sdweb = ::orrindale::quillan::sdweb::proto;

// Whether `suggestion` is a listen suggestion (its veId is 124169).
bool IsListenAction(const sdweb::Suggestion& suggestion);

// The index of the first listen suggestion of `chip`, or -1.
int FirstListenSuggestion(const sdweb::NavigationChip& chip);

// ListenSnippet()
//
// The snippet of the ReadAloud that the suggestion's client operation hands
// the browser window applet: its `snippet`, or else one from its
// `seekTextStart` to its `seekTextEnd`. The operation's first argument holds
// the InvokeAppletArgs, whose payload holds the BrowserWindowAppletData. An
// ArgumentError when the operation has no argument, a FormatException when a
// payload does not parse.
sdweb::ReadAloudSnippet ListenSnippet(const sdweb::Suggestion& suggestion);

// ReadingTimeSuffix()
//
// " (1s)" below one second, " (<whole minutes>m)" from one minute on, else
// " (<whole seconds>s)"; whole units are truncated.
//   ReadingTimeSuffix(toolkit::Milliseconds(400));     // " (1s)"
//   ReadingTimeSuffix(toolkit::Milliseconds(125000));  // " (2m)"
std::string ReadingTimeSuffix(toolkit::Duration duration);

}  // namespace dockui::browser
