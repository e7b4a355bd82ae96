// The precompiled header of test code over screen.h: the test framework and screen.h.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cmake/support/pch/screen.h"
