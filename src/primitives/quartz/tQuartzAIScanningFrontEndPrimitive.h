// The AI front end of the Quartz boards. Every channel has its own
// converter and its own range latch on the board, so there is no scan list
// to fill: programming latches each listed channel's range code (0x0D
// selects the channel, 0x0E takes the code), switches the board-wide input
// mode (0x15: 10 differential pairs, 5 internal sources; 0x16 bits 4..0 the
// source's code), selects a channel group where the product has them
// (0x15: 16 one group, 32 several; 0x16 bits 6..5 the group), and then
// waits, inside the commit, for the longest settling time its changes need.
// The last record's selectors decide the mode.
//
// The range code last latched for each channel is kept, so a recommit with
// the same ranges waits no range settling; the cache survives uncommit.
// A channel the product does not have, or that the five bits of 0x0D
// cannot name, is refused (kErrIndexOutOfRange) before anything is written.
//
// Not registered by name: the board's AI subsystem builds it. The Jasper
// front end derives from it (the Quartz map is null there).
#pragma once

#include <cstdint>

#include "primitives/quartz/simultaneousFrontEnd.h"
#include "regmaps/boardmaps/tQuartz.h"
#include "support/tVector.h"

namespace nVQTESSP100 {

class tQuartzAIScanningFrontEndPrimitive : public tSimultaneousAIScanningFrontEndPrimitive {
 public:
  VQ_OBJECT_CASTS(tQuartzAIScanningFrontEndPrimitive, tSimultaneousAIScanningFrontEndPrimitive)

  static constexpr const char* kSource = "tQuartzAIScanningFrontEndPrimitive";
  static constexpr uint32_t kLineWriteSingleEntry = 394;
  static constexpr uint32_t kLineWriteConfigFIFOEntry = 410;
  static constexpr uint32_t kLineEndProgramming = 418;
  static constexpr uint32_t kLineChannelBeyondBoard = 560;
  static constexpr uint32_t kLineGroupBeyondRegister = 562;
  static constexpr uint32_t kLineNoBoard = 564;
  // 0x15 commands.
  static constexpr uint8_t kInternalMode = 5;
  static constexpr uint8_t kDifferentialMode = 10;
  static constexpr uint8_t kOneGroup = 16;
  static constexpr uint8_t kSeveralGroups = 32;

  // The board map is not owned; null leaves a front end that is not ready
  // and programs nothing (kErrMissingObject). Unless keepHardwareState is set,
  // the board's mode code is cleared. A cache that cannot be made:
  // kErrOutOfMemory.
  tQuartzAIScanningFrontEndPrimitive(const tProductCapsRecord* product, tQuartz* board, uint32_t keepHardwareState,
                                     tStatus2& status);
  ~tQuartzAIScanningFrontEndPrimitive() override = default;

  void uncommit(tStatus2& status) override;
  bool isReady() override;

  void programScanList(tStatus2& status) override;
  void beginProgramming(tStatus2& status) override;
  void writeSingleEntry(const tAISingleEntry& entry, tStatus2& status) override;
  void writeConfigFIFOEntry(bool a, bool b, bool c, uint16_t d, uint32_t e, uint32_t f, uint16_t g,
                            tStatus2& status) override;
  void endProgramming(tStatus2& status) override;

  tQuartz* board() const { return _quartz; }

 protected:
  // For the Jasper front end, whose board is not a Quartz map.
  tQuartzAIScanningFrontEndPrimitive(const tProductCapsRecord* product, tQuartz* board, uint32_t keepHardwareState,
                                     tSimultaneousFamily family, tStatus2& status);

  bool hasBoard() const override { return _quartz != nullptr; }

 private:
  // 0x15 and 0x16 bits 6..5 for the groups the records use.
  void selectGroup(tStatus2& status);

 protected:
  tQuartz* _quartz;
};

// The channel table of a USB Quartz or Jasper board: one u16 per record,
// the channel in the low byte and its range code in the high byte, then,
// when the list asks for it, the first channel no record named with code
// 0. The mode flag it reports is 1 for an internal source (with its code)
// and 0 for a differential pair. A channel the product does not have is
// refused (kErrIndexOutOfRange) before the entry is made; the first error ends
// the table, the entries made so far stay.
class tQuartzAIFrontEndPrimDataTranslator {
 public:
  static constexpr const char* kSource = "tQuartzAIFrontEndPrimDataTranslator";
  static constexpr uint32_t kLineChannelBeyondBoard = 360;
  static constexpr uint32_t kLineNoProduct = 362;

  static void translate(const tAIChannelList& list, const tProductCapsRecord* product, tVector<uint16_t>& table,
                        uint32_t& modeFlag, uint8_t& modeCode, tStatus2& status);
};

}  // namespace nVQTESSP100
