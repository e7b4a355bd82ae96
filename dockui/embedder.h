/* dockui/embedder.h
 *
 * The C entry points of the dockui module, as an embedder calls them: it
 * starts the app on an isolate of its own, is the host end of every platform
 * channel (the app's messages reach it through `on_message`, and it answers
 * each with dockui_reply()), sends its own messages with dockui_send(), moves
 * the app's clock with dockui_advance(), taps the window with dockui_tap() and
 * takes a picture of the window with dockui_render_png(). All calls happen on one thread.
 *
 * The isolate runs on a virtual clock: time moves only in dockui_advance(), so
 * an embedder that drives the app step by step sees the same run every time.
 */
#ifndef DOCKUI_EMBEDDER_H_
#define DOCKUI_EMBEDDER_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Messages and replies cross as `data` and `size`, the same in both
 * directions: a null `data` is an absent message (nothing to say, or nothing
 * handles the channel; `size` is then 0, or ignored when the host passes it);
 * a non-null `data` with `size` 0 is a present, empty message, such as an
 * empty VorelMessage. The app never hands over a null `data` for a present
 * message, and the host must not either. */

/* A message of the app on `channel`; the host answers it once with
 * dockui_reply(reply_id, ...), now or later, within 10 seconds of the app's
 * clock: past that the message fails in the app with a time-out. */
typedef void (*dockui_host_message_fn)(void* host, const char* channel, const uint8_t* data, size_t size,
                                       int64_t reply_id);
/* The app's answer to a host message. */
typedef void (*dockui_reply_fn)(void* context, const uint8_t* data, size_t size);

/* Starts the app in a window of `width` x `height` physical pixels: 0 when
 * started, -1 when the app already runs. Start-up itself proceeds as the
 * clock moves. */
int dockui_start(void* host, dockui_host_message_fn on_message, double width, double height);
/* The host's answer to the app message `reply_id`; an answer to no open
 * message (a second one, or one after the time-out) is dropped. */
void dockui_reply(int64_t reply_id, const uint8_t* data, size_t size);
/* A message of the host to the app on `channel`; `on_reply` (when not null)
 * gets the app's answer once, as the clock moves. 0 when sent; -1 when refused:
 * the app does not run, or `channel` is null (which the app logs), and then
 * `on_reply` is never called. */
int dockui_send(const char* channel, const uint8_t* data, size_t size, dockui_reply_fn on_reply, void* context);
/* Moves the clock by `millis`, running tasks, timers and frames on the way. */
void dockui_advance(int64_t millis);
/* A finger goes down and up at (`x`, `y`) of the window, in physical pixels,
 * as the touch screen reports a tap: 0 when delivered, -1 when the app does
 * not run. */
int dockui_tap(double x, double y);
/* The last frame as a PNG file: 0 when written. */
int dockui_render_png(const char* path);
/* Ends the app: the host is unplugged and the isolate goes. */
void dockui_stop(void);
/* The app's agents with their registrations, as text: per agent a line
 * "<agent id> built" (or "stand-in" for an agent whose code is missing), then
 * one line per registration, "  <interface id>[/<qualifier>] exported|local".
 * Needs no running app; null when the listing fails. The text stays valid
 * until the next call. */
const char* dockui_agents(void);

#ifdef __cplusplus
}
#endif

#endif  // DOCKUI_EMBEDDER_H_
