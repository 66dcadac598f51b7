// The AI front end of the Beryl boards: the Quartz scheme (per-channel
// range latches with a cache, the mode of the last record, the settling
// wait inside the commit) on the 32-bit registers of the single-chip I/O
// block: 0x00 channel, 0x04 range code (both written on every channel,
// changed or not), 0x08 begin strobe, 0x20 the mode switch (its write view
// takes 10 for differential pairs, 5 for internal sources; its read view
// shows the present mode in bits 0 and 2) and 0x24 the internal source's
// 4-bit code. No channel groups, no unused-channel entry.
//
// A channel the product does not have, or that 0x00's five bits cannot
// name, is refused (kErrIndexOutOfRange) before anything is written.
//
// Not registered by name: the Beryl AI subsystem builds it.
#pragma once

#include <cstdint>

#include "primitives/quartz/simultaneousFrontEnd.h"
#include "regmaps/boardmaps/tBerylSyeoRegMap.h"

namespace nVQTESSP100 {

class tBerylAIScanningFrontEndPrimitive final : public tSimultaneousAIScanningFrontEndPrimitive {
 public:
  VQ_OBJECT_CASTS(tBerylAIScanningFrontEndPrimitive, tSimultaneousAIScanningFrontEndPrimitive)

  static constexpr const char* kSource = "tBerylAIScanningFrontEndPrimitive";
  static constexpr uint32_t kLineWriteSingleEntry = 368;
  static constexpr uint32_t kLineWriteConfigFIFOEntry = 384;
  static constexpr uint32_t kLineEndProgramming = 392;
  static constexpr uint32_t kLineChannelBeyondBoard = 540;
  static constexpr uint32_t kLineNoBoard = 542;

  // The block is not owned; null leaves a front end that is not ready and
  // programs nothing (kErrMissingObject). Unless keepHardwareState is set, the
  // mode code is cleared. A cache that cannot be made: kErrOutOfMemory.
  tBerylAIScanningFrontEndPrimitive(const tProductCapsRecord* product, tBerylSyeoRegMap* board,
                                    uint32_t keepHardwareState, tStatus2& status);

  void uncommit(tStatus2& status) override;
  bool isReady() override;

  void programScanList(tStatus2& status) override;
  void beginProgramming(tStatus2& status) override;
  void writeSingleEntry(const tAISingleEntry& entry, tStatus2& status) override;
  void writeConfigFIFOEntry(bool a, bool b, bool c, uint16_t d, uint32_t e, uint32_t f, uint16_t g,
                            tStatus2& status) override;
  void endProgramming(tStatus2& status) override;

 private:
  bool hasBoard() const override { return _board != nullptr; }

  tBerylSyeoRegMap* _board;
};

}  // namespace nVQTESSP100
