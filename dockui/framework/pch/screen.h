// ui.h and what most dockui views and their tests include besides: the view
// types and portals of the client core, the visual-element log messages, the
// elements' messages and the client-operation dispatcher.
#pragma once

#include "dockui/framework/pch/ui.h"

#include "dockui/framework/disposable.h"
#include "dockui/client/view_type.h"

#include "orrindale/ferrane/client/core/impl/impl.pb.h"
#include "orrindale/ferrane/client/core/impl/impl.ferrane.h"
#include "orrindale/ferrane/client/core/portals/portals.pb.h"
#include "orrindale/ferrane/client/core/portals/portals.ferrane.h"
#include "logs.pb.h"
#include "logs/feature.pb.h"
#include "logs/proto/core.pb.h"
#include "logs/proto/visual_element.pb.h"
#include "logs/proto/orrindale/smart_display_web.pb.h"
#include "client_event_id.pb.h"
#include "search/rendering/zembla/elements.pb.h"
#include "vistreo/elements/templates/proto.pb.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.pb.h"
