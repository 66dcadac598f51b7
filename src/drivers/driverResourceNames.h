// The module's resource-type names that the bridge-board and the USB board
// drivers both park pools under, so that a supervisor finds a board's
// primitive by the same name whichever bus the board is on.
#pragma once

namespace nVQTESSL100 {

inline constexpr const char* kAnalogTriggerName = "AnalogTrigger";
inline constexpr const char* kTemperatureSensorName = "TemperatureSensor";
inline constexpr const char* kAIFrontEndName = "AIScanningFrontEnd";
inline constexpr const char* kAITimingName = "AITimingController";
inline constexpr const char* kAODACName = "AO_DAC";
inline constexpr const char* kAOTimingName = "AOTiming";
inline constexpr const char* kChangeDetectionName = "ChangeDetectionPrim";
// Port 0's own pool; the port resources go under the digital module's name.
inline constexpr const char* kPortZeroPoolName = "QTM3ImmedDigPrim";
inline constexpr const char* kLatchedName = "ImmedDigLatchedPrim";
inline constexpr const char* kCDITimingName = "CDITiming";
inline constexpr const char* kCDOTimingName = "CDOTiming";
inline constexpr const char* kEEPROMName = "tEEPROM";
inline constexpr const char* kCalibrationPWMName = "CalibrationPWM";

}  // namespace nVQTESSL100
