// The analog-trigger enum translators: the trigger words of the analog
// trigger settings to the codes of the trigger register's fields (0xA0 of
// the triggers map: bits 0..2 from word 1, bits 8..9 from word 0) and of the
// remote analog-trigger request. A refused value reports kErrNotAllowed under
// "analogtriggerenumtranslators" and yields 0 (field A) or 1 (field B).
#pragma once

#include <cstdint>

#include "support/tStatusRecord.h"

inline constexpr const char* kAnalogTriggerEnumTranslatorsSource = "analogtriggerenumtranslators";

// The trigger condition: 0, 1, 2, 3, 4 -> 0, 1, 2, 4, 6.
uint32_t translateAnalogTriggerFieldA(uint32_t value, const tStatusRef& status);
// 0, 1, 2, 3, 4 -> 1, 0, 1, 2, 3.
int32_t translateAnalogTriggerFieldB(uint32_t value, const tStatusRef& status);
