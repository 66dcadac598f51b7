// The supervisor of hardware-timed single-point input: reserves the QTM3
// input single-point primitive, gives its bus controller a DMA channel and a
// host ring, forwards codes 1 to 4, checks for missed samples on request
// (400, 401 with a new check timeout), and lets the calling process see the
// status-push area and the host ring ('inpv' maps both, 'inpw' unmaps).
#pragma once

#include <cstdint>

#include "primitives/qtm3/input/tQTM3InputHWTSPControllerPrimitive.h"
#include "stream/streams.h"
#include "supervisors/statusPushUserMapping.h"
#include "supervisors/tInputHWTSPControllerSettings.h"
#include "supervisors/tOutputHWTSPControllerSupervisor.h"
#include "supervisors/tPrimitiveLeafPool.h"
#include "supervisors/tSupervisorFrame.h"
#include "support/tDMAMemory.h"

namespace nVQTESSL100 {

// What the framework asks before each read.
class iReadableCheck {
 public:
  virtual void checkReadable(tStatus2& status) = 0;

 protected:
  ~iReadableCheck() = default;
};

struct tInputHWTSPPoolKind;
using tInputHWTSPLeafPool = tPrimitiveLeafPool<nVQTESSP100::tQTM3InputHWTSPControllerPrimitive,
                                               tExclusiveReservationStrategy, tInputHWTSPPoolKind>;

class tInputHWTSPControllerSupervisor
    : public tSupervisorFrame<tInputHWTSPControllerSettings, tInputHWTSPLeafPool,
                              tSinglePointReserver<tInputHWTSPLeafPool>, iInputStreamPrimitiveSupervisor>,
      public iReadableCheck {
 public:
  static constexpr uint32_t kCheckOverrun = 400;
  static constexpr uint32_t kSetTimeoutAndCheck = 401;
  static constexpr uint32_t kMap = 0x696E7076;    // 'inpv'
  static constexpr uint32_t kUnmap = 0x696E7077;  // 'inpw'
  static constexpr const char* kSource = "tInputHWTSPControllerSupervisor";
  static constexpr uint32_t kMappingInTheWayLine = 309;

  tInputHWTSPControllerSupervisor() = default;
  tInputHWTSPControllerSupervisor(const tInputHWTSPControllerSupervisor&) = delete;
  tInputHWTSPControllerSupervisor& operator=(const tInputHWTSPControllerSupervisor&) = delete;

  // A failure leaves nothing reserved, attached, allocated or announced.
  void reserveResource(tStatus2& status) override;
  void releaseResource(tStatus2& status) override;
  void requestCancel(tStatus2& status) override;
  iInputStream* getInputStream(tStatus2& status) override;
  void checkReadable(tStatus2& status) override;

  const tQTM3PageList& hostBuffer() const { return _hostBuffer; }
  const tQTM3UserMemoryHandle& statusPushHandle() const { return _statusPush; }
  const tQTM3UserMemoryHandle& hostBufferHandle() const { return _hostHandle; }
  const tStreamSource& streamSource() const { return _reserver.source; }

  VQ_OBJECT_CASTS(tInputHWTSPControllerSupervisor, tFrame)

 protected:
  void prepareEnableFlags(tStatus2& status) override;
  void applySettings(nVQTESSP100::tQTM3InputHWTSPControllerPrimitive& primitive, tStatus2& status) override;
  bool controlOwnCode(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out,
                      tStatus2& status) override;

 private:
  tLintelInputHWTSPController* bus(tStatus2& status) const;
  void checkOverrun(tStatus2& status);
  void map(iControlParameterBlock* out, tStatus2& status);
  void unmap(tStatus2& status);
  // What reserveResource attached, undone in reverse.
  void detachRing(bool channel, bool allocated, bool attached, tStatus2& status);

  tQTM3PageList _hostBuffer;
  // After the buffer: they go first, and a mapping still made undoes itself.
  tQTM3UserMemoryHandle _hostHandle;
  tQTM3UserMemoryHandle _statusPush;
};

}  // namespace nVQTESSL100
