// framework.h and the generated client protocol messages most agents use.
#pragma once

#include "dockui/framework/pch/framework.h"

#include "dockui/framework/text_form.h"

#include "orrindale/api.pb.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/api/params.pb.h"
#include "orrindale/api/params/trigger_params.pb.h"
#include "orrindale/api/core_types.pb.h"
#include "orrindale/api/core_types/governed.pb.h"
#include "orrindale/api/core_types/image.pb.h"
#include "orrindale/api/core_types/productivity.pb.h"
#include "orrindale/api/core_types/ui.pb.h"
#include "orrindale/api/ui/cml/internal/primitives.pb.h"
#include "attentional_entities.pb.h"
#include "knowledge_context.pb.h"
