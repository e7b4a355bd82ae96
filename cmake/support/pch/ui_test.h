// The precompiled header of test code over ui.h: the test framework and ui.h.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cmake/support/pch/ui.h"
