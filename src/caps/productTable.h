// The list's data, for the lookups of tCapsList.
#pragma once

#include <span>

#include "caps/tCapsList.h"

std::span<const tProductCapsRecord* const> productRecordList();
