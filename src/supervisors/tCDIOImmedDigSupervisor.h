// The static (software-timed) port-0 task on a board whose port-0 lines are
// shared with the correlated digital I/O. On top of the common digital base
// (which reserves the port and serves reads and writes) it reserves the
// board's write redirector: every change of a line's kind, and every write
// of a correlated-output task (kind 7), goes through it, so that the
// correlated output path sees the static writes.
//
// Control codes besides the base's:
//   1    commit: the task's lines take their kind and initial states
//   4    nothing
//   256  in block >= 4 bytes, first u32 a line set: stop driving those lines
//   257  the same: drive those lines with the task's kind
// (256 and 257: no in block or no redirector kErrMissingObject, a shorter
// block kErrNotAllowed.)
//
// The QTM3 refinement reserves port 0 itself under a static-digital
// identifier that names the task's lines, turns the pool's refusals into
// the board's codes and hands the port the correlated format.
#pragma once

#include <cstdint>

#include "digital/immedDig.h"
#include "framework/identifiers.h"
#include "primitives/qtm3/cdio/tQTM3CDIOImmedDigPrimitive.h"
#include "staticdigital/staticDigital.h"
#include "supervisors/tPrimitiveLeafPool.h"

namespace nVQTESSL100 {

// The resource-type name the driver parks its write redirector under.
inline constexpr const char* kWriteRedirectorTypeName = "ImmedDigWriteRedirector";

struct tWriteRedirectorKind;
// Every port-0 task of the board shares the redirector; the lines are
// divided by port 0's own reservations.
using tWriteRedirectorLeafPool = tPrimitiveLeafPool<nVQTESSP100::iImmedDigWriteRedirector,
                                                    tUnrestrictedReservationStrategy, tWriteRedirectorKind>;

class tCDIOImmedDigSupervisor : public nVQHUV110::tImmedDigSup {
 public:
  static constexpr uint32_t kStopDrivingCode = 256;
  static constexpr uint32_t kDriveCode = 257;

  tCDIOImmedDigSupervisor() = default;
  ~tCDIOImmedDigSupervisor() override;

  // The base reservation, then the redirector's; a failure gives back both.
  void reserveResource(tStatus2& status) override;
  // The redirector, then the base: each with a status of its own, merged,
  // so a failure of one never keeps the other reserved.
  void releaseResource(tStatus2& status) override;
  void control(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status) override;

  nVQTESSP100::iImmedDigWriteRedirector* getWriteRedirector() const { return _redirector; }

  VQ_OBJECT_CASTS(tCDIOImmedDigSupervisor, nVQHUV110::tImmedDigSup)

 protected:
  // The redirector held, attached to the base's port: -89000 for a leaf of
  // another class, kErrLeafWithoutResource for one without a redirector
  // (the leaf given back either way).
  void reserveRedirector(tStatus2& status);
  // Runs whatever the status holds; a scratch status merged.
  void releaseRedirector(tStatus2& status);
  // Kind 7 through the redirector.
  void writeTaskLines(uint32_t mask, uint32_t value, tStatus2& status) override;
  void commitLines(tStatus2& status) override;
  // The initial states of a commit of an output kind: with initial-state
  // lines, the present levels with the initial values put in.
  virtual void writeInitialStates(tStatus2& status);
  void driveLines(uint32_t code, iControlParameterBlock* in, tStatus2& status);

  nVQTESSP100::iImmedDigWriteRedirector* _redirector = nullptr;

 private:
  tGeneralIdentifier _redirectorIdentifier;
  iRuntimeFacade* _redirectorFor = nullptr;
};

class tQTM3CDIOImmedDigSupervisor : public tCDIOImmedDigSupervisor {
 public:
  tQTM3CDIOImmedDigSupervisor() = default;
  ~tQTM3CDIOImmedDigSupervisor() override = default;

  // The base's, then the static-digital identifier chained after the
  // port's identifier.
  void initialize(const iPrimitiveSettings& settings, iRuntimeFacade* facade, tStatus2& status) override;
  // tQTM3CDIOImmedDigSettings only (else kErrWrongClass); a reserved port
  // gets the new correlated format.
  void deploy(const iPrimitiveSettings& settings, tStatus2& status) override;
  // The lines held by another task (or a terminal taken) give
  // kErrDigitalLinesReserved naming the board; a conflict in the pool's
  // records kErrDigitalReservationConflict; a leaf without a port
  // kErrImmedDigPortMissing. A failure leaves nothing reserved.
  void reserveResource(tStatus2& status) override;
  void releaseResource(tStatus2& status) override;

  nVQHUQ100::iImmedDigPrim* getQTM3Primitive() const { return _qtm3Primitive; }
  const nVQKAZ000::tStaticDigitalIdentifier& getStaticIdentifier() const { return _staticIdentifier; }

  VQ_OBJECT_CASTS(tQTM3CDIOImmedDigSupervisor, tCDIOImmedDigSupervisor)

 protected:
  // The port's picture follows the present levels, then the initial values
  // of the task's lines are written (initial-state lines or none).
  void writeInitialStates(tStatus2& status) override;

 private:
  nVQHUQ100::iImmedDigPrim* _qtm3Primitive = nullptr;
  uint32_t _correlatedWidth = 0;
  uint32_t _correlatedLane = 0;
  nVQKAZ000::tStaticDigitalIdentifier _staticIdentifier;
};

}  // namespace nVQTESSL100
