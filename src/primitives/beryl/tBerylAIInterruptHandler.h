// The AI interrupt of a Beryl board: bit 3 of the status byte the bridge
// pushes at offset 24 of its status block. A set bit is the board FIFO's
// trouble: it goes to the notifier's FIFO side, and the board is
// acknowledged with a pulse of 0x14 bit 8. Runs in the interrupt proxy's
// deferred routine.
#pragma once

#include <cstdint>

#include "primitives/input/tInputHardwareEventNotifier.h"
#include "qtm3/bridge/tLintelInterruptProxy.h"
#include "regmaps/boardmaps/tBerylSyeoRegMap.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tBerylAIInterruptHandler final : public tModuleObject, public iLintelInterruptHandler {
 public:
  static constexpr uint32_t kStatusByteOffset = 24;
  static constexpr uint8_t kAIPending = 1u << 3;

  // Neither is owned.
  tBerylAIInterruptHandler(tInputHardwareEventNotifier* notifier, tBerylSyeoRegMap* board)
      : _notifier(notifier), _board(board) {}
  ~tBerylAIInterruptHandler() = default;
  tBerylAIInterruptHandler(const tBerylAIInterruptHandler&) = delete;
  tBerylAIInterruptHandler& operator=(const tBerylAIInterruptHandler&) = delete;

  // True when the byte says the AI interrupt is the board's.
  bool handle(uint8_t statusByte, tStatus2& status);

  uint32_t dispatch(const volatile uint8_t* block, tStatus2& status) override {
    return block != nullptr && handle(block[0], status) ? 1 : 0;
  }

 private:
  tInputHardwareEventNotifier* _notifier;
  tBerylSyeoRegMap* _board;
};

}  // namespace nVQTESSP100
