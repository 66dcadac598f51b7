// The supervisor of hardware-timed single-point output (the QTM3 AO, Garnet
// AO or DO primitive): the frame's reservation and codes 1 to 4, the
// primitive's is-done notice wired to the task's stream-writable action,
// the status checks on request (400, 401 with a new write timeout), and the
// status-push area seen from the calling process (259 maps, 260 unmaps).
#pragma once

#include <cstdint>

#include "framework/runtime.h"
#include "primitives/qtm3/output/tQTM3OutputHWTSPControllerPrimitive.h"
#include "stream/streams.h"
#include "supervisors/statusPushUserMapping.h"
#include "supervisors/tOutputHWTSPControllerSettings.h"
#include "supervisors/tPrimitiveLeafPool.h"
#include "supervisors/tSupervisorFrame.h"

namespace nVQTESSL100 {

// What the framework asks before each write: whether the primitive's
// status still lets the task go on.
class iWritableCheck {
 public:
  virtual void checkWritable(tStatus2& status) = 0;

 protected:
  ~iWritableCheck() = default;
};

// The task's stream-writable source, announced and withdrawn by the
// single-point supervisors: what was announced is withdrawn, and nothing
// else, whatever the settings say by then.
class tStreamSource {
 public:
  static constexpr uint32_t kKind = 1;
  // The facade's stream-writable action (none, or of another class:
  // kErrWrongClass).
  void bind(iRuntimeFacade* facade, const char* source, tStatus2& status);
  void announce(tStatus2& status);
  // Scratch merged into the caller's status.
  void withdraw(tStatus2& status);
  iSoftwareActionStreamWritable* actions() const { return _actions; }
  bool announced() const { return _announced; }

 private:
  iSoftwareActionStreamWritable* _actions = nullptr;
  bool _announced = false;
};

struct tOutputHWTSPPoolKind;
using tOutputHWTSPLeafPool = tPrimitiveLeafPool<nVQTESSP100::tQTM3OutputHWTSPControllerPrimitive,
                                                tExclusiveReservationStrategy, tOutputHWTSPPoolKind>;

// The pool reserver with the task's stream source found at initialize.
template <class tLeafPool>
class tSinglePointReserver : public tPoolReserver<tLeafPool> {
 public:
  template <class tSettings>
  void bind(iRuntimeFacade* facade, const tSettings& settings, tStatus2& status) {
    tPoolReserver<tLeafPool>::bind(facade, settings, status);
    source.bind(facade, "tSinglePointReserver", status);
  }
  tStreamSource source;
};

class tOutputHWTSPControllerSupervisor
    : public tSupervisorFrame<tOutputHWTSPControllerSettings, tOutputHWTSPLeafPool,
                              tSinglePointReserver<tOutputHWTSPLeafPool>, iOutputStreamPrimitiveSupervisor>,
      public iWritableCheck {
 public:
  static constexpr uint32_t kMapStatusPush = 259;
  static constexpr uint32_t kUnmapStatusPush = 260;
  static constexpr uint32_t kCheckStatus = 400;
  static constexpr uint32_t kSetTimeoutAndCheck = 401;
  static constexpr uint32_t kNoTimeout = 0xFFFFFFFF;
  static constexpr const char* kSource = "tOutputHWTSPControllerSupervisor";
  static constexpr uint32_t kMappingInTheWayLine = 276;

  tOutputHWTSPControllerSupervisor() = default;
  tOutputHWTSPControllerSupervisor(const tOutputHWTSPControllerSupervisor&) = delete;
  tOutputHWTSPControllerSupervisor& operator=(const tOutputHWTSPControllerSupervisor&) = delete;

  // A failure leaves nothing reserved and nothing announced.
  void reserveResource(tStatus2& status) override;
  void releaseResource(tStatus2& status) override;
  // A write in progress ends (kErrHWTSPWriteAborted or the pending error).
  void requestCancel(tStatus2& status) override;
  iOutputStream* getOutputStream(tStatus2& status) override;
  void checkWritable(tStatus2& status) override;

  const tQTM3UserMemoryHandle& statusPushHandle() const { return _statusPush; }
  const tStreamSource& streamSource() const { return _reserver.source; }

  VQ_OBJECT_CASTS(tOutputHWTSPControllerSupervisor, tFrame)

 protected:
  void prepareEnableFlags(tStatus2& status) override;
  void applySettings(nVQTESSP100::tQTM3OutputHWTSPControllerPrimitive& primitive, tStatus2& status) override;
  bool controlOwnCode(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out,
                      tStatus2& status) override;

 private:
  void checkStatus(tStatus2& status);

  // Last member: it goes first, and a mapping still made undoes itself.
  tQTM3UserMemoryHandle _statusPush;
};

}  // namespace nVQTESSL100
