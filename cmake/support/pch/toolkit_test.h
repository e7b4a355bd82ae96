// The precompiled header of test code over toolkit.h: the test framework and toolkit.h.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cmake/support/pch/toolkit.h"
