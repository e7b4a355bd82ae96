#include "dockui/activities/system/theme_mode.h"

#include <gtest/gtest.h>
