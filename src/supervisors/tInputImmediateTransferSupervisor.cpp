#include "supervisors/tInputImmediateTransferSupervisor.h"

#include "toolbox/tAutoController.h"

namespace nVQTESSL100 {

namespace {
using T = tSupervisorStateTracker;
using tSelf = tBaseInputImmediateTransferSupervisor;
}  // namespace

void tSelf::initialize(const iPrimitiveSettings& settings, iRuntimeFacade* facade, tStatus2& status) {
  if (failed(status)) return;
  _tracker.setEnabled1(true, status);
  _tracker.setEnabled2(true, status);
  _tracker.setEnabled3(true, status);
  _tracker.setEnabled4(true, status);
  _tracker.setEnabled4100(false, status);
  _tracker.setEnabled4101(false, status);
  _tracker.preStep(T::kInitialize, status);
  _facade = facade;
  if (!failed(status)) {
    tObject* service =
        facade == nullptr ? nullptr : facade->getService(classTokenOf<iSoftwareActionStreamWritable>(), status);
    if (!failed(status)) {
      _actions = objectCast<iSoftwareActionStreamWritable>(service);
      if (_actions == nullptr) setStatus(status, kErrWrongClass, kSource, __LINE__);
    }
  }
  deploy(settings, status);
  _tracker.postStep(T::kInitialize, status);
}

void tSelf::deploy(const iPrimitiveSettings& settings, tStatus2& status) {
  if (failed(status)) return;
  const auto* typed = objectCast<tInputImmediateTransferSettings>(static_cast<const tObject*>(&settings));
  if (typed == nullptr) {
    setStatus(status, kErrWrongClass, kSource, __LINE__);
    return;
  }
  if (typed != &_settings) _settings = *typed;
  if (!_settings.isSound()) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return;
  }
  if (tBaseInputImmediateTransferPrimitive* transfer = getPrimitive()) transfer->setSettings(_settings.record);
  _linker.setRuntimeID(_settings.timingSupervisorID);
  _noDoneAction = _settings.noDoneAction;
}

void tSelf::link(iPrimitiveSupervisorMap& supervisors, tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kLink, status);
  _linker.link(supervisors, status);
  _tracker.postStep(T::kLink, status);
}

void tSelf::reserveResource(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kReserveResource, status);
  if (_holder == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
  } else if (_holder->transfer() != nullptr) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
  } else {
    _holder->create(status);
  }
  tBaseInputImmediateTransferPrimitive* transfer = getPrimitive();
  if (!failed(status) && transfer != nullptr) {
    transfer->setSettings(_settings.record);
    _linker.setTarget(transfer);
  }
  if (!failed(status) && _noDoneAction == 0) {
    _actions->registerSource(kDoneSource, status);
    _sourceRegistered = !failed(status);
  }
  if (failed(status) && _holder != nullptr) {
    tStatus2 dropped;  // the reservation's own error is the one to report
    _linker.setTarget(nullptr);
    _holder->destroy(dropped);
  }
  _tracker.postStep(T::kReserveResource, status);
}

void tSelf::linkResource(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kLinkResource, status);
  _linker.linkResource(status);
  _tracker.postStep(T::kLinkResource, status);
}

void tSelf::unlinkResource(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kUnlinkResource, status);
  _linker.unlinkResource(status);
  _tracker.postStep(T::kUnlinkResource, status);
}

void tSelf::releaseResource(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kReleaseResource, status);
  _linker.setTarget(nullptr);
  if (_holder != nullptr) {
    tScratchStatus scratch(status);
    _holder->destroy(scratch);
  }
  if (_sourceRegistered) {
    tScratchStatus scratch(status);
    _actions->unregisterSource(kDoneSource, scratch);
    _sourceRegistered = false;
  }
  _tracker.postStep(T::kReleaseResource, status);
}

void tSelf::unlink(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kUnlink, status);
  _linker.unlink(status);
  _tracker.postStep(T::kUnlink, status);
}

