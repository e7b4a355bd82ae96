// The precompiled header of test code over agent.h: the test framework and agent.h.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cmake/support/pch/agent.h"
