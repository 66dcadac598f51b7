/*
 * Runs static port-0 tasks that hold two reservations, the port and the board's shared write
 * redirector. Reservation takes the port first, because the redirector is then attached to it, and
 * a failure on the way gives back what was taken. Commit and the two drive codes set line kinds
 * through the redirector and share _drivenLines, the record of which lines the task drives. The
 * QTM3 class replaces the port reservation and the initial-state write, and reuses the rest.
 */
#include "supervisors/tCDIOImmedDigSupervisor.h"

#include "framework/frameworkStatus.h"
#include "framework/tResourcePool.h"
#include "support/status.h"
#include "support/tStatusDescriptionWithGUID.h"
#include "supervisors/tQTM3CDIOImmedDigSettings.h"

namespace nVQTESSL100 {

// The digital base and the framework have constants of their own for these failures. Equal values
// let one comparison, such as the kErrLeafWithoutResource test in the QTM3 reservation, work
// whichever layer set the code.
static_assert(nVQHUV100::kDigitalMissingObject == kErrMissingObject);
static_assert(nVQHUV100::kDigitalNotAllowed == kErrNotAllowed);
static_assert(nVQHUV100::kDigitalUnsupported == kErrUnsupported);
static_assert(nVQHUV100::kDigitalWrongClass == kErrWrongClass);
static_assert(nVQHUV100::kDigitalOutOfMemory == kErrOutOfMemory);
static_assert(nVQHUV100::kDigitalLeafWithoutResource == kErrLeafWithoutResource);
static_assert(nVQWEG100::kFrameworkLeafWithoutResource == kErrLeafWithoutResource);

namespace {

constexpr const char* kFile = "tCDIOImmedDigSupervisor";
constexpr const char* kQTM3File = "tQTM3CDIOImmedDigSupervisor";

using nVQHUQ100::kLineKindCorrelatedInput;
using nVQHUQ100::kLineKindCorrelatedOutput;

constexpr uint32_t kKind6 = static_cast<uint32_t>(kLineKindCorrelatedInput);
constexpr uint32_t kKind7 = static_cast<uint32_t>(kLineKindCorrelatedOutput);

}  // namespace

// ---- tCDIOImmedDigSupervisor

tCDIOImmedDigSupervisor::~tCDIOImmedDigSupervisor() {
  // A destructor has no caller to report to, so the outcome goes into a local status.
  tStatus2 dropped;
  releaseRedirector(dropped);
}

void tCDIOImmedDigSupervisor::reserveResource(tStatus2& status) {
  if (failed(status)) return;
  // A second reservation is refused before anything is touched: the
  // clean-up of a failure below would give back the one held.
  if (getReservedIdentifier() != nullptr || _redirector != nullptr) {
    setStatus(status, kErrNotAllowed, kFile, __LINE__);
    return;
  }
  tImmedDigSup::reserveResource(status);
  // Returns at once if the base reservation failed, so both failures meet in the clean-up below.
  reserveRedirector(status);
  if (failed(status)) {
    // releaseResource does nothing when handed a failed status, so the clean-up needs a fresh one;
    // the caller keeps the original error.
    tStatus2 dropped;
    releaseResource(dropped);
  }
}

void tCDIOImmedDigSupervisor::reserveRedirector(tStatus2& status) {
  if (failed(status)) return;
  if (_redirector != nullptr) {
    setStatus(status, kErrNotAllowed, kFile, __LINE__);
    return;
  }
  tResourcePool* pool = tResourcePool::instance(status);
  if (pool == nullptr || failed(status)) return;
  // Reserved under the member it is given back under: a copy made after
  // the grant could fail and leave the release naming nothing.
  _redirectorIdentifier = tGeneralIdentifier(_deviceGUID, kWriteRedirectorTypeName, 0);
  if (!_redirectorIdentifier.isSound()) {
    setStatus(status, kErrOutOfMemory, kFile, __LINE__);
    return;
  }
  iLeafResourcePool* leaf = pool->reserveResource(_redirectorIdentifier, _facade, status);
  if (leaf == nullptr || failed(status)) return;
  auto* typed = objectCast<tWriteRedirectorLeafPool>(static_cast<tObject*>(leaf));
  if (typed == nullptr || typed->getResource() == nullptr) {
    // The pool has already granted the leaf here, so both refusals must hand it back; _redirector
    // is still null and a later release would skip it.
    setStatus(status, typed == nullptr ? kErrWrongClass : kErrLeafWithoutResource, kFile, __LINE__);
    tStatus2 dropped;
    pool->releaseResource(_redirectorIdentifier, _facade, dropped);
    return;
  }
  _redirector = typed->getResource();
  // The facade is kept with the grant so that the release names the same holder, even if _facade
  // has changed by then.
  _redirectorFor = _facade;
  // The redirector is recorded before this call, so if attaching fails the caller's clean-up still
  // finds it to release.
  _redirector->attachPrimitive(_primitive, status);
}

void tCDIOImmedDigSupervisor::releaseRedirector(tStatus2& status) {
  if (_redirector == nullptr) return;
  {
    tScratchStatus scratch(status);
    tResourcePool* pool = tResourcePool::instance(scratch);
    if (pool != nullptr) pool->releaseResource(_redirectorIdentifier, _redirectorFor, scratch);
  }
  // Cleared even when the pool reported a failure, which makes a second release a no-op.
  _redirector = nullptr;
  _redirectorFor = nullptr;
}

void tCDIOImmedDigSupervisor::releaseResource(tStatus2& status) {
  if (failed(status)) return;
  releaseRedirector(status);
  tScratchStatus scratch(status);
  tImmedDigSup::releaseResource(scratch);
}

void tCDIOImmedDigSupervisor::writeTaskLines(uint32_t mask, uint32_t value, tStatus2& status) {
  if (_lineKind != kKind7) {
    tImmedDigSup::writeTaskLines(mask, value, status);
    return;
  }
  if (_redirector == nullptr) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
    return;
  }
  _redirector->writeLines(mask, value, status);
}

