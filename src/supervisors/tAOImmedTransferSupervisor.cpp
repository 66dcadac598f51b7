/*
 * Makes and destroys the transfer primitive, and steers its links to the DAC and bank supervisors.
 * The reserver owns the factory object and, through it, the primitive; it must be bound to the
 * action stream before a reservation that announces a done source. The supervisor derives its
 * enabled codes and linked peers from the settings. Stop is turned into a done event on the stream
 * instead of a call on the primitive.
 */
#include "supervisors/tAOImmedTransferSupervisor.h"

#include "toolbox/tAutoController.h"

namespace nVQTESSL100 {

namespace {
constexpr const char* kSource = "tAOImmedTransferSupervisor";
constexpr uint32_t kDoneSource = tAOImmedTransferSupervisor::kDoneSource;
using T = tSupervisorStateTracker;
}  // namespace

// --- The transfer primitive and its done source ----------------------------

tAOImmedTransferReserver::~tAOImmedTransferReserver() {
  // A destructor has nobody to report to, so this status is discarded.
  tStatus2 dropped;
  destroyPrimitive(dropped);
}

void tAOImmedTransferReserver::bind(iRuntimeFacade* facade, const tAOImmedTransferSettings&, tStatus2& status) {
  tObject* service =
      facade == nullptr ? nullptr : facade->getService(classTokenOf<iSoftwareActionStreamWritable>(), status);
  // The stream is required even when noSoftwareAction is set, since that word is not looked at
  // here.
  if (failed(status)) return;
  _actions = objectCast<iSoftwareActionStreamWritable>(service);
  if (_actions == nullptr) setStatus(status, kErrWrongClass, kSource, __LINE__);
}

void tAOImmedTransferReserver::reserve(tStatus2& status) {
  if (failed(status)) return;
  // The error does not return at once: it skips the steps below and ends in the common cleanup,
  // which also lets go of what was held.
  if (_primitive != nullptr || _factoryObject != nullptr) setStatus(status, kErrNotAllowed, kSource, __LINE__);
  if (!failed(status) && noSoftwareAction == 0) {
    if (_actions == nullptr) {
      setStatus(status, kErrMissingObject, kSource, __LINE__);
    } else {
      _actions->registerSource(kDoneSource, status);
      // Recorded only on success, so that release does not unregister a source the stream refused.
      _sourceRegistered = !failed(status);
    }
  }
  if (!failed(status)) {
    int32_t code = 0;
    const tClass* record = tClass::forName(_settings->factoryName(), code);
    tObject* made = record == nullptr || code < 0 ? nullptr : record->newInstance(code);
    if (code < 0) {
      setStatus(status, code, kSource, __LINE__);
    } else if (made == nullptr) {
      setStatus(status, kErrMissingObject, kSource, __LINE__);
    }
    // An instance is stored even if an error came with it, because the cleanup can delete only
    // what _factoryObject holds.
    if (made != nullptr) {
      // The class record is kept because the factory object has to be deleted through the class
      // that made it.
      _factoryClass = record;
      _factoryObject = made;
      _factory = objectCast<iAOImmedTransferPrimitiveFactory>(made);
      if (_factory == nullptr) setStatus(status, kErrWrongClass, kSource, __LINE__);
    }
    if (!failed(status)) _primitive = _factory->createPrimitive(status);
  }
  if (failed(status)) {
    tScratchStatus scratch(status);
    release(scratch);
  }
}

void tAOImmedTransferReserver::release(tStatus2& status) {
  // No check of status comes first, so release also does its work after an earlier failure.
  destroyPrimitive(status);
  if (_sourceRegistered) {
    tScratchStatus scratch(status);
    _actions->unregisterSource(kDoneSource, scratch);
    // Clearing the flag makes a second release harmless to the stream.
    _sourceRegistered = false;
  }
}

void tAOImmedTransferReserver::destroyPrimitive(tStatus2& status) {
  // The primitive goes before its factory, since the factory is what destroys it. The null checks
  // let this run on a partly finished reservation or twice in a row.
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

// --- The supervisor -----------------------------------------------------------

void tAOImmedTransferSupervisor::prepareEnableFlags(tStatus2& status) {
  _tracker.setEnabled3(true, status);
  // The flag keeps a later call from adding the same two linkers again.
  if (!_peersAdded) {
    addLinker(_dac, status);
    addLinker(_bank, status);
    _peersAdded = !failed(status);
  }
}

void tAOImmedTransferSupervisor::applySettings(iAOImmedTransferPrimitive& primitive, tStatus2& status) {
  // The local array may go out of scope after the call because the shared base class copies the
  // words.
  tAOTransferWords words;
  _settings.primitiveWords(words);
  primitive.setSettings(words, status);
}

void tAOImmedTransferSupervisor::setEnableFlags(tStatus2& status) {
  _reserver.noSoftwareAction = _settings.noSoftwareAction;
  // One id decides everything about the bank. An id of 5 enables codes 1 and 4 and links
  // supervisor 5; kNoBank disables both codes and leaves the link out.
  const bool bankPresent = _settings.bankSupervisorID != tAOImmedTransferSettings::kNoBank;
  _dac.setRuntimeID(_settings.dacSupervisorID);
  _tracker.setEnabled1(bankPresent, status);
  _tracker.setEnabled4(bankPresent, status);
  // Takes effect at the next link, which copies it, so changing it between link and unlink does
  // not unbalance the pair.
  _bank.wanted = bankPresent;
  if (bankPresent) _bank.setRuntimeID(_settings.bankSupervisorID);
}

bool tAOImmedTransferSupervisor::refuseBeforePrimitive(uint32_t code, tStatus2& status) {
  // False lets the code go ahead; true means it was refused and status says why.
  if (_tracker.isCodeEnabled(code)) return false;
  setStatus(status, kErrUnsupported, kSource, __LINE__);
  return true;
}

// Code 3 ends the write: the action stream hears of it, and the primitive's
// own stop is not run.
bool tAOImmedTransferSupervisor::runGenericCode(uint32_t code, tStatus2& status) {
  // Other codes take the frame's usual route.
  if (code != T::kStop) return tFrame::runGenericCode(code, status);
  if (_reserver.noSoftwareAction == 0) {
    if (iSoftwareActionStreamWritable* actions = _reserver.actions()) {
      tSoftwareActionForIsDoneEvent done;
      actions->write(done, status);
    } else {
      // A task that expects a done event but has no stream gets an error, not a silent stop.
      setStatus(status, kErrMissingObject, kSource, __LINE__);
    }
  }
  return true;
}

void tAOImmedTransferSupervisor::commitCancel(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kCommitCancel, status);
  _tracker.postStep(T::kCommitCancel, status);
}

iOutputStream* tAOImmedTransferSupervisor::getOutputStream(tStatus2& status) {
  if (failed(status)) return nullptr;
  // The stream is the reserver's primitive itself, lent to the caller and valid until the
  // reservation is released.
  return getPrimitive();
}

}  // namespace nVQTESSL100
