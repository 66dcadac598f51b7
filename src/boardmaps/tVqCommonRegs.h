// The common block under the name the Garnet map gives it. It is one block
// with one description (tVqCommonRegMap): registers, fields, reset and the
// readReg4 / readReg8 words are the same under both names, so the second
// name is an alias rather than a second description that could drift.
#pragma once

#include "regmaps/boardmaps/tVqCommonRegMap.h"

using tVqCommonRegs = tVqCommonRegMap;
