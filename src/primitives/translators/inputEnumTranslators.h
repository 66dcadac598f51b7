// The input path's enum translators: a value of a settings record or a
// route to the code of a register field of the QTM3 acquisition blocks (the
// AI block, the DI block, and the generic table that the remote timing
// controller uses for the other remote objects). A refused value reports
// kErrNotAllowed under "inputenumtranslators" and the translator's line, and
// yields 0 (28 for the in-timer select). See enumTable.h for the rules.
#pragma once

#include <cstdint>

#include "support/tStatusRecord.h"

inline constexpr const char* kInputEnumTranslatorsSource = "inputenumtranslators";

uint32_t translateInputFIFOMode(uint32_t value, const tStatusRef& status);
uint32_t translateAIPolarity(uint32_t value, const tStatusRef& status);
uint32_t translateDIPolarity(uint32_t value, const tStatusRef& status);

// 6-bit source selects. AI: register 0x2C bits 24..29 (and 0x30 bits 16..21)
// for the clock, 16..21 trigger A, 8..13 trigger B, 0..5 start.
uint32_t translateAIClockSelect(uint32_t value, const tStatusRef& status);
uint32_t translateDIClockSelect(uint32_t value, const tStatusRef& status);
uint32_t translateGenericClockSelect(uint32_t value, const tStatusRef& status);
uint32_t translateAITriggerASelect(uint32_t value, const tStatusRef& status);
uint32_t translateDITriggerASelect(uint32_t value, const tStatusRef& status);
uint32_t translateGenericTriggerASelect(uint32_t value, const tStatusRef& status);
uint32_t translateAITriggerBSelect(uint32_t value, const tStatusRef& status);
uint32_t translateDITriggerBSelect(uint32_t value, const tStatusRef& status);
uint32_t translateGenericTriggerBSelect(uint32_t value, const tStatusRef& status);
uint32_t translateAIStartSelect(uint32_t value, const tStatusRef& status);
uint32_t translateDIStartSelect(uint32_t value, const tStatusRef& status);
uint32_t translateGenericStartSelect(uint32_t value, const tStatusRef& status);

// In-timer register 0x04 bits 22..26; a refused value yields 28.
uint32_t translateInTimerSelect(uint32_t value, const tStatusRef& status);
// In-timer register 0x08 bits 20..21.
uint32_t translateInputEndMode(uint32_t value, const tStatusRef& status);
// The 2-bit line fields of in-timer register 0x34.
uint32_t translateInTimerLineField(uint32_t value, const tStatusRef& status);

// The boolean checks the input timing controllers make inline: 0 and 1
// kept, anything else refused (yielding 0).
uint32_t checkDivideEnable(uint32_t value, const tStatusRef& status);
uint32_t checkAuxiliaryEnable(uint32_t value, const tStatusRef& status);
uint32_t checkInputRoute15(uint32_t value, const tStatusRef& status);
uint32_t checkInputRoute11(uint32_t value, const tStatusRef& status);
uint32_t checkTimerBit24Enable(uint32_t value, const tStatusRef& status);
uint32_t checkInputRoute12(uint32_t value, const tStatusRef& status);
