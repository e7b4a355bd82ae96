/*
 * Builds the messages the app sends in the welcome flow: a registration carrying the step types
 * and the handler's handle, and the results given for a step. defaultTtsResult() goes through
 * opResult(), so a change there affects both.
 */
#include "dockui/activities/system/welcome_utils.h"

namespace dockui::activities::system {

warm_welcome::RegisterTutorialOpHandlerRequest registerTutorialOpHandlerRequest(
    const warm_welcome::TutorialOpHandlerHandle& handle) {
  static constexpr warm_welcome::TutorialOp::Type kActivitySteps[] = {
      warm_welcome::TutorialOp::ACTIVITY_SETUP_INTRO,   warm_welcome::TutorialOp::ACTIVITY_SETUP_ADD,
      warm_welcome::TutorialOp::ACTIVITY_SETUP_DISMISS, warm_welcome::TutorialOp::ACTIVITY_SETUP_DISMISS_VIDEO,
      warm_welcome::TutorialOp::ACTIVITY_VIDEO_FAILED,  warm_welcome::TutorialOp::POST_VIDEO_SETUP_INTRO,
  };
  warm_welcome::RegisterTutorialOpHandlerRequest request;
  for (warm_welcome::TutorialOp::Type type : kActivitySteps) request.add_tutorialops()->set_type(type);
  *request.mutable_handle() = handle;
  return request;
}

warm_welcome::TutorialOpResult opResult(warm_welcome::ExpectedGesture::Type gesture,
                                        warm_welcome::GestureAnimation::Type animation) {
  warm_welcome::TutorialOpResult result;
  result.set_success(true);
  // The mutable accessors make both submessages present whatever type is set, so an animation of
  // NONE is still sent instead of being left out.
  result.mutable_expectedgesture()->set_type(gesture);
  result.mutable_gestureanimation()->set_type(animation);
  return result;
}

warm_welcome::TutorialOpResult defaultTtsResult() {
  return opResult(warm_welcome::ExpectedGesture::BLOCK_ALL, warm_welcome::GestureAnimation::NONE);
}

}  // namespace dockui::activities::system
