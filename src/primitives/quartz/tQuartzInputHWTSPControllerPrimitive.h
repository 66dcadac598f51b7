// Hardware-timed single-point input on a Quartz or Jasper bridge board: the
// QTM3 primitive, with the board's single-point run bit (0x1F bit 0) set at
// start, after its four strobes are cleared, and cleared at stop. The board
// reports its own sample errors, so the primitive neither becomes the
// hardware-event observer of the timing controller's notifier nor drives
// the in-timer's 0x04 bit 10; and the third in-timer 0x34 field stays 0 at
// start.
#pragma once

#include <cstdint>

#include "primitives/qtm3/input/tQTM3InputHWTSPControllerPrimitive.h"
#include "regmaps/boardmaps/tQuartz.h"

namespace nVQTESSP100 {

class tQuartzInputHWTSPControllerPrimitive final : public tQTM3InputHWTSPControllerPrimitive {
 public:
  VQ_OBJECT_CASTS(tQuartzInputHWTSPControllerPrimitive, tQTM3InputHWTSPControllerPrimitive)
  using tModuleObject::operator new;
  using tModuleObject::operator delete;
  static constexpr const char* kSource = "tQuartzInputHWTSPControllerPrimitive";

  // The base's arguments, then the board map (not owned; null: start and
  // stop give kErrMissingObject).
  tQuartzInputHWTSPControllerPrimitive(tStatusPushMemoryManager* statusPush, uint32_t pushIndex,
                                       tStreamCircuitRegMap* circuit, tLintelDMAChannel* channel,
                                       uint32_t sglPageSize, uint32_t transferGranule,
                                       iInputTimerLineConfig* lineConfig,
                                       iInputTimingControllerPrimitive* timingController,
                                       iHWTSPErrorResolver* resolver, tDMAMemoryAllocator* dmaProvider, tQuartz* board,
                                       tStatus2& status)
      : tQTM3InputHWTSPControllerPrimitive(statusPush, pushIndex, circuit, channel, sglPageSize, transferGranule,
                                           lineConfig, timingController, resolver, dmaProvider, status),
        _board(board) {}
  ~tQuartzInputHWTSPControllerPrimitive() override = default;

  void commit(tStatus2& status) override;
  void start(tStatus2& status) override;
  void stop(tStatus2& status) override;
  void uncommit(tStatus2& status) override;

  tQuartz* board() const { return _board; }

 private:
  bool hasBoard(tStatus2& status);

  tQuartz* _board;
};

}  // namespace nVQTESSP100
