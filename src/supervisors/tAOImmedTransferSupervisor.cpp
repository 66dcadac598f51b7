#include "supervisors/tAOImmedTransferSupervisor.h"

#include "toolbox/tAutoController.h"

namespace nVQTESSL100 {

namespace {
constexpr const char* kSource = "tAOImmedTransferSupervisor";
using T = tSupervisorStateTracker;
}  // namespace

tAOImmedTransferSupervisor::~tAOImmedTransferSupervisor() {
  tStatus2 dropped;
  destroyPrimitive(dropped);
}

void tAOImmedTransferSupervisor::initialize(const iPrimitiveSettings& settings, iRuntimeFacade* facade,
                                            tStatus2& status) {
  if (failed(status)) return;
  _tracker.setEnabled3(true, status);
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

void tAOImmedTransferSupervisor::deploy(const iPrimitiveSettings& settings, tStatus2& status) {
  if (failed(status)) return;
  const auto* typed = objectCast<tAOImmedTransferSettings>(static_cast<const tObject*>(&settings));
  if (typed == nullptr) {
    setStatus(status, kErrWrongClass, kSource, __LINE__);
    return;
  }
  if (typed != &_settings) _settings = *typed;
  if (!_settings.isSound()) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return;
  }
  if (_primitive != nullptr) {
    tAOTransferWords words;
    _settings.primitiveWords(words);
    _primitive->setSettings(words, status);
  }
  _noSoftwareAction = _settings.noSoftwareAction;
  _bankPresent = _settings.bankSupervisorID != tAOImmedTransferSettings::kNoBank;
  _dacLinker.setRuntimeID(_settings.dacSupervisorID);
  _tracker.setEnabled1(_bankPresent, status);
  _tracker.setEnabled4(_bankPresent, status);
  if (_bankPresent) _bankLinker.setRuntimeID(_settings.bankSupervisorID);
}

void tAOImmedTransferSupervisor::link(iPrimitiveSupervisorMap& supervisors, tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kLink, status);
  _linkers.reset(new tMultiLinker);
  if (!_linkers) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  if (!failed(status)) _linkers->add(&_dacLinker, status);
  if (!failed(status) && _bankPresent) _linkers->add(&_bankLinker, status);
  if (!failed(status)) _linkers->linkAll(supervisors, status);
  _tracker.postStep(T::kLink, status);
}

void tAOImmedTransferSupervisor::reserveResource(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kReserveResource, status);
  if (_primitive != nullptr || _factoryObject != nullptr) setStatus(status, kErrNotAllowed, kSource, __LINE__);
  if (!failed(status) && _noSoftwareAction == 0) {
    if (_actions == nullptr) {
      setStatus(status, kErrMissingObject, kSource, __LINE__);
    } else {
      _actions->registerSource(kDoneSource, status);
      _sourceRegistered = !failed(status);
    }
  }
  if (!failed(status)) {
    int32_t code = 0;
    const tClass* record = tClass::forName(_settings.factoryName(), code);
    tObject* made = record == nullptr || code < 0 ? nullptr : record->newInstance(code);
    if (code < 0) {
      setStatus(status, code, kSource, __LINE__);
    } else if (made == nullptr) {
      setStatus(status, kErrMissingObject, kSource, __LINE__);
    }
    if (made != nullptr) {
      _factoryClass = record;
      _factoryObject = made;
      _factory = objectCast<iAOImmedTransferPrimitiveFactory>(made);
      if (_factory == nullptr) setStatus(status, kErrWrongClass, kSource, __LINE__);
    }
    if (!failed(status)) _primitive = _factory->createPrimitive(status);
    if (!failed(status)) {
      tAOTransferWords words;
      _settings.primitiveWords(words);
      _primitive->setSettings(words, status);
    }
    if (!failed(status)) {
      _dacLinker.setTarget(_primitive);
      _bankLinker.setTarget(_primitive);
    }
  }
  if (failed(status)) {
    tScratchStatus scratch(status);
    destroyPrimitive(scratch);
    if (_sourceRegistered) {
      _actions->unregisterSource(kDoneSource, scratch);
      _sourceRegistered = false;
    }
  }
  _tracker.postStep(T::kReserveResource, status);
}

void tAOImmedTransferSupervisor::destroyPrimitive(tStatus2& status) {
  _dacLinker.setTarget(nullptr);
  _bankLinker.setTarget(nullptr);
  if (_factory != nullptr && _primitive != nullptr) _factory->destroyPrimitive(_primitive);
  _primitive = nullptr;
  _factory = nullptr;
  if (_factoryObject != nullptr) {
    int32_t code = 0;
    _factoryClass->deleteInstance(_factoryObject, code);
    if (code < 0) setStatus(status, code, kSource, __LINE__);
  }
  _factoryObject = nullptr;
  _factoryClass = nullptr;
}

void tAOImmedTransferSupervisor::linkResource(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kLinkResource, status);
  if (!_linkers) {
    setStatus(status, kErrMissingObject, kSingularLinkerSource, kSingularLinkerMissingPeerLine);
  } else {
    _linkers->linkResourceAll(status);
  }
  _tracker.postStep(T::kLinkResource, status);
}

void tAOImmedTransferSupervisor::unlinkResource(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kUnlinkResource, status);
  if (_linkers) _linkers->unlinkResourceAll(status);
  _tracker.postStep(T::kUnlinkResource, status);
}

void tAOImmedTransferSupervisor::releaseResource(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kReleaseResource, status);
  destroyPrimitive(status);
  if (_sourceRegistered) {
    tScratchStatus scratch(status);
    _actions->unregisterSource(kDoneSource, scratch);
    _sourceRegistered = false;
  }
  _tracker.postStep(T::kReleaseResource, status);
}

void tAOImmedTransferSupervisor::unlink(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kUnlink, status);
  if (_linkers) _linkers->unlinkAll(status);
  _linkers.reset();
  _tracker.postStep(T::kUnlink, status);
}

void tAOImmedTransferSupervisor::control(uint32_t code, iControlParameterBlock*, iControlParameterBlock*,
                                         tStatus2& status) {
  if (failed(status)) return;
  if (!isGenericControlCode(code) || !_tracker.isCodeEnabled(code)) {
    setStatus(status, kErrUnsupported, kSource, __LINE__);
    return;
  }
  if (_primitive == nullptr) {
    setStatus(status, kErrMissingObject, kAutoControllerSource, kAutoControllerMissingPrimitiveLine);
    return;
  }
  _tracker.preStep(code, status);
  if (code == T::kStop) {
    if (_noSoftwareAction == 0) {
      if (_actions == nullptr) {
        setStatus(status, kErrMissingObject, kSource, __LINE__);
      } else {
        tSoftwareActionForIsDoneEvent done;
        _actions->write(done, status);
      }
    }
  } else {
    tAutoController<iAOImmedTransferPrimitive> step(code, _primitive, _tracker, status);
  }
  _tracker.postStep(code, status);
}

void tAOImmedTransferSupervisor::requestCancel(tStatus2&) {}

void tAOImmedTransferSupervisor::commitCancel(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kCommitCancel, status);
  _tracker.postStep(T::kCommitCancel, status);
}

iOutputStream* tAOImmedTransferSupervisor::getOutputStream(tStatus2& status) {
  if (failed(status)) return nullptr;
  return _primitive;
}

}  // namespace nVQTESSL100
