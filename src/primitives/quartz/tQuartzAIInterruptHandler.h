// The AI interrupt of a Quartz or Jasper bridge board, on the board's
// interrupt proxy: the board logic holds its pending bit in 0x1A bit 0, not
// in the pushed status block. A pending interrupt is the board FIFO's
// trouble: it goes to the notifier's FIFO side and is acknowledged (4 to
// 0x1A). Runs in the proxy's deferred routine.
#pragma once

#include <cstdint>

#include "primitives/input/tInputHardwareEventNotifier.h"
#include "qtm3/bridge/tLintelInterruptProxy.h"
#include "regmaps/boardmaps/tQuartz.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tQuartzAIInterruptHandler final : public tModuleObject, public iLintelInterruptHandler {
 public:
  static constexpr uint8_t kAcknowledge = 4;

  // Neither is owned.
  tQuartzAIInterruptHandler(tInputHardwareEventNotifier* notifier, tQuartz* board)
      : _notifier(notifier), _board(board) {}
  ~tQuartzAIInterruptHandler() = default;
  tQuartzAIInterruptHandler(const tQuartzAIInterruptHandler&) = delete;
  tQuartzAIInterruptHandler& operator=(const tQuartzAIInterruptHandler&) = delete;

  // True when the board's interrupt was pending (and is now acknowledged).
  // A board map without hardware behind it is not read: declined.
  bool handle(tStatus2& status);

  // The pushed block is not the board's: only 0x1A counts.
  uint32_t dispatch(const volatile uint8_t*, tStatus2& status) override { return handle(status) ? 1 : 0; }

 private:
  bool attached() const;

  tInputHardwareEventNotifier* _notifier;
  tQuartz* _board;
};

}  // namespace nVQTESSP100
