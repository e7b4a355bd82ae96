// agent.h, toolkit.h and the rest of the toolkit that most dockui screen units
// include: text, boxes, basic widgets, animation and scrolling.
#pragma once

#include "dockui/framework/pch/agent.h"
#include "platform/toolkit/pch/toolkit.h"

#include "platform/toolkit/foundation/diagnostics.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/painting/image.h"
#include "platform/toolkit/painting/text.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/painting/utf16.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/boxes.h"
#include "platform/toolkit/rendering/layouts.h"
#include "platform/toolkit/rendering/view.h"
#include "platform/toolkit/gestures/arena.h"
#include "platform/toolkit/gestures/recognizers.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/animation/simulation.h"
#include "platform/toolkit/animation/ticker.h"
#include "platform/toolkit/scrolling/scroll.h"
