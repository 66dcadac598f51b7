#include "supervisors/tAOBankSupervisor.h"

#include "supervisors/stepInOrder.h"
#include "supervisors/tParameterBlockValidateHelper.h"

namespace nVQTESSL100 {

namespace {
using T = tSupervisorStateTracker;
using nVQTESSP100::tGarnetAO_BankPrimitive;
}  // namespace

tAOBankSupervisor::~tAOBankSupervisor() {
  _multi.reset();
  releaseReservers();
}

void tAOBankSupervisor::releaseReservers() {
  // Each reserver still holding a bank gives it back as it goes.
  delete[] _reservers;
  _reservers = nullptr;
  _reserverCount = 0;
}

tGarnetAO_BankPrimitive* tAOBankSupervisor::bank(uint32_t i) const {
  return i < _reserverCount ? _reservers[i].reserver.getResource() : nullptr;
}

bool tAOBankSupervisor::hasPrimitive() const { return bank(0) != nullptr; }

bool tAOBankSupervisor::reserved() const {
  for (uint32_t i = 0; i < _reserverCount; ++i)
    if (bank(i) != nullptr) return true;
  return false;
}

void tAOBankSupervisor::initialize(const iPrimitiveSettings& settings, iRuntimeFacade* facade, tStatus2& status) {
  if (failed(status)) return;
  _tracker.setEnabled1(true, status);
  _tracker.setEnabled4(true, status);
  _tracker.preStep(T::kInitialize, status);
  _facade = facade;
  deploy(settings, status);
  _tracker.postStep(T::kInitialize, status);
}

bool tAOBankSupervisor::sameBanks(const tAOBankSettings& other, tStatus2& status) const {
  const uint32_t count = other.getEntryCount(status);
  if (failed(status) || count != _reserverCount) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const iResourceIdentifier* held = _reservers[i].reserver.getReservedIdentifier();
    const tAOBankEntry* entry = other.getChannelEntry(i, status);
    if (failed(status)) return false;
    if (held == nullptr || !held->equalTo(&entry->identifier) || !entry->identifier.equalTo(held)) return false;
  }
  return true;
}

void tAOBankSupervisor::rebuildReservers(uint32_t count, tStatus2& status) {
  _multi.reset();
  releaseReservers();
  if (count != 0) {
    _reservers = new tBankReserver[count];
    if (_reservers == nullptr) {
      setStatus(status, kErrOutOfMemory, kSource, __LINE__);
      return;
    }
    _reserverCount = count;
  }
  _multi.reset(new tMultiReserver);
  if (!_multi) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return;
  }
  for (uint32_t i = 0; i < count && !failed(status); ++i) _multi->add(&_reservers[i].reserver, status);
}

void tAOBankSupervisor::pointReservers(tStatus2& status) {
  for (uint32_t i = 0; i < _reserverCount && !failed(status); ++i) {
    const tAOBankEntry* entry = _settings.getChannelEntry(i, status);
    if (failed(status)) return;
    tSingularReserver<tAOBankLeafPool>& reserver = _reservers[i].reserver;
    reserver.setFacade(_facade);
    reserver.setIdentifier(&entry->identifier);
    if (tGarnetAO_BankPrimitive* primitive = reserver.getResource()) {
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
  const bool held = reserved();
  if (held && typed != &_settings && !sameBanks(*typed, status)) {
    if (!failed(status)) setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  if (typed != &_settings) _settings = *typed;
  const uint32_t count = _settings.getEntryCount(status);
  if (failed(status)) return;
  if (!held) rebuildReservers(count, status);
  pointReservers(status);
}

void tAOBankSupervisor::reserveResource(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kReserveResource, status);
  if (reserved()) setStatus(status, kErrNotAllowed, kSource, __LINE__);
  if (!_multi && !failed(status)) setStatus(status, kErrMissingObject, kSource, __LINE__);
  if (!failed(status)) {
    _multi->reserveAll(status);
    for (uint32_t i = 0; i < _reserverCount && !failed(status); ++i) {
      const tAOBankEntry* entry = _settings.getChannelEntry(i, status);
      if (failed(status)) break;
      uint32_t values[2];
      entry->bankSettings(values);
      bank(i)->setSettings(values, status);
    }
    if (failed(status)) {
      tScratchStatus scratch(status);
      _multi->releaseAll(scratch);
    }
  }
  _tracker.postStep(T::kReserveResource, status);
}

void tAOBankSupervisor::releaseResource(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kReleaseResource, status);
  if (_multi) _multi->releaseAll(status);
  _tracker.postStep(T::kReleaseResource, status);
}

void tAOBankSupervisor::requestCancel(tStatus2& status) {
  if (failed(status)) return;
  for (uint32_t i = 0; i < _reserverCount; ++i) {
    if (tGarnetAO_BankPrimitive* primitive = bank(i)) primitive->requestCancel(status);
  }
}

tObject* tAOBankSupervisor::getBankPrimitive(tStatus2& status) {
  if (failed(status)) return nullptr;
  return bank(0);
}

bool tAOBankSupervisor::runGenericCode(uint32_t code, tStatus2& status) {
  stepInOrder(
      code, _reserverCount, [this](uint32_t i) -> tGarnetAO_BankPrimitive& { return *bank(i); }, _tracker, status);
  return true;
}

bool tAOBankSupervisor::controlOwnCode(uint32_t code, iControlParameterBlock*, iControlParameterBlock* out,
                                       tStatus2& status) {
  using tCheck = tParameterBlockValidateHelper;
  switch (code) {
    case kMapStatusPush: {
      tCheck::checkBlock(out, status);
      if (failed(status)) return true;
      tRefCountingStatusPushMemManagerWrapper* wrapper = bank(0)->wrapper();
      tStatusPushView view;
      if (!mapStatusPush(_statusPush, wrapper == nullptr ? nullptr : wrapper->manager(),
                         tGarnetAO_BankPrimitive::kStatusPushSlot, {kSource, kMappingInTheWayLine}, view, status))
        return true;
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
