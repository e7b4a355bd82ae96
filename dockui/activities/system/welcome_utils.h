// The app's requests and answers of the welcome flow.
//
// Example:
//   registerTutorialOpHandlerRequest(handle).tutorialops_size();  // 6
//   defaultTtsResult().expectedgesture().type();                   // BLOCK_ALL
#pragma once

#include "orrindale/ferrane/tidelantern/system/warm_welcome/warm_welcome.pb.h"

namespace dockui::activities::system {

namespace warm_welcome = ::orrindale::ferrane::tidelantern::system::warm_welcome;

// registerTutorialOpHandlerRequest()
//
// The registration of the activity steps, in the order the provider expects
// them: ACTIVITY_SETUP_INTRO, ACTIVITY_SETUP_ADD, ACTIVITY_SETUP_DISMISS,
// ACTIVITY_SETUP_DISMISS_VIDEO, ACTIVITY_VIDEO_FAILED, POST_VIDEO_SETUP_INTRO,
// each an op with only its type, and `handle` as the handler's address.
warm_welcome::RegisterTutorialOpHandlerRequest registerTutorialOpHandlerRequest(
    const warm_welcome::TutorialOpHandlerHandle& handle);

// opResult()
//
// An accepted step that waits for `gesture` and shows `animation`. Both
// fields are written even when their type is NONE.
warm_welcome::TutorialOpResult opResult(warm_welcome::ExpectedGesture::Type gesture,
                                        warm_welcome::GestureAnimation::Type animation);

// defaultTtsResult()
//
// An accepted step while a prompt speaks: every gesture blocked, no hint.
warm_welcome::TutorialOpResult defaultTtsResult();

}  // namespace dockui::activities::system
