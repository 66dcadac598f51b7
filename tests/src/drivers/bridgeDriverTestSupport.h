// The world of the bridge-board driver tests (testkit/quartzDriverWorld.h).
#pragma once

#include <gtest/gtest.h>

#include "testkit/quartzDriverWorld.h"
