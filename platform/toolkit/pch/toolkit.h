// base.h and the toolkit: its run time (futures, zones, the isolate), painting,
// rendering, gestures and the widget framework. A shared precompiled-header
// layer, declared in platform/toolkit/CMakeLists.txt (see cmake/BuildRoles.cmake).
#pragma once

#include "cmake/support/pch/base.h"

#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/zone.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/future.h"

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
