// The precompiled header of test code over std.h: the test framework and std.h.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cmake/support/pch/std.h"
