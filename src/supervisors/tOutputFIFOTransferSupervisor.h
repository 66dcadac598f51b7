// Programmed-I/O generation on a bridge board. The stream module writes the
// task's sample sets to tOutputFIFOTransferPrimitive, which copies them into
// the output block's FIFO, one FIFO write of at most bytesPerWrite bytes at
// a time, until all are in, a deadline passes or the task is cancelled.
// tOutputFIFOTransferSupervisor makes its own primitive (no resource pool),
// links the task's output timing supervisor to find the FIFO, and forwards
// codes 1 and 2 (cancel cleared, a finite generation rearmed).
//
// Only complete sets count: a set the deadline, the cancel or an error cut
// short is neither in the result nor in a finite generation's count, and
// the cut is reported (kErrHWTSPWaitTimedOut, kErrHWTSPWriteAborted or the
// error). The set that completes a finite generation is counted.
//
// tOutputRoutable: the routing module's view of one output timing
// controller's eight programming parameters.
#pragma once

#include <atomic>
#include <cstdint>

#include "primitives/output/iOutputTimingController.h"
#include "routing/routableResource.h"
#include "stream/streams.h"
#include "supervisors/tOutputFIFOTransferSettings.h"
#include "supervisors/tOutputTimingControllerSupervisor.h"
#include "supervisors/tSupervisorFrame.h"
#include "support/moduleNew.h"
#include "support/status.h"
#include "toolbox/tSingularLinker.h"

namespace nVQTESSL100 {

class tOutputFIFOTransferPrimitive : public iOutputStream {
 public:
  static constexpr const char* kSource = "tOutputFIFOTransferPrimitive";
  static constexpr uint32_t kDoneLine = 167;
  static constexpr uint32_t kCancelLine = 204;
  static constexpr uint32_t kTimeoutLine = 208;
  static constexpr uint32_t kUnsupportedLine = 219;

  tOutputFIFOTransferPrimitive() = default;
  ~tOutputFIFOTransferPrimitive() override = default;
  tOutputFIFOTransferPrimitive(const tOutputFIFOTransferPrimitive&) = delete;
  tOutputFIFOTransferPrimitive& operator=(const tOutputFIFOTransferPrimitive&) = delete;

  // `count` sets from `buffer` (count x bytesPerSet bytes) within `timeout`
  // ms; the complete sets written. Nothing to do for 0 sets. Without a FIFO:
  // kErrMissingObject; a write size of 0 (it would never advance):
  // kErrNotAllowed; after a finite generation's last set:
  // kErrOutputGenerationDone until code 2.
  uint32_t write(uint32_t count, uint32_t timeout, const void* buffer, tStatus2& status);
  // The stream's other operation: kErrOutputStreamOperationUnsupported.
  uint32_t transfer(uint32_t count, void* buffer, tStatus2& status);

  void setTransferFields(const tOutputFIFOTransferSettings& settings);
  void setFIFO(nVQTESSP100::iOutputFIFOPrimitive* fifo) { _fifo = fifo; }
  nVQTESSP100::iOutputFIFOPrimitive* getFIFO() const { return _fifo; }

  // The generic codes: 1 clears the cancel, 2 rearms a finite generation,
  // 4 does nothing; stop, arm and disarm are not offered (kErrUnsupported;
  // the supervisor keeps their codes disabled).
  void commit(tStatus2& status) {
    if (!failed(status)) _cancel.store(0, std::memory_order_release);
  }
  void start(tStatus2& status) {
    if (failed(status)) return;
    _finiteSets = 0;
    _done = 0;
  }
  void uncommit(tStatus2&) {}
  void stop(tStatus2& status) { setStatus(status, kErrUnsupported, kSource, 101); }
  void arm(tStatus2& status) { setStatus(status, kErrUnsupported, kSource, 81); }
  void disarm(tStatus2& status) { setStatus(status, kErrUnsupported, kSource, 109); }
  // From another thread: a running write ends at its next look.
  void requestCancel() { _cancel.store(1, std::memory_order_release); }

  uint32_t bytesPerSet() const { return _bytesPerSet; }
  bool cancelRequested() const { return _cancel.load(std::memory_order_acquire) != 0; }
  bool done() const { return _done != 0; }
  uint64_t finiteSets() const { return _finiteSets; }

  VQ_OBJECT_CASTS(tOutputFIFOTransferPrimitive, iOutputStream)

