// The AI front end of the Jasper boards: the Quartz scheme on the Jasper
// board map. The range latch reports itself busy in 0x0E bit 2 after the
// begin strobe and after every channel, and the front end waits for it
// (at most a second: kErrAIRangeLatchTimeout); the input-mode codes are
// Jasper's own (0x16 bits 3..0, 6 when idle); the channel group is a one-hot
// nibble in 0x15 bits 7..4, written on every programming of an internal source
// (its settling time with it), cleared for differential pairs only when it was
// set.
//
// A group is physicalChannel / 8; the nibble has room for groups 0..3, and
// a channel beyond the board's is refused before anything is written.
#pragma once

#include "primitives/quartz/tQuartzAIScanningFrontEndPrimitive.h"
#include "regmaps/boardmaps/tJasper.h"

namespace nVQTESSP100 {

class tJasperAIScanningFrontEndPrimitive final : public tQuartzAIScanningFrontEndPrimitive {
 public:
  VQ_OBJECT_CASTS(tJasperAIScanningFrontEndPrimitive, tQuartzAIScanningFrontEndPrimitive)

  static constexpr const char* kSource = "tJasperAIScanningFrontEndPrimitive";
  static constexpr uint32_t kLineWriteSingleEntry = 419;
  static constexpr uint32_t kLineWriteConfigFIFOEntry = 435;
  static constexpr uint32_t kLineEndProgramming = 443;
  static constexpr uint32_t kLineGroupBeyondRegister = 590;
  static constexpr uint8_t kIdleModeCode = 6;
  static constexpr uint32_t kLatchLimitSeconds = 1;

  // As the Quartz front end. Unless keepHardwareState is set, the mode code
  // goes to idle and programming is begun (with its latch wait).
  tJasperAIScanningFrontEndPrimitive(const tProductCapsRecord* product, tJasper* board, uint32_t keepHardwareState,
                                     tStatus2& status);

  void uncommit(tStatus2& status) override;
  void programScanList(tStatus2& status) override;
  void beginProgramming(tStatus2& status) override;
  void writeSingleEntry(const tAISingleEntry& entry, tStatus2& status) override;
  void writeConfigFIFOEntry(bool a, bool b, bool c, uint16_t d, uint32_t e, uint32_t f, uint16_t g,
                            tStatus2& status) override;
  void endProgramming(tStatus2& status) override;

  tJasper* jasper() const { return _jasper; }

 private:
  bool hasBoard() const override { return _jasper != nullptr; }
  // Until 0x0E bit 2 reads 0.
  void waitForLatch(tStatus2& status);

  tJasper* _jasper;
};

}  // namespace nVQTESSP100
