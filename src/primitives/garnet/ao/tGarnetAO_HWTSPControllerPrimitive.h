// Hardware-timed single-point output of a Garnet board: one update per
// write, its values stored one 16-bit word each into the Garnet direct-data
// port, paced by a toggle bit the board pushes into status-push slot 1 (the
// watched word, bit 0). A write whose toggle shows the last update taken
// kicks the QTM3 AO block (0 into channel 0's data register) and then
// stores the values; one that finds the board still busy stores the values,
// waits for the toggle and kicks after. The status-push slot is shared with
// the banks through the bundle's use-count wrapper; the controller holds it
// from commit to cleanup, once, and gives back only what it took.
//
// The base does the rest (settings, start, stop, observers, the late and
// overrun masks 0x4 and 0x8 against the bridge controller's pushed word).
#pragma once

#include <cstdint>

#include "primitives/garnet/ao/tGarnetStatusPushHelper.h"
#include "primitives/qtm3/output/tQTM3OutputHWTSPControllerPrimitive.h"
#include "qtm3/bridge/tRefCountingStatusPushMemManagerWrapper.h"
#include "regmaps/boardmaps/tGarnet.h"
#include "regmaps/qtm3/tAO.h"
#include "support/tEfficientTimer.h"

namespace nVQTESSP100 {

class tGarnetAO_HWTSPControllerPrimitive final : public tQTM3OutputHWTSPControllerPrimitive {
 public:
  VQ_OBJECT_CASTS(tGarnetAO_HWTSPControllerPrimitive, tQTM3OutputHWTSPControllerPrimitive)

  static constexpr uint32_t kMaxChannels = 64;
  static constexpr uint32_t kLateMask = 0x4;
  static constexpr uint32_t kOverrunMask = 0x8;
  static constexpr uint32_t kStatusPushSlot = 1;
  static constexpr uint16_t kToggleMask = 1;

  // For creation by class name: no device, no helper.
  tGarnetAO_HWTSPControllerPrimitive();
  // The bundle's: none of the arguments is owned. A null AO map, Garnet map
  // or wrapper gives kErrMissingObject, a manager with fewer than two slots
  // kErrIndexOutOfRange.
  tGarnetAO_HWTSPControllerPrimitive(iOutputTimingController* timing, tOutTimer* outTimer, tAO* ao,
                                     tStatusPushMemoryManager* memory, tGarnet* garnet,
                                     tRefCountingStatusPushMemManagerWrapper* wrapper, tStatus2& status);
  ~tGarnetAO_HWTSPControllerPrimitive() override = default;

  // One update (updateCount 1) of N uint16 values, N the committed list's
  // length; timeout in ms bounds the whole update. updateCount 0 writes
  // nothing; above 1: kErrHWTSPOneUpdatePerWrite. Returns 1 when every value
  // was stored, else 0 (aborted: the pending error or kErrHWTSPWriteAborted;
  // timed out: kErrHWTSPWaitTimedOut).
  uint32_t write(uint32_t updateCount, uint32_t timeout, const void* values, void* streamContext,
                 tStatus2& status) override;
  // A failed list: kErrOutOfMemory; more than 64 entries: kErrNotAllowed,
  // before slot 1 is touched. Then the base's commit, slot 1 taken and its
  // control bit 2 set, and the board's handshake awaited (kErrHWTSPWaitTimedOut
  // when it never comes; cleanup then runs).
  void commit(tStatus2& status) override;
  // Slot 1 given back if this controller holds it, the base's cleanup, no
  // channel any more. Safe to run twice.
  void cleanup(tStatus2& status) override;

  uint32_t channelCount() const { return _channelCount; }
  bool holdsSlot() const { return _holdsSlot; }
  const tGarnetStatusPushHelper* helper() const { return _helper.get(); }

 protected:
  // Slot 1 is the wrapper's, held from commit to cleanup.
  bool startsAndStopsSlot() const override { return false; }

 private:
  bool ready(tStatus2& status) const;
  // Stores values until all are stored, the timer ran out, the status
  // failed or the abort came; whether all were stored.
  bool storeValues(const uint16_t* values, tStatus2& status);
  void kick(tStatus2& status);
  void lateCheck(tStatus2& status) const;
  bool pointWords(tStatus2& status);

  tAO* _ao = nullptr;
  tAO::tRegArray0x00W* _kickRegister = nullptr;
  uint32_t _channelCount = 0;
  int32_t _writeMode = 0;
  tDirectDataRegMap::tReg4000* _port = nullptr;
  tGarnet* _garnet = nullptr;
  tStatusPushMemoryManager* _memory = nullptr;
  tRefCountingStatusPushMemManagerWrapper* _wrapper = nullptr;
  tModulePtr<tGarnetStatusPushHelper> _helper;
  tEfficientTimer _timer;
  bool _holdsSlot = false;
};

}  // namespace nVQTESSP100
