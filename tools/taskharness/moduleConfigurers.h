// Configurers for `set` steps on the module's own settings classes, so a
// script can build the records a driver stack would hand over. Keys that a
// class does not know, and values that are not numbers where one is due,
// are refused with kErrInvalidArgument.
//
//   tAORefactorDACSettings     channels=N, then per channel K (0-based):
//                              K.board=GUID K.type=NAME K.index=N K.s0=..K.s5=
//   tAOImmedTransferSettings   stride bankUpdate suppress mask dac bank
//                              noAction factory=CLASS
//   tInputTimingControllerSettings
//                              board type index startOnArm endMode
//                              scheduleTarget variant scheduler lockRate
//                              refuseCommit countArgument sampleCount
//   tInputImmediateTransferSettings
//                              waitMode samplesPerScan bytesPerSample finite
//                              limit timed minPeriodEnable minPeriod timing
//                              noAction factory=CLASS board type index
//   tCalPWMSettings, tTemperatureSensorSettings
//                              board type index
//   tEEPROMSettings            board type index value
//   tAnalogTriggerSettings     board type index w0..w5 (the trigger words)
//                              v0..v3
//   tDMMSettings               board type index c0 c1 (configuration) v0..v2
//   tQTM3CDIOImmedDigSettings  board type index lines kind initialMask
//                              initialValues initialLines setupDisabled
//                              width lane lineMask
//   tQTM3ChangeDetectionSettings
//                              board type index interrupts waitMode poll
//                              rising falling pfiRising pfiFalling
//                              sampleBytes finite limit scheduler readable
//   tAIScanningFrontEndSettings
//                              board type index controlEnabled second third
//                              delay channels=N (at most 256), then per
//                              channel K (0-based): K.first K.second K.low
//                              K.high K.exponent K.unit K.flagA K.flagB
#pragma once

#include "taskHarness.h"

namespace nTaskHarness {

void addModuleConfigurers(tTaskHarness& harness);

}  // namespace nTaskHarness