 private:
  nVQTESSP100::iOutputFIFOPrimitive* _fifo = nullptr;
  uint32_t _bytesPerWrite = 0;
  uint32_t _bytesPerSet = 0;
  uint32_t _finite = 0;
  uint64_t _totalSets = 0;
  std::atomic<uint32_t> _cancel{0};
  uint64_t _finiteSets = 0;
  uint32_t _done = 0;
};

// Makes and deletes the supervisor's own primitive.
class tOutputFIFOTransferReserver {
 public:
  using tResource = tOutputFIFOTransferPrimitive;

  tOutputFIFOTransferReserver() = default;
  ~tOutputFIFOTransferReserver() { delete _primitive; }
  tOutputFIFOTransferReserver(const tOutputFIFOTransferReserver&) = delete;
  tOutputFIFOTransferReserver& operator=(const tOutputFIFOTransferReserver&) = delete;

  void bind(iRuntimeFacade*, const tOutputFIFOTransferSettings&, tStatus2&) {}
  // kErrNotAllowed while one is held; kErrOutOfMemory without memory.
  void reserve(tStatus2& status);
  void release(tStatus2&) {
    delete _primitive;
    _primitive = nullptr;
  }
  tOutputFIFOTransferPrimitive* getResource() const { return _primitive; }

 private:
  tOutputFIFOTransferPrimitive* _primitive = nullptr;
};

class tOutputFIFOTransferSupervisor
    : public tSupervisorFrame<tOutputFIFOTransferSettings, void, tOutputFIFOTransferReserver,
                              iOutputStreamPrimitiveSupervisor> {
 public:
  tOutputFIFOTransferSupervisor() = default;
  tOutputFIFOTransferSupervisor(const tOutputFIFOTransferSupervisor&) = delete;
  tOutputFIFOTransferSupervisor& operator=(const tOutputFIFOTransferSupervisor&) = delete;

  void releaseResource(tStatus2& status) override;
  void requestCancel(tStatus2& status) override;
  iOutputStream* getOutputStream(tStatus2& status) override;

  iOutputTimingControllerSupervisor* peer() const { return _timing.getPeer(); }
  nVQTESSP100::iOutputTimingController* linkedController() const { return _timing.getLinked(); }

  VQ_OBJECT_CASTS(tOutputFIFOTransferSupervisor, tFrame)

 protected:
  void prepareEnableFlags(tStatus2& status) override;
  void applySettings(tOutputFIFOTransferPrimitive& primitive, tStatus2& status) override;
  void setEnableFlags(tStatus2& status) override;

 private:
  struct tTimingLink {
    using tPeer = iOutputTimingControllerSupervisor;
    using tTarget = tOutputFIFOTransferPrimitive;
    using tLinked = nVQTESSP100::iOutputTimingController;
    static tLinked* peerPrimitive(tPeer& peer, tStatus2&) { return peer.getTimingController(); }
    static void attach(tTarget& target, tLinked* linked, tStatus2&) {
      target.setFIFO(linked == nullptr ? nullptr : linked->getFIFO());
    }
  };

  tSingularLinker<tTimingLink> _timing;
  bool _linkerAdded = false;
};

// The eight route fields are the controller's programming parameters
// 0..7; route ids 0..7 name them in the routing module's order, any other
// id is ignored. The read-back step commits them to the controller.
class tOutputRoutable final : public iRoutableResource, public tModuleObject {
 public:
  static constexpr const char* kSource = "tOutputRoutable";
  static constexpr uint32_t kRouteCount = nVQTESSP100::kOutputProgrammingParamCount;

  // A null controller (a board without the block): every commit refuses
  // with kErrMissingObject.
  explicit tOutputRoutable(nVQTESSP100::iOutputTimingController* controller) : _controller(controller) {}

  void writeField(uint32_t route, uint32_t value, tStatus2& status) override;
  void writeFields(const tRoutingFieldPair* begin, const tRoutingFieldPair* end, tStatus2& status) override;
  // The commit: the eight fields to the controller's setProgrammingParams.
  uint32_t readBack(tStatus2& status) override;
  void commit(tStatus2& status) { readBack(status); }

  // The programming parameter of a route id; kRouteCount for none.
  static uint32_t parameterOf(uint32_t route);
  const nVQTESSP100::tOutputProgrammingParams& fields() const { return _fields; }

 private:
  nVQTESSP100::iOutputTimingController* _controller;
  nVQTESSP100::tOutputProgrammingParams _fields = {0, 0, 0, 0, 0, 0, 0, 0};
};

}  // namespace nVQTESSL100
