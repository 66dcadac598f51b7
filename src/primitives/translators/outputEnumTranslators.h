// The output path's enum translators: a framework attribute value (a
// terminal or signal selection, a polarity, a mode) to the value of a field
// of the QTM3 out-timer, AO or DO block, or of a remote request field. A
// refused value reports kErrNotAllowed under "outputenumtranslators" and the
// translator's line, and yields 0 (28 for the update-clock select). See
// enumTable.h for the rules.
#pragma once

#include <cstdint>

#include "support/tStatusRecord.h"

inline constexpr const char* kOutputEnumTranslatorsSource = "outputenumtranslators";

// Out-timer register 0x1C bits 14..15.
uint32_t translateOutputFIFOMode(uint32_t value, const tStatusRef& status);
// Out-timer register 0x1C bits 22..26; a refused value yields 28.
uint32_t translateUpdateClockSelect(uint32_t value, const tStatusRef& status);

// 6-bit selects of the AO block's register 0x48 and of the CDO block.
uint32_t translateAOTrigger2Select(uint32_t value, const tStatusRef& status);
uint32_t translateCDOTrigger2Select(uint32_t value, const tStatusRef& status);
uint32_t translateAOStartTriggerSelect(uint32_t value, const tStatusRef& status);
uint32_t translateCDOStartTriggerSelect(uint32_t value, const tStatusRef& status);
uint32_t translateAOTrigger1Select(uint32_t value, const tStatusRef& status);
uint32_t translateCDOTrigger1Select(uint32_t value, const tStatusRef& status);

uint32_t translateAOTriggerPolarity(uint32_t value, const tStatusRef& status);
uint32_t translateCDOTriggerPolarity(uint32_t value, const tStatusRef& status);
uint32_t translateAOTrigger1Polarity(uint32_t value, const tStatusRef& status);
uint32_t translateCDOTrigger1Polarity(uint32_t value, const tStatusRef& status);
// Out-timer register 0x20 bits 7..8.
uint32_t translateStartTriggerMode(uint32_t value, const tStatusRef& status);

// Applied where the value is used (the output timing commit and the remote
// timing controller).
uint32_t translateUpdateClockPolarity(uint32_t value, const tStatusRef& status);
// 0 stays 0; 1 and 2 both become 1.
uint32_t translateUpdateClockMode(uint32_t value, const tStatusRef& status);
// The mode flags of the output timing settings (fields 11 to 13).
uint32_t translateOutputModeFlag(uint32_t value, const tStatusRef& status);

// The AO channel settings that become bits of the channel's configuration
// byte: bit 6 (0 -> 0; 1 and 2 -> 1) and bit 7 (0 or 1).
uint32_t translateDACConfigurationBit6(uint32_t value, const tStatusRef& status);
uint32_t translateDACConfigurationBit7(uint32_t value, const tStatusRef& status);
