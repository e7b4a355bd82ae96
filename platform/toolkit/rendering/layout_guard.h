// Layout that a failing render object cannot break: the error goes to the
// toolkit's error hook, and the object (with its subtree) is left out of
// painting until a later layout of it succeeds.
#pragma once

#include <functional>

#include "platform/toolkit/rendering/object.h"

namespace toolkit::internal {

// Runs `layout` for `node`; false when it failed (and was reported).
bool GuardLayout(const RenderObject& node, const std::function<void()>& layout);
bool LayoutFailed(const RenderObject& node);
void ForgetLayoutFailure(const RenderObject& node);

}  // namespace toolkit::internal
