// The value records of the input path's settings: what the input
// supervisors hand to the timing controllers, the FIFOs, the immediate
// transfers and the single-point primitives, and what the settings classes
// carry in their external forms. Plain records: copy-assignment copies every
// field (a record assigned to itself stays as it is).
//
// External form: field by field in declaration order through the object
// broker's writer and reader; "signed" fields go through the signed 32-bit
// operation, the others through the unsigned or 64-bit one. A 128-bit time
// is four unsigned words, most significant first. Each form returns at once
// when the status already holds an error and otherwise stops at no field
// (the writer's or reader's operations do nothing after an error).
#pragma once

#include <cstdint>

#include "primitives/settingsFieldWalk.h"
#include "support/serialization.h"
#include "support/tStatusRecord.h"

// The input FIFO's part of the timing record. The local FIFO reads the first
// two fields; the others travel to remote devices, counted in this order.
struct tInputFIFOSettingsData {
  int32_t fifoMode = 0;     // 0 to 3
  uint32_t sampleSize = 4;  // bytes per FIFO sample: 2 or 4
  uint32_t field3 = 0;
  uint32_t field4 = 0;
  uint32_t field5 = 0;
  uint32_t field6 = 0;
  uint32_t field7 = 0;
  uint64_t field8 = 0;
  uint32_t field9 = 0;

  bool operator==(const tInputFIFOSettingsData&) const = default;

  void writeExternal(iValueWriter& writer, int32_t& status) const;
  void readExternal(iValueReader& reader, int32_t& status);
  void writeExternal(const iValueVisitor& visitor, void* sink, const tStatusRef& status) const;
  void readExternal(const iValueVisitor& visitor, void* source, const tStatusRef& status);
};

// The input timing record (the timing controllers' setSettings).
struct tInputTimingSettingsData {
  int32_t divideEnable = 0;
  int32_t auxiliaryEnable = 0;
  uint32_t divideCount = 0;
  uint32_t clockBFirstCount = 0;
  uint32_t clockBReloadCount = 0;
  uint32_t separateClockB = 1;
  int32_t timerBit24Enable = 0;
  uint32_t sampleCount = 0;
  int32_t countMode = 0;
  uint32_t secondCount = 0;
  uint32_t repeatEnable = 0;
  uint32_t clockAFirstCount = 0;
  uint32_t clockAReloadCount = 0;
  uint32_t startOnArm = 1;
  int32_t endMode = 0;
  uint32_t countObserverArgument = 0;
  uint32_t followPLL = 0;
  uint32_t mirrorClockRoute = 0;
  tInputFIFOSettingsData fifo;
  uint32_t scheduleTarget = 0;
  uint32_t schedulerActionId = 0xFFFFFFFFu;  // none
  uint32_t scheduleTargetVariant = 0;
  uint32_t lastWord = 0;

  bool operator==(const tInputTimingSettingsData&) const = default;

  void writeExternal(iValueWriter& writer, int32_t& status) const;
  void readExternal(iValueReader& reader, int32_t& status);
  void writeExternal(const iValueVisitor& visitor, void* sink, const tStatusRef& status) const;
  void readExternal(const iValueVisitor& visitor, void* source, const tStatusRef& status);
};

// The immediate transfer record (the transfers' setSettings).
struct tInputImmediateTransferSettingsData {
  int32_t waitMode = 1;  // 0 timing event, 1 polling, 2 polling and yielding
  uint32_t samplesPerScan = 0;
  uint32_t bytesPerSample = 0;
  uint32_t finite = 0;
  uint64_t sampleLimit = 0;
  uint32_t timed = 0;
  tTime128 interval;
  uint32_t extraFlag = 1;
  uint32_t minPeriodEnable = 0;
  uint32_t minPeriod = 0;  // platform time unit 2

  bool operator==(const tInputImmediateTransferSettingsData&) const = default;

  void writeExternal(iValueWriter& writer, int32_t& status) const;
  void readExternal(iValueReader& reader, int32_t& status);
  void writeExternal(const iValueVisitor& visitor, void* sink, const tStatusRef& status) const;
  void readExternal(const iValueVisitor& visitor, void* source, const tStatusRef& status);
};

// The single-point record (the single-point primitive's configure).
struct tInputHWTSPSettingsData {
  uint32_t slotBytes = 4;
  uint32_t sampleBytes = 2;
  uint32_t samplesPerRecord = 1;
  uint32_t lateLimit = 100;
  uint32_t lateCheckEnable = 0;
  uint32_t lateAsWarning = 0;
  int32_t compareMode = 1;
  int32_t copyMode = 1;
  tTime128 interval;
  uint32_t waitForNew = 0;

  bool operator==(const tInputHWTSPSettingsData&) const = default;

  void writeExternal(iValueWriter& writer, int32_t& status) const;
  void readExternal(iValueReader& reader, int32_t& status);
  void writeExternal(const iValueVisitor& visitor, void* sink, const tStatusRef& status) const;
  void readExternal(const iValueVisitor& visitor, void* source, const tStatusRef& status);
};
