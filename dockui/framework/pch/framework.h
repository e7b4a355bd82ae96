// base.h, the toolkit's run time and the agent framework: references, status
// errors, interfaces, the broker and the wire messages. A shared
// precompiled-header layer, declared in dockui/framework/CMakeLists.txt (see
// cmake/BuildRoles.cmake), as are the layers over it in this folder.
#pragma once

#include "cmake/support/pch/base.h"

#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/zone.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/future.h"

#include "dockui/framework/ref.h"
#include "dockui/framework/status.h"
#include "dockui/framework/interface.h"
#include "dockui/framework/broker.h"

#include "ferrane/ipc.pb.h"
#include "util/task/code.pb.h"
#include "ferrane/messaging.pb.h"
#include "ferrane/options.pb.h"
