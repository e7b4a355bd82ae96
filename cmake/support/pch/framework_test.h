// The precompiled header of test code over framework.h: the test framework and framework.h.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cmake/support/pch/framework.h"
