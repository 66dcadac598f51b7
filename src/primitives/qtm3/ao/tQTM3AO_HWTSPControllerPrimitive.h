// Hardware-timed single-point output of a bridge board's AO block: each
// update writes one value per channel of the committed list straight into
// the channels' DAC data registers (one 32-bit store each, the 16-bit value
// sign-extended; no soft copy, lock or read-back), then waits for the
// status word the endpoint pushes and checks it (the base's late and
// overrun masks, 0x4 and 0x8). Everything that is not AO-specific is the
// base's.
#pragma once

#include <cstdint>

#include "primitives/qtm3/output/tQTM3OutputHWTSPControllerPrimitive.h"
#include "regmaps/qtm3/tAO.h"

namespace nVQTESSP100 {

class tQTM3AO_HWTSPControllerPrimitive final : public tQTM3OutputHWTSPControllerPrimitive {
 public:
  VQ_OBJECT_CASTS(tQTM3AO_HWTSPControllerPrimitive, tQTM3OutputHWTSPControllerPrimitive)

  // The AO block's data registers; a list entry names one of them.
  static constexpr uint32_t kMaxChannels = 16;
  static constexpr uint32_t kLateMask = 0x4;
  static constexpr uint32_t kOverrunMask = 0x8;
  // The status-push slot of the AO block's single-point output.
  static constexpr uint32_t kStatusPushSlot = 1;

  // For creation by class name.
  tQTM3AO_HWTSPControllerPrimitive();
  // The bundle's: the block's timing controller, its out-timer map, the AO
  // map and the bus's status-push memory manager, none owned. A null AO
  // map gives kErrMissingObject.
  tQTM3AO_HWTSPControllerPrimitive(iOutputTimingController* timing, tOutTimer* outTimer, tAO* ao,
                                   tStatusPushMemoryManager* memory, tStatus2& status);
  ~tQTM3AO_HWTSPControllerPrimitive() override = default;

  // values: per update, one int16 per channel in list order, updates back
  // to back. Ends at an error, or before the next store once the abort flag
  // is set; an update counts only when all its values were written and its
  // wait was not ended by the abort. A write cut short by the abort ends
  // with the pending error, or kErrHWTSPWriteAborted.
  uint32_t write(uint32_t updateCount, uint32_t streamArgument, const void* values, void* streamContext,
                 tStatus2& status) override;
  // Caches the data register of each list entry, then the base's commit. A
  // failed list: kErrOutOfMemory; more than 16 entries: kErrNotAllowed; an
  // entry that names no data register (16 or more): kErrIndexOutOfRange. Each
  // refusal caches nothing.
  void commit(tStatus2& status) override;
  // The base's, then no channel is written any more.
  void cleanup(tStatus2& status) override;

  uint32_t channelCount() const { return _channelCount; }

 private:
  bool writeUpdateDirect(const int16_t* values);
  bool writeUpdateThroughBus(const int16_t* values, tStatus2& status);

  tAO* _ao = nullptr;
  uint32_t _channelCount = 0;
  // True when every cached register has its address in the mapped window.
  bool _direct = false;
  tAO::tRegArray0x00W* _registers[kMaxChannels] = {};
  volatile uint32_t* _addresses[kMaxChannels] = {};
};

}  // namespace nVQTESSP100
