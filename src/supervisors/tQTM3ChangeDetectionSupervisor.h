// The change-detection tasks. The plain supervisor reserves the board's
// change-detection primitive, hands it the settings' record and, when the
// settings name one, the scheduler action of a peer, and runs the generic
// codes. The programmed-I/O supervisor serves reads of the primitive as an
// input stream: it samples the port of a digital-readable peer, is a source
// of the task's "done" action from its reservation to its release, answers
// code 256 (was a change missed?) and cancels a pending wait.
//
// Control codes of both: the generic 1, 2, 3, 4 (4100 and 4101 are never
// enabled), and 256: the plain supervisor does nothing for it; the
// programmed-I/O one writes the primitive's loss mark (1 once after a
// missed change or an overflow, then 0) into an out block if one is given.
// Any other code gives kErrUnsupported. Code 3 of the programmed-I/O
// supervisor writes the done action before the primitive stops.
#pragma once

#include <cstdint>

#include "digital/immedDig.h"
#include "primitives/qtm3/dio/tQTM3ChangeDetectionPrimitive.h"
#include "stream/streams.h"
#include "supervisors/tPrimitiveLeafPool.h"
#include "supervisors/tQTM3ChangeDetectionSettings.h"
#include "supervisors/tSupervisorFrame.h"

namespace nVQTESSL100 {

struct tChangeDetectionPoolKind;
using tChangeDetectionLeafPool = tPrimitiveLeafPool<nVQTESSP100::tQTM3ChangeDetectionPrimitive,
                                                    tExclusiveReservationStrategy, tChangeDetectionPoolKind>;

class tQTM3ChangeDetectionSupervisor
    : public tSupervisorFrame<tQTM3ChangeDetectionSettings, tChangeDetectionLeafPool> {
 public:
  static constexpr uint32_t kLossCode = 256;

  tQTM3ChangeDetectionSupervisor() = default;

  // The scheduler-action peer the settings name (absent or of another
  // class: kErrWrongClass) gives the observer.
  void link(iPrimitiveSupervisorMap& supervisors, tStatus2& status) override;
  // The primitive's observer is cleared before it goes back.
  void releaseResource(tStatus2& status) override;
  void unlink(tStatus2& status) override;

  nVQTEBQ100::iSchedulerAction* getObserver() const { return _observer; }

  VQ_OBJECT_CASTS(tQTM3ChangeDetectionSupervisor,
                  tSupervisorFrame<tQTM3ChangeDetectionSettings, tChangeDetectionLeafPool>)

 protected:
  void prepareEnableFlags(tStatus2& status) override;
  // The record, then the observer.
  void applySettings(nVQTESSP100::tQTM3ChangeDetectionPrimitive& primitive, tStatus2& status) override;
  bool controlOwnCode(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out,
                      tStatus2& status) override;

 private:
  nVQTEBQ100::iSchedulerAction* _observer = nullptr;
};

class tQTM3ProgIOChangeDetectionSupervisor
    : public tSupervisorFrame<tQTM3ChangeDetectionSettings, tChangeDetectionLeafPool,
                              tPoolReserver<tChangeDetectionLeafPool>, iInputStreamPrimitiveSupervisor> {
  using tBase = tSupervisorFrame<tQTM3ChangeDetectionSettings, tChangeDetectionLeafPool,
                                 tPoolReserver<tChangeDetectionLeafPool>, iInputStreamPrimitiveSupervisor>;

 public:
  static constexpr uint32_t kLossCode = 256;
  // The kind of source it registers with the software-action stream.
  static constexpr uint32_t kSourceKind = 1;

  tQTM3ProgIOChangeDetectionSupervisor() = default;
  ~tQTM3ProgIOChangeDetectionSupervisor() override;

  // Also takes the task's software-action stream from the facade (none, or
  // of another class: kErrWrongClass).
  void initialize(const iPrimitiveSettings& settings, iRuntimeFacade* facade, tStatus2& status) override;
  // The record reaches the primitive at the next reservation only.
  void deploy(const iPrimitiveSettings& settings, tStatus2& status) override;
  // No digital-readable peer id: kErrNotAllowed; a peer absent or of
  // another class: kErrWrongClass.
  void link(iPrimitiveSupervisorMap& supervisors, tStatus2& status) override;
  // The primitive, then the source registration and the record; a failure
  // gives back both.
  void reserveResource(tStatus2& status) override;
  // The peer's port as the sample reader, the scheduler action as the
  // observer (no peer: kErrNotAllowed).
  void linkResource(tStatus2& status) override;
  void unlinkResource(tStatus2& status) override;
  void releaseResource(tStatus2& status) override;
  void unlink(tStatus2& status) override;
  void control(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status) override;
  // Ends a pending wait of the primitive; may come from another thread.
  void requestCancel(tStatus2& status) override;
  iInputStream* getInputStream(tStatus2& status) override;

  bool isSourceRegistered() const { return _sourceRegistered != 0; }
  const tGeneralIdentifier& getPrimitiveIdentifier() const { return _primitiveIdentifier; }

  VQ_OBJECT_CASTS(tQTM3ProgIOChangeDetectionSupervisor, tBase)

 protected:
  void prepareEnableFlags(tStatus2& status) override;
  bool controlOwnCode(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out,
                      tStatus2& status) override;

 private:
  // The peer's readable port as the primitive's sample reader.
  class tPeerReader final : public nVQTESSP100::iChangeSampleReader {
   public:
    uint32_t read(uint32_t position, void* destination, uint32_t bytes, uint32_t timeoutMilliseconds,
                  tStatus2& status) override;
    nVQHUV100::iDigReadablePrim* port = nullptr;
  };

  void unregister(tStatus2& status);

  nVQTEBQ100::iSchedulerAction* _observer = nullptr;
  nVQHUV100::iDigReadablePrimSup* _readablePeer = nullptr;
  nVQWUX100::iSchedulerActionSupervisor* _schedulerPeer = nullptr;
  tGeneralIdentifier _primitiveIdentifier;
  iSoftwareActionStreamWritable* _actions = nullptr;
  uint32_t _sourceRegistered = 0;
  tPeerReader _reader;
};

}  // namespace nVQTESSL100
