// The analog trigger of a USB board: the trigger words and states of the
// local triggers, each operation sent to the device's tAnalogTrigger
// (class 1302, object 0):
//
//   method  sent by                          payload
//   8       program                          u32 settling time, u16 value A,
//                                            u16 value B, u8 source, u8 mode
//   9       disable: construction on a real  none
//           board, disarm, cancel, a failed
//           program, the destructor
//   10      arm                              u8 re-arm flag (modes 3 and 4)
//
// The source code depends on the family:
//   Quartz  source 1: the channel; source 2: the channel with bit 4 set.
//           Bit 4 is source 2's, so a source-1 channel of 16 or more (and a
//           source-2 channel above 15) would name another selection: refused.
//   Jasper  source 1: select << 3 | channel in group (the local Jasper
//           trigger's groups); source 2: 0x10.
//   others  translator B of the source.
// Channels beyond the board's AI channels are refused too
// (kErrIndexOutOfRange), as the local triggers refuse them.
//
// Each call holds a transfer id of the trigger's own reserver; a call that
// cannot have one sends nothing and reports the pool's code.
#pragma once

#include <cstdint>

#include "braidtransport/transport.h"
#include "primitives/device/tBaseAnalogTriggerPrimitive.h"
#include "primitives/device/tTesselDevice.h"

namespace nVQTESSP100 {

class tBraidQTM3AnalogTriggerPrimitive final : public tBaseAnalogTriggerPrimitive {
 public:
  VQ_OBJECT_CASTS(tBraidQTM3AnalogTriggerPrimitive, tBaseAnalogTriggerPrimitive)

  static constexpr const char* kSource = "tBraidQTM3AnalogTriggerPrimitive";
  static constexpr uint16_t kObjectId = 0;
  static constexpr uint8_t kMethodProgram = 8;
  static constexpr uint8_t kMethodDisable = 9;
  static constexpr uint8_t kMethodArm = 10;
  // Source 2's bit in a Quartz source code; channels stay below it.
  static constexpr uint32_t kQuartzChannelReach = 16;
  static constexpr uint32_t kJasperChannelReach = 32;

  // The transport and the context are the device's, not owned. On a clean
  // status: the reserver, then (real board) the disable request on the
  // caller's status, then state 1 even when the request failed.
  tBraidQTM3AnalogTriggerPrimitive(nVQBXL100::iMessageDispatcher* transport, nVQBXL100::iBTIDPool* pool,
                                   const tTesselDeviceContext* context, tStatus2& status);
  // A programmed trigger is disabled (its outcome dropped).
  ~tBraidQTM3AnalogTriggerPrimitive() override;

  // Source and mode codes, method 8, state 2. A source or mode the family
  // does not take is refused before anything is sent; any error disables
  // the trigger (status of its own) and leaves state 1.
  void program(tStatus2& status) override;
  void disarm(tStatus2& status) override;
  void arm(tStatus2& status) override;
  // Programmed only: the disable request, state 1.
  void cancel(tStatus2& status) override;

  // The source code program would send (tests, listings).
  uint8_t sourceCode(tStatus2& status) const;
  nVQBXL100::iBTIDReserver* reserver() const { return _reserver; }

 private:
  void disable(tStatus2& status);

  nVQBXL100::iMessageDispatcher* _transport;
  nVQBXL100::iBTIDReserver* _reserver = nullptr;
  const tTesselDeviceContext* _context;
};

}  // namespace nVQTESSP100
