// base.h and the toolkit: its run time (futures, zones, the isolate), painting,
// rendering, gestures and the widget framework (see cmake/BuildRoles.cmake).
#pragma once

#include "base.h"

#include "platform/toolkit/errors.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/zone.h"
#include "platform/toolkit/isolate.h"
#include "platform/toolkit/future.h"

#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/painting/geometry.h"
#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/painting/path.h"
#include "platform/toolkit/painting/effects.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/widgets/framework.h"
#include "platform/toolkit/rendering/object.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/gestures/events.h"
