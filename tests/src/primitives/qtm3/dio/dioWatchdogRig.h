// The whole watchdog of one board as the digital I/O bundle puts it
// together: the two ports as the handler's targets, the watchdog hardware
// (port 0's groups and the PFI port's two), the primitive, the interrupt
// handler on the general dispatcher, and the model raising the general
// watchdog source into that dispatcher as the interrupt path would.
#pragma once

#include <gtest/gtest.h>

#include "dioTestSupport.h"
#include "primitives/qtm3/dio/tQTM3ImmedDigPrimitive.h"
#include "primitives/qtm3/dio/tQTM3PFIImmedDigPrimitive.h"
#include "primitives/qtm3/dio/tQTM3WatchdogHardware.h"
#include "primitives/qtm3/dio/tQTM3WatchdogPrimitive.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "qtm3/bridge/tQTM3WatchdogInterruptHandler.h"

namespace nDioTest {

using nVQTESSP100::tQTM3ImmedDigPrimitive;
using nVQTESSP100::tQTM3PFIImmedDigPrimitive;
using nVQTESSP100::tQTM3WatchdogHardware;
using nVQTESSP100::tQTM3WatchdogPrimitive;
using nVQTESSP100::tWatchdogExpiryEntry;

inline constexpr uint32_t kPfiLines = 16;

constexpr uint32_t port0Groups(uint32_t lines) { return (lines + 7) / 8; }

inline tWatchdogExpiryEntry expiryEntry(uint8_t participating, uint8_t tristated, uint8_t driven, uint8_t high) {
  tWatchdogExpiryEntry entry{};
  entry.participating = participating;
  entry.tristated = tristated;
  entry.driven = driven;
  entry.driveHigh = high;
  return entry;
}

struct tWatchdogRig : tDigitalBoard {
  explicit tWatchdogRig(uint32_t port0Lines = 32, const tDigitalBlocksModel::tOptions& options = {})
      : tDigitalBoard(options), lines0(port0Lines) {
    tStatus2 status;
    dispatcher.reset(new tQTM3GeneralInterruptDispatcher(services.get(), status));
    port0.reset(new tQTM3ImmedDigPrimitive(inputs.get(), outputs.get(), kDevice, status));
    pfi.reset(new tQTM3PFIImmedDigPrimitive(triggers.get(), kDevice, status));
    const uint32_t groups = port0Groups(port0Lines);
    hardware.reset(new tQTM3WatchdogHardware(services.get(), outputs.get(), triggers.get(), groups, groups + 2));
    primitive.reset(new tQTM3WatchdogPrimitive(hardware.get(), status));
    fill(targets, {port0.get(), pfi.get()});
    fill(lineCounts, {port0Lines, kPfiLines});
    handler.reset(new tQTM3WatchdogInterruptHandler(dispatcher.get(), primitive.get(), targets, lineCounts,
                                                    hardware.get(), status));
    primitive->setInterruptHandler(handler.get());
    EXPECT_EQ(status.getCode(), 0);
    model.onWatchdogInterrupt([this](uint32_t word) {
      tStatus2 dispatched;
      dispatcher->dispatch(word, dispatched);
      dispatchCode = dispatched.getCode();
      ++raised;
    });
    take();
  }

  uint32_t groupCount() const { return port0Groups(lines0) + 2; }

  uint32_t lines0;
  int32_t dispatchCode = 0;
  uint32_t raised = 0;
  tModulePtr<tQTM3GeneralInterruptDispatcher> dispatcher;
  tModulePtr<tQTM3ImmedDigPrimitive> port0;
  tModulePtr<tQTM3PFIImmedDigPrimitive> pfi;
  tModulePtr<tQTM3WatchdogHardware> hardware;
  tModulePtr<tQTM3WatchdogPrimitive> primitive;
  tWatchdogTargetList targets;
  tWatchdogLineCounts lineCounts;
  tModulePtr<tQTM3WatchdogInterruptHandler> handler;
};

}  // namespace nDioTest
