// The AI FIFO of a Beryl board. The samples do not pass through the QTM3
// AI FIFO: the board logic delivers them through a data window of its own,
// reports "empty" in bit 18 of its stream circuit's 0x800, and raises its
// AI interrupt through the pushed status block (the subsystem's handler).
// Interrupt enabling is two pulses each way on the single-chip I/O block;
// nothing is cleared, programmed or observed here.
#pragma once

#include <cstdint>

#include "primitives/input/iInputTimingInterfaces.h"
#include "qtm3/engine/registerBus.h"
#include "regmaps/boardmaps/tBerylSyeoRegMap.h"
#include "regmaps/qtm3/tStreamCircuitRegMap.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tBerylAI_FIFOPrimitive final : public tModuleObject, public iInputFIFOPrimitive {
 public:
  VQ_OBJECT_CASTS(tBerylAI_FIFOPrimitive, iInputFIFOPrimitive)
  using tModuleObject::operator new;
  using tModuleObject::operator delete;
  static constexpr const char* kSource = "tBerylAI_FIFOPrimitive";
  static constexpr uint32_t kLineStatusBit14 = 67;
  static constexpr uint32_t kLineStatusBit13 = 76;
  static constexpr uint32_t kLineStatusBit1 = 85;
  static constexpr uint32_t kLineUnsupported9 = 155;

  // None is owned. A missing one gives kErrMissingObject where it is needed.
  tBerylAI_FIFOPrimitive(tBerylSyeoRegMap* board, iRegisterBus* dataWindow, tStreamCircuitRegMap* circuit)
      : _board(board), _dataWindow(dataWindow), _circuit(circuit) {}
  ~tBerylAI_FIFOPrimitive() override = default;
  tBerylAI_FIFOPrimitive(const tBerylAI_FIFOPrimitive&) = delete;
  tBerylAI_FIFOPrimitive& operator=(const tBerylAI_FIFOPrimitive&) = delete;

  // 1 as well when the status holds an error: nothing to read then.
  uint32_t isEmpty(tStatus2& status) override;
  uint32_t readStatusBit14(tStatus2& status) override { return unsupported(kLineStatusBit14, status); }
  uint32_t readStatusBit13(tStatus2& status) override { return unsupported(kLineStatusBit13, status); }
  uint32_t readStatusBit1(tStatus2& status) override { return unsupported(kLineStatusBit1, status); }
  uint32_t clear(tStatus2&) override { return 0; }
  uint16_t readSample16(tStatus2& status) override;
  uint32_t readSample32(tStatus2& status) override;
  void unsupported9(tStatus2& status) override { (void)unsupported(kLineUnsupported9, status); }
  void setSettingsSource(const tInputFIFOSettingsData*) override {}
  void program(tStatus2&) override {}
  void enableInterrupt(tStatus2& status) override;
  void disableInterrupt(tStatus2& status) override;
  void unregisterCallbacks(tStatus2&) override {}
  void setObserver(iInputTimingEventSink*) override {}
  void clearObserver() override {}
  void setEventNotifier(nVQQTM3R100::iPLLObserver*) override {}
  void clearEventNotifier() override {}
  void unsupported19(tStatus2&) override {}

 private:
  static uint32_t unsupported(uint32_t line, tStatus2& status);
  bool hasBoard(tStatus2& status) const;

  tBerylSyeoRegMap* _board;
  iRegisterBus* _dataWindow;
  tStreamCircuitRegMap* _circuit;
};

}  // namespace nVQTESSP100
