/*
 * Runs a software-timed input transfer from creation to teardown. A holder makes it through a
 * factory found by class name, a linker joins it to the timing controller, and a successful stop
 * can write a done event to the software-action stream. Initialization builds the holder and
 * deployment gives it the factory name, and both must come before a reservation. The reserver ties
 * the transfer's lifetime to the announcement of its done source.
 */
#include "supervisors/tInputImmediateTransferSupervisor.h"

#include "toolbox/tAutoController.h"

namespace nVQTESSL100 {

namespace {
using T = tSupervisorStateTracker;
constexpr const char* kSource = tBaseInputImmediateTransferSupervisor::kSource;
}  // namespace

// --- The transfer and its done source ---------------------------------------

void tInputTransferReserver::bind(iRuntimeFacade* facade, const tInputImmediateTransferSettings&, tStatus2& status) {
  tObject* service =
      facade == nullptr ? nullptr : facade->getService(classTokenOf<iSoftwareActionStreamWritable>(), status);
  if (failed(status)) return;
  _actions = objectCast<iSoftwareActionStreamWritable>(service);
  if (_actions == nullptr) setStatus(status, kErrWrongClass, kSource, __LINE__);
}

void tInputTransferReserver::reserve(tStatus2& status) {
  if (failed(status)) return;
  if (_holder == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
  } else if (_holder->transfer() != nullptr) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
  } else {
    _holder->create(status);
  }
  // The source is announced only once the transfer exists. This uses the stream found by bind, so
  // bind must have succeeded before a reservation with a done action.
  if (!failed(status) && noDoneAction == 0) {
    _actions->registerSource(tBaseInputImmediateTransferSupervisor::kDoneSource, status);
    _sourceRegistered = !failed(status);
  }
  // A failed registration also lands here, so a transfer that was just created does not outlive
  // the failed reservation.
  if (failed(status) && _holder != nullptr) {
    tStatus2 dropped;  // the reservation's own error is the one to report
    _holder->destroy(dropped);
  }
}

void tInputTransferReserver::release(tStatus2& status) {
  if (_holder != nullptr) {
    tScratchStatus scratch(status);
    _holder->destroy(scratch);
  }
  // Clearing the flag whatever the outcome keeps a second release from unregistering the source
  // again.
  if (_sourceRegistered) {
    tScratchStatus scratch(status);
    _actions->unregisterSource(tBaseInputImmediateTransferSupervisor::kDoneSource, scratch);
    _sourceRegistered = false;
  }
}

// --- The supervisor -----------------------------------------------------------

void tBaseInputImmediateTransferSupervisor::prepareEnableFlags(tStatus2& status) {
  _tracker.setEnabled1(true, status);
  _tracker.setEnabled2(true, status);
  _tracker.setEnabled3(true, status);
  _tracker.setEnabled4(true, status);
  _tracker.setEnabled4100(false, status);
  _tracker.setEnabled4101(false, status);
  // The linker is added once, however often the flags are prepared. The flag is set only on
  // success, so a failed attempt is repeated on the next call.
  if (!_linkerAdded) {
    addLinker(_linker, status);
    _linkerAdded = !failed(status);
  }
}

void tBaseInputImmediateTransferSupervisor::applySettings(tBaseInputImmediateTransferPrimitive& transfer, tStatus2&) {
  transfer.setSettings(_settings.record);
}

void tBaseInputImmediateTransferSupervisor::setEnableFlags(tStatus2&) {
  // The linker and the reserver keep their own copies of these settings, so a changed setting has
  // no effect on them until this runs again.
  _linker.setRuntimeID(_settings.timingSupervisorID);
  _reserver.noDoneAction = _settings.noDoneAction;
}

void tBaseInputImmediateTransferSupervisor::linkResource(tStatus2& status) {
  // The transfer is made and destroyed with each reservation, so the target is fetched anew here
  // and before unlinking; a pointer kept from an earlier reservation could be stale.
  _linker.setTarget(getPrimitive());
  tFrame::linkResource(status);
}

void tBaseInputImmediateTransferSupervisor::unlinkResource(tStatus2& status) {
  _linker.setTarget(getPrimitive());
  tFrame::unlinkResource(status);
}

// A code the configuration does not enable is refused before anything
// runs: the transfer is not touched and the state stays.
bool tBaseInputImmediateTransferSupervisor::refuseBeforePrimitive(uint32_t code, tStatus2& status) {
  // For example, code 4100 was disabled in prepareEnableFlags and is refused here, while code 3
  // returns false and goes on to the transfer.
  if (_tracker.isCodeEnabled(code)) return false;
  setStatus(status, kErrUnsupported, kSource, kLineDisabled);
  return true;
}

void tBaseInputImmediateTransferSupervisor::afterGenericCode(uint32_t code, tBaseInputImmediateTransferPrimitive&,
                                                             tStatus2& status) {
  // The done event goes out only after a stop that succeeded, and under the same noDoneAction test
  // that decides whether the source is announced.
  if (failed(status) || code != T::kStop || _reserver.noDoneAction != 0) return;
  if (iSoftwareActionStreamWritable* actions = _reserver.actions()) {
    tSoftwareActionForIsDoneEvent done;
    actions->write(done, status);
  } else {
    setStatus(status, kErrMissingObject, kSource, kLineNoStream);
  }
}

void tBaseInputImmediateTransferSupervisor::requestCancel(tStatus2& status) {
  // With no transfer held there is nothing to cancel, and the status stays as it was.
  if (tBaseInputImmediateTransferPrimitive* transfer = getPrimitive()) {
    tScratchStatus scratch(status);
    transfer->abort(scratch);
  }
}

iInputStream* tBaseInputImmediateTransferSupervisor::getInputStream(tStatus2& status) {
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
    // The holder's constructor can fail to store even its empty name. Such a holder is dropped
    // before setHolder, so the reserver never points to it.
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
  // The name is read after the base deploy, from the settings this supervisor holds, and is used
  // at the next creation; a transfer already made is not affected.
  if (!_holder->setName(_settings.factoryName())) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
}

void tInputImmediateTransferSupervisor::tFactoryHolder::create(tStatus2& status) {
  if (failed(status)) return;
  int32_t code = 0;
  const tClass* record = tClass::forName(_factoryName, code);
  // No instance is tried when the lookup failed. A null result without an error code is reported
  // as kErrWrongClass below.
  tObject* made = record == nullptr || code < 0 ? nullptr : record->newInstance(code);
  if (code < 0) {
    setStatus(status, code, kSource, __LINE__);
  } else if (made == nullptr) {
    setStatus(status, kErrWrongClass, kSource, __LINE__);
  }
  if (made == nullptr) return;
  // Class and object are stored before the cast is checked, because destroy needs both to delete
  // an object of the wrong class.
  _factoryClass = record;
  _factoryObject = made;
  _factory = objectCast<iInputImmediateTransferPrimitiveFactory>(made);
  if (_factory == nullptr) {
    setStatus(status, kErrWrongClass, kSource, __LINE__);
    tStatus2 dropped;  // the wrong class is the error to report
    destroy(dropped);
    return;
  }
  // If this fails, the factory stays held; the reserver's failure path calls destroy to remove it.
  _transfer = _factory->createPrimitive(status);
}

void tInputImmediateTransferSupervisor::tFactoryHolder::destroy(tStatus2& status) {
  // The transfer goes first because its factory has to delete it, and the factory object is
  // deleted below. All pointers end up null, so a repeated call, such as the one from the holder's
  // destructor, does nothing.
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