void tCDIOImmedDigSupervisor::writeInitialStates(tStatus2& status) {
  if (_initialStateLines == 0) return;
  uint32_t value = 0;
  _primitive->readLines(_lineMask, &value, status);
  if (failed(status)) return;
  // Lines outside the initial-value mask keep their present level. With levels 0x0C, mask 0x06 and
  // initial values 0x02, 0x0C & ~0x06 gives 0x08, and adding 0x02 gives 0x0A.
  if (_initialValueMask != 0) value = (value & ~_initialValueMask) | (_initialValues & _initialValueMask);
  // Kind 7 writes all the task's lines, present levels included; other kinds write just those also
  // in _initialStateLines.
  if (_lineKind == kKind7) {
    _redirector->writeLines(_lineMask, value, status);
  } else {
    _primitive->writeLines(_lineMask & _initialStateLines, value, status);
  }
}

void tCDIOImmedDigSupervisor::commitLines(tStatus2& status) {
  // With line setup disabled no line is touched, yet the task still counts as committed.
  if (_lineSetupDisabled == 0) {
    if (_primitive == nullptr || _redirector == nullptr) {
      setStatus(status, kErrNotAllowed, kFile, __LINE__);
      return;
    }
    _redirector->setLineKind(_lineMask & ~_drivenLines, _lineKind == kKind6 ? kLineKindCorrelatedInput : 0, status);
    if (isOutputKind(_lineKind)) {
      if (!failed(status)) writeInitialStates(status);
      if (!failed(status)) _redirector->setLineKind(_drivenLines, static_cast<int32_t>(_lineKind), status);
    }
  }
  if (!failed(status)) _progress = kProgressCommitted;
}

void tCDIOImmedDigSupervisor::driveLines(uint32_t code, iControlParameterBlock* in, tStatus2& status) {
  if (_redirector == nullptr) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
    return;
  }
  uint32_t set = 0;
  if (!blockWord(in, set, status)) return;
  // Bits outside the task's mask are dropped, since other tasks share the redirector.
  const uint32_t lines = set & _lineMask;
  if (code == kDriveCode) {
    // Remembered for later commits, which split the task's lines by this record.
    _drivenLines |= lines;
    _redirector->setLineKind(lines, static_cast<int32_t>(_lineKind), status);
  } else {
    // Binds as driven & (~set & mask): driven 0x0F, set 0x03 and mask 0x0F leave 0x0C.
    _drivenLines &= ~set & _lineMask;
    _redirector->setLineKind(lines, 0, status);
  }
}

void tCDIOImmedDigSupervisor::control(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out,
                                      tStatus2& status) {
  if (failed(status)) return;
  switch (code) {
    case 1:
      commitLines(status);
      return;
    case 4:
      // Answered here, so the base does not see code 4.
      return;
    case kStopDrivingCode:
    case kDriveCode:
      driveLines(code, in, status);
      return;
    default:
      tImmedDigSup::control(code, in, out, status);
  }
}

// ---- tQTM3CDIOImmedDigSupervisor

void tQTM3CDIOImmedDigSupervisor::initialize(const iPrimitiveSettings& settings, iRuntimeFacade* facade,
                                             tStatus2& status) {
  if (failed(status)) return;
  tCDIOImmedDigSupervisor::initialize(settings, facade, status);
  _resourceIdentifier.setNextIdentifier(&_staticIdentifier);
}