void tSelf::control(uint32_t code, iControlParameterBlock*, iControlParameterBlock*, tStatus2& status) {
  if (failed(status)) return;
  // A code the configuration does not enable is refused before anything
  // runs: the transfer is not touched and the state stays.
  if (!isGenericControlCode(code) || !_tracker.isCodeEnabled(code)) {
    setStatus(status, kErrUnsupported, kSource, kLineDisabled);
    return;
  }
  tBaseInputImmediateTransferPrimitive* transfer = getPrimitive();
  if (transfer == nullptr) {
    setStatus(status, kErrMissingObject, kAutoControllerSource, kAutoControllerMissingPrimitiveLine);
    return;
  }
  _tracker.preStep(code, status);
  { tAutoController<tBaseInputImmediateTransferPrimitive> step(code, transfer, _tracker, status); }
  if (!failed(status) && code == T::kStop && _noDoneAction == 0) {
    if (_actions == nullptr) {
      setStatus(status, kErrMissingObject, kSource, kLineNoStream);
    } else {
      tSoftwareActionForIsDoneEvent done;
      _actions->write(done, status);
    }
  }
  _tracker.postStep(code, status);
}

void tSelf::requestCancel(tStatus2& status) {
  if (tBaseInputImmediateTransferPrimitive* transfer = getPrimitive()) {
    tScratchStatus scratch(status);
    transfer->abort(scratch);
  }
}

void tSelf::commitCancel(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kCommitCancel, status);
  const uint32_t state = _tracker.getState();
  const bool running = state == T::kStateStarted;
  const bool committed = state == T::kStateCommitted || state == T::kStateArmed || running;
  if (running && _tracker.isEnabled3()) {
    tScratchStatus scratch(status);
    control(T::kStop, nullptr, nullptr, scratch);
  }
  if (committed && _tracker.isEnabled4()) {
    tScratchStatus scratch(status);
    control(T::kUncommit, nullptr, nullptr, scratch);
  }
  _tracker.postStep(T::kCommitCancel, status);
}

iInputStream* tSelf::getInputStream(tStatus2& status) {
  if (failed(status)) return nullptr;
  return getPrimitive();
}

// --- The local supervisor ---------------------------------------------------

tInputImmediateTransferSupervisor::~tInputImmediateTransferSupervisor() { setHolder(nullptr); }

void tInputImmediateTransferSupervisor::initialize(const iPrimitiveSettings& settings, iRuntimeFacade* facade,
                                                   tStatus2& status) {
  if (failed(status)) return;
  if (!_holder) {
    _holder.reset(new tFactoryHolder);
    if (!_holder || !_holder->isSound()) {
      _holder.reset();
      setStatus(status, kErrOutOfMemory, kSource, __LINE__);
      return;
    }
    setHolder(_holder.get());
  }
  tBaseInputImmediateTransferSupervisor::initialize(settings, facade, status);
}

void tInputImmediateTransferSupervisor::deploy(const iPrimitiveSettings& settings, tStatus2& status) {
  if (failed(status)) return;
  tBaseInputImmediateTransferSupervisor::deploy(settings, status);
  if (failed(status)) return;
  if (!_holder) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  if (!_holder->setName(_settings.factoryName())) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
}

void tInputImmediateTransferSupervisor::tFactoryHolder::create(tStatus2& status) {
  if (failed(status)) return;
  int32_t code = 0;
  const tClass* record = tClass::forName(_factoryName, code);
  tObject* made = record == nullptr || code < 0 ? nullptr : record->newInstance(code);
  if (code < 0) {
    setStatus(status, code, kSource, __LINE__);
  } else if (made == nullptr) {
    setStatus(status, kErrWrongClass, kSource, __LINE__);
  }
  if (made == nullptr) return;
  _factoryClass = record;
  _factoryObject = made;
  _factory = objectCast<iInputImmediateTransferPrimitiveFactory>(made);
  if (_factory == nullptr) {
    setStatus(status, kErrWrongClass, kSource, __LINE__);
    tStatus2 dropped;  // the wrong class is the error to report
    destroy(dropped);
    return;
  }
  _transfer = _factory->createPrimitive(status);
}

void tInputImmediateTransferSupervisor::tFactoryHolder::destroy(tStatus2& status) {
  if (_factory != nullptr && _transfer != nullptr) _factory->destroyPrimitive(_transfer);
  _transfer = nullptr;
  _factory = nullptr;
  if (_factoryObject != nullptr) {
    int32_t code = 0;
    _factoryClass->deleteInstance(_factoryObject, code);
    if (code < 0) setStatus(status, code, kSource, __LINE__);
  }
  _factoryObject = nullptr;
  _factoryClass = nullptr;
}

}  // namespace nVQTESSL100
