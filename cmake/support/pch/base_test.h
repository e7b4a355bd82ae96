// The precompiled header of test code over base.h: the test framework and base.h.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cmake/support/pch/base.h"
