/*
 * Reserves a set of AO bank primitives together and drives them as one unit. Settings come in
 * through initialize or deploy, are copied into _settings, and their entries are then used to
 * point the reservers in _banks. reserveResource needs those reservers in place, and generic or
 * own codes need the banks it reserves. The tracker brackets the initialize, reserve and release
 * steps, and pre and post steps stay paired even when the work between them fails.
 */
#include "supervisors/tAOBankSupervisor.h"

#include "supervisors/stepInOrder.h"
#include "supervisors/tParameterBlockValidateHelper.h"

namespace nVQTESSL100 {

namespace {
using T = tSupervisorStateTracker;
using nVQTESSP100::tGarnetAO_BankPrimitive;
}  // namespace

tGarnetAO_BankPrimitive* tAOBankSupervisor::bank(uint32_t i) const { return _banks.resource(i); }

// Bank 0 answers for the whole set because a failed reservation releases every bank.
bool tAOBankSupervisor::hasPrimitive() const { return bank(0) != nullptr; }

void tAOBankSupervisor::initialize(const iPrimitiveSettings& settings, iRuntimeFacade* facade, tStatus2& status) {
  if (failed(status)) return;
  _tracker.setEnabled1(true, status);
  _tracker.setEnabled4(true, status);
  _tracker.preStep(T::kInitialize, status);
  // The facade has to be stored before deploy, since pointReservers hands it to each reserver.
  _facade = facade;
  deploy(settings, status);
  _tracker.postStep(T::kInitialize, status);
}

void tAOBankSupervisor::pointReservers(tStatus2& status) {
  for (uint32_t i = 0; i < _banks.count() && !failed(status); ++i) {
    const tAOBankEntry* entry = _settings.getChannelEntry(i, status);
    if (failed(status)) return;
    // The identifier's address lies inside _settings, not in the caller's object, so the reservers
    // must be pointed again after each assignment to _settings.
    _banks.point(i, _facade, &entry->identifier);
    // A primitive exists here when deploy runs on reserved banks; it takes the new words at once.
    // Before a reservation bank(i) is null, and reserveResource passes the words later.
    if (tGarnetAO_BankPrimitive* primitive = bank(i)) {
      uint32_t values[2];
      entry->bankSettings(values);
      primitive->setSettings(values, status);
    }
  }
}

void tAOBankSupervisor::deploy(const iPrimitiveSettings& settings, tStatus2& status) {
  if (failed(status)) return;
  const auto* typed = objectCast<tAOBankSettings>(static_cast<const tObject*>(&settings));
  if (typed == nullptr) {
    setStatus(status, kErrWrongClass, kSource, __LINE__);
    return;
  }
  const bool held = _banks.anyReserved();
  // Deploying our own _settings skips the comparison and the copy, and goes straight to pointing
  // the reservers.
  if (held && typed != &_settings) {
    const uint32_t count = typed->getEntryCount(status);
    if (failed(status)) return;
    const bool same = _banks.holdsTheSame(count, [&](uint32_t i) -> const iResourceIdentifier* {
      // An entry that cannot be read becomes a null identifier for the comparison, and its error
      // stays out of the caller's status.
      tStatus2 scratch;
      const tAOBankEntry* entry = typed->getChannelEntry(i, scratch);
      return entry == nullptr ? nullptr : &entry->identifier;
    });
    if (!same) {
      setStatus(status, kErrNotAllowed, kSource, __LINE__);
      return;
    }
  }
  if (typed != &_settings) _settings = *typed;
  const uint32_t count = _settings.getEntryCount(status);
  if (failed(status)) return;
  // Reservers are rebuilt only when nothing is reserved. With banks held, the existing reservers
  // stay and are merely pointed at the new copy.
  if (!held) _banks.rebuild(count, kSource, status);
  pointReservers(status);
}

void tAOBankSupervisor::reserveResource(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kReserveResource, status);
  // There is no early return here: the later steps check status themselves, so postStep is still
  // reached.
  if (_banks.anyReserved()) setStatus(status, kErrNotAllowed, kSource, __LINE__);
  tMultiReserver* multi = _banks.multi();
  if (multi == nullptr && !failed(status)) setStatus(status, kErrMissingObject, kSource, __LINE__);
  if (!failed(status)) {
    multi->reserveAll(status);
    // The words are set now because pointReservers found no primitives to give them to. After a
    // successful reserveAll, bank(i) is used without a null check.
    for (uint32_t i = 0; i < _banks.count() && !failed(status); ++i) {
      const tAOBankEntry* entry = _settings.getChannelEntry(i, status);
      if (failed(status)) break;
      uint32_t values[2];
      entry->bankSettings(values);
      bank(i)->setSettings(values, status);
    }
    if (failed(status)) {
      // The release gets a scratch status because status already carries the failure that led
      // here.
      tScratchStatus scratch(status);
      multi->releaseAll(scratch);
    }
  }
  _tracker.postStep(T::kReserveResource, status);
}

void tAOBankSupervisor::releaseResource(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kReleaseResource, status);
  if (tMultiReserver* multi = _banks.multi()) multi->releaseAll(status);
  _tracker.postStep(T::kReleaseResource, status);
}

void tAOBankSupervisor::requestCancel(tStatus2& status) {
  if (failed(status)) return;
  // The loop does not stop on a failed status, so one bank's error does not keep the request from
  // the banks after it.
  for (uint32_t i = 0; i < _banks.count(); ++i) {
    if (tGarnetAO_BankPrimitive* primitive = bank(i)) primitive->requestCancel(status);
  }
}

tObject* tAOBankSupervisor::getBankPrimitive(tStatus2& status) {
  if (failed(status)) return nullptr;
  return bank(0);
}

bool tAOBankSupervisor::runGenericCode(uint32_t code, tStatus2& status) {
  // The lambda dereferences bank(i), so the banks must be reserved before a code is run.
  stepInOrder(
      code, _banks.count(), [this](uint32_t i) -> tGarnetAO_BankPrimitive& { return *bank(i); }, _tracker, status);
  return true;
}

bool tAOBankSupervisor::controlOwnCode(uint32_t code, iControlParameterBlock*, iControlParameterBlock* out,
                                       tStatus2& status) {
  using tCheck = tParameterBlockValidateHelper;
  switch (code) {
    case kMapStatusPush: {
      tCheck::checkBlock(out, status);
      // True tells the caller that the code belongs to this class, not that it succeeded; the
      // outcome is in status.
      if (failed(status)) return true;
      tRefCountingStatusPushMemManagerWrapper* wrapper = bank(0)->wrapper();
      tStatusPushView view;
      if (!mapStatusPush(_statusPush, wrapper == nullptr ? nullptr : wrapper->manager(),
                         tGarnetAO_BankPrimitive::kStatusPushSlot, {kSource, kMappingInTheWayLine}, view, status))
        return true;
      // setU64 reports through a plain integer status, which checkReads then carries into the
      // tStatus2.
      int32_t scratch = 0;
      out->setU64(view.address, scratch);
      tCheck::checkReads(scratch, status);
      return true;
    }
    case kUnmapStatusPush:
      unmapStatusPush(_statusPush, status);
      return true;
    default:
      return false;
  }
}

}  // namespace nVQTESSL100
