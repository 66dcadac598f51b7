/*
 * Takes the bridge's mapped registers through the ready handshake and reduces the result to one
 * flag. The stages share a timer and a status, so time spent in one is gone for the next, and an
 * error met in one cuts the later polls to a single read.
 */
#include "primitives/device/boardReadyWait.h"

#include "hob/time.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "support/status.h"
#include "support/tEfficientTimer.h"

using namespace nBoardReadyWait;

namespace {

// One stage's poll: true when the condition held.
template <class tCondition>
bool poll(const tEfficientTimer& timer, tStatus2& status, tCondition&& condition) {
  for (;;) {
    if (condition()) return true;
    if (failed(status) || timer.hasExpired()) return false;
    tThreadUtility::yield();
  }
}

}  // namespace

void waitForBoardReady(tLintelQTM3Bus& bus, uint32_t& postLoadFlag, tStatus2& status) {
  if (failed(status)) return;
  const tBridgeBlock* bridge = bus.bridgeBlock();
  if (bridge == nullptr || bridge->base == nullptr || bus.windowSize() < kRegistersEnd) return;
  volatile uint8_t* base = bridge->base;

  tEfficientTimer timer;
  timer.setTimeout(kLimitSeconds, kTimerSeconds, &status);
  timer.start(&status);
  if (failed(status)) return;

  bool ready = poll(timer, status, [&] { return (nBridgeRegisters::read32(base, kControl) & 0x3) == 2; });
  // The poll stands left of &&, so this stage runs even when the one before it failed.
  ready = poll(timer, status, [&] { return (nBridgeRegisters::read32(base, kStatus) & 0x20) != 0; }) && ready;
  nBridgeRegisters::write32(base, kCommand, kCommandValue);
  ready = poll(timer, status, [&] { return (nBridgeRegisters::read32(base, kCommandStatus) & 0xF0) == 0xF0; }) &&
          ready;
  postLoadFlag = !failed(status) && ready ? 0 : 1;
}