void tQTM3CDIOImmedDigSupervisor::deploy(const iPrimitiveSettings& settings, tStatus2& status) {
  if (failed(status)) return;
  const auto* typed = objectCast<tQTM3CDIOImmedDigSettings>(static_cast<const tObject*>(&settings));
  if (typed == nullptr) {
    setStatus(status, kErrWrongClass, kQTM3File, __LINE__);
    return;
  }
  // Kept in members because the port may not be reserved yet; reserveResource sends the same
  // format later.
  _correlatedWidth = typed->correlatedWidth;
  _correlatedLane = typed->correlatedLane;
  tCDIOImmedDigSupervisor::deploy(settings, status);
  // Follows the base's deploy so that the format goes out with the line kind in force after it.
  if (_qtm3Primitive != nullptr && !failed(status))
    _qtm3Primitive->setCorrelatedFormat(_correlatedWidth, _correlatedLane, static_cast<int32_t>(_lineKind), status);
  if (failed(status)) return;
  _staticIdentifier.setPort(0);
  _staticIdentifier.setLineMask(typed->lineMask);
}

void tQTM3CDIOImmedDigSupervisor::reserveResource(tStatus2& status) {
  if (failed(status)) return;
  if (getReservedIdentifier() != nullptr || _redirector != nullptr) {
    setStatus(status, kErrNotAllowed, kQTM3File, __LINE__);
    return;
  }
  // Takes the leaf directly instead of calling the parent's reserveResource, because the leaf is
  // cast to another resource class here and the pool's codes are translated before the redirector
  // is tried.
  if (iLeafResourcePool* leaf = reserveLeaf(status)) {
    auto* typed = objectCast<nVQKAZ000::tSharedImmedDigResource>(static_cast<tObject*>(leaf));
    if (typed == nullptr || typed->getResource() == nullptr) {
      setStatus(status, typed == nullptr ? kErrWrongClass : kErrImmedDigPortMissing, kQTM3File, __LINE__);
      tStatus2 dropped;
      releaseLeaf(dropped);
    } else {
      auto* port = nVQHUQ100::immedDigCast<nVQHUQ100::iImmedDigPrim>(typed->getResource());
      if (port == nullptr) {
        setStatus(status, kErrWrongClass, kQTM3File, __LINE__);
      } else {
        // Both pointers name the same port: inherited code works through _primitive, the format
        // and resync calls through _qtm3Primitive.
        _qtm3Primitive = port;
        _primitive = port;
      }
    }
  }
  // The translation sits before reserveRedirector, so it covers the port's refusals alone; a busy
  // or empty redirector leaf keeps its own code.
  const int32_t code = status.getCode();
  if (code == kErrResourceBusy || code == kErrPFITerminalReserved) {
    status.clear();
    const nVQTESSP100::tDeviceGUIDStatusDescription description(_deviceGUID);
    status.setCode(kErrDigitalLinesReserved, kModuleComponent, kQTM3File, __LINE__, &description);
  }
  if (status.getCode() == kErrLeafWithoutResource) {
    status.clear();
    setStatus(status, kErrDigitalReservationConflict, kQTM3File, __LINE__);
  }
  reserveRedirector(status);
  if (!failed(status))
    _qtm3Primitive->setCorrelatedFormat(_correlatedWidth, _correlatedLane, static_cast<int32_t>(_lineKind), status);
  if (!failed(status)) {
    _progress = kProgressReserved;
    return;
  }
  // Also gives back a port leaf whose resource failed the cast above, which that branch leaves
  // held.
  tStatus2 dropped;
  releaseResource(dropped);
}

void tQTM3CDIOImmedDigSupervisor::releaseResource(tStatus2& status) {
  if (failed(status)) return;
  // Dropped before the parent gives the port back, so that it does not outlast the reservation.
  _qtm3Primitive = nullptr;
  tCDIOImmedDigSupervisor::releaseResource(status);
}

// Unlike the parent's version, this merges no levels and does not look at _initialStateLines: the
// mask passed on selects the lines. An initial-value mask of 0xFF on a task with mask 0x0F writes
// 0x0F.
void tQTM3CDIOImmedDigSupervisor::writeInitialStates(tStatus2& status) {
  _qtm3Primitive->resyncOutputValue(status);
  if (failed(status)) return;
  // Only the task's own lines: an initial-value mask wider than the task
  // would write lines another task holds.
  const uint32_t lines = _initialValueMask & _lineMask;
  if (_lineKind == kKind7) {
    _redirector->writeLines(lines, _initialValues, status);
  } else {
    _primitive->writeLines(lines, _initialValues, status);
  }
}

}  // namespace nVQTESSL100
