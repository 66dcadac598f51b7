#include "supervisors/tAO_DACSupervisor.h"

#include "supervisors/tEduLAB_AO_DACLeafPool.h"

namespace nVQTESSL100 {

namespace {
constexpr const char* kSource = "tAO_DACSupervisor";
using T = tSupervisorStateTracker;
using nVQTESSP100::iAO_DACPrimitive;
}  // namespace

tPointerArray* tPointerArray::create(size_t count, tStatus2& status) {
  if (failed(status)) return nullptr;
  if (count > UINT32_MAX) {
    setStatus(status, kErrCountTooLarge, kSource, __LINE__);
    return nullptr;
  }
  tModulePtr<tPointerArray> array(new tPointerArray);
  if (!array) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return nullptr;
  }
  if (count != 0) {
    void* block = _memNewUsingCRT(count * sizeof(iAO_DACPrimitive*), kMemNonPaged);
    if (block == nullptr) {
      setStatus(status, kErrOutOfMemory, kSource, __LINE__);
      return nullptr;
    }
    array->items = static_cast<iAO_DACPrimitive**>(block);
    for (size_t i = 0; i < count; ++i) array->items[i] = nullptr;
  }
  array->count = static_cast<uint32_t>(count);
  return array.release();
}

template <class tLeafPool>
tAO_DACSupervisorOf<tLeafPool>::~tAO_DACSupervisorOf() {
  _channels.reset();
  _multi.reset();
  releaseReservers();
}

template <class tLeafPool>
void tAO_DACSupervisorOf<tLeafPool>::releaseReservers() {
  // Each reserver still holding a channel gives it back as it goes.
  delete[] _reservers;
  _reservers = nullptr;
  _reserverCount = 0;
}

template <class tLeafPool>
bool tAO_DACSupervisorOf<tLeafPool>::hasPrimitive() const {
  return _reserverCount != 0 && _reservers[0].reserver.getResource() != nullptr;
}

template <class tLeafPool>
void tAO_DACSupervisorOf<tLeafPool>::initialize(const iPrimitiveSettings& settings, iRuntimeFacade* facade, tStatus2& status) {
  if (failed(status)) return;
  _tracker.setEnabled1(true, status);
  _tracker.setEnabled4(true, status);
  _tracker.preStep(T::kInitialize, status);
  _facade = facade;
  deploy(settings, status);
  _tracker.postStep(T::kInitialize, status);
}

template <class tLeafPool>
bool tAO_DACSupervisorOf<tLeafPool>::sameChannels(const tAORefactorDACSettings& other, tStatus2& status) const {
  const uint32_t count = other.getEntryCount(status);
  if (failed(status)) return false;
  if (count != _reserverCount) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const iResourceIdentifier* held = _reservers[i].reserver.getReservedIdentifier();
    const tAO_DACChannelEntry* entry = other.getEntry(i, status);
    if (failed(status)) return false;
    if (held == nullptr || !held->equalTo(&entry->identifier) || !entry->identifier.equalTo(held)) return false;
    if (!sameUse(i, *entry, *held, status)) return false;
  }
  return true;
}

template <class tLeafPool>
void tAO_DACSupervisorOf<tLeafPool>::rebuildReservers(uint32_t count, tStatus2& status) {
  _multi.reset();
  releaseReservers();
  if (count != 0) {
    _reservers = new tChannelReserver[count];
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

template <class tLeafPool>
void tAO_DACSupervisorOf<tLeafPool>::pointReservers(tStatus2& status) {
  for (uint32_t i = 0; i < _reserverCount && !failed(status); ++i) {
    const tAO_DACChannelEntry* entry = _settings.getEntry(i, status);
    if (failed(status)) return;
    tSingularReserver<tLeafPool>& reserver = _reservers[i].reserver;
    reserver.setFacade(_facade);
    reserver.setIdentifier(channelIdentifier(i, *entry));
    if (iAO_DACPrimitive* channel = reserver.getResource()) {
      nVQTESSP100::tAO_DACSettings values;
      entry->channelSettings(values);
      channel->setSettings(values, status);
    }
  }
}

template <class tLeafPool>
void tAO_DACSupervisorOf<tLeafPool>::deploy(const iPrimitiveSettings& settings, tStatus2& status) {
  if (failed(status)) return;
  const auto* typed = objectCast<tAORefactorDACSettings>(static_cast<const tObject*>(&settings));
  if (typed == nullptr) {
    setStatus(status, kErrWrongClass, kSource, __LINE__);
    return;
  }
  const bool reserved = _channels.get() != nullptr;
  if (reserved && typed != &_settings && !sameChannels(*typed, status)) {
    if (!failed(status)) setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  if (typed != &_settings) _settings = *typed;
  const uint32_t count = _settings.getEntryCount(status);
  if (failed(status)) return;
  if (!reserved) rebuildReservers(count, status);
  prepareChannels(count, status);
  pointReservers(status);
}

template <class tLeafPool>
void tAO_DACSupervisorOf<tLeafPool>::reserveResource(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kReserveResource, status);
  if (_channels) setStatus(status, kErrNotAllowed, kSource, __LINE__);
  if (!_multi && !failed(status)) setStatus(status, kErrMissingObject, kSource, __LINE__);
  if (!failed(status)) {
    _channels.reset(tPointerArray::create(_multi->size(), status));
    if (!failed(status)) _multi->reserveAll(status);
    for (uint32_t i = 0; i < _reserverCount && !failed(status); ++i) {
      if (i >= _channels->count) {
        setStatus(status, kErrNotAllowed, kSource, __LINE__);
        break;
      }
      iAO_DACPrimitive* channel = _reservers[i].reserver.getResource();
      _channels->items[i] = channel;
      const tAO_DACChannelEntry* entry = _settings.getEntry(i, status);
      if (failed(status)) break;
      nVQTESSP100::tAO_DACSettings values;
      entry->channelSettings(values);
      channel->setSettings(values, status);
    }
    if (failed(status)) {
      _channels.reset();
      tScratchStatus scratch(status);
      _multi->releaseAll(scratch);
    }
  }
  _tracker.postStep(T::kReserveResource, status);
}

template <class tLeafPool>
void tAO_DACSupervisorOf<tLeafPool>::releaseResource(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kReleaseResource, status);
  _channels.reset();
  if (_multi) _multi->releaseAll(status);
  _tracker.postStep(T::kReleaseResource, status);
}

template <class tLeafPool>
void tAO_DACSupervisorOf<tLeafPool>::requestCancel(tStatus2& status) {
  if (failed(status)) return;
  for (uint32_t i = 0; i < _reserverCount; ++i) {
    if (iAO_DACPrimitive* channel = _reservers[i].reserver.getResource()) channel->requestCancel(status);
  }
}

template <class tLeafPool>
bool tAO_DACSupervisorOf<tLeafPool>::controlOwnCode(uint32_t code, iControlParameterBlock*, iControlParameterBlock*,
                                       tStatus2& status) {
  if (code != kSetBlockFlag && code != kClearBlockFlag) return false;
  _reservers[0].reserver.getResource()->setBlockFlag(code == kSetBlockFlag ? 1 : 0, status);
  return true;
}

// Every channel steps in order. A do step (commit, start, arm) that fails
// stops the later channels, and the channels done before it are undone
// newest first (when the undoing code is enabled); the failing channel
// undoes its own half-done step. Uncommit reaches every channel whatever
// the others reported; stop and disarm stop at the first failure.
template <class tLeafPool>
bool tAO_DACSupervisorOf<tLeafPool>::runGenericCode(uint32_t code, tStatus2& status) {
  tPointerArray* channels = _channels.get();
  if (channels == nullptr) {
    setStatus(status, kErrMissingObject, kAutoControllerSource, kAutoControllerMissingPrimitiveLine);
    return false;
  }
  const uint32_t n = channels->count;
  switch (code) {
    case T::kCommit:
    case T::kStart:
    case T::kArm: {
      uint32_t done = 0;
      for (; done < n; ++done) {
        iAO_DACPrimitive& channel = *channels->items[done];
        if (code == T::kCommit) channel.commit(status);
        if (code == T::kStart) channel.start(status);
        if (code == T::kArm) channel.arm(status);
        if (failed(status)) break;
      }
      if (failed(status)) {
        const bool undo = code == T::kCommit ? _tracker.isEnabled4()
                          : code == T::kStart ? _tracker.isEnabled3()
                                              : _tracker.isEnabled4101();
        while (undo && done > 0) {
          iAO_DACPrimitive& channel = *channels->items[--done];
          tStatus2 dropped;
          if (code == T::kCommit) channel.uncommit(dropped);
          if (code == T::kStart) channel.stop(dropped);
          if (code == T::kArm) channel.disarm(dropped);
        }
      }
      break;
    }
    case T::kUncommit:
      for (uint32_t i = 0; i < n; ++i) {
        tScratchStatus scratch(status);
        channels->items[i]->uncommit(scratch);
      }
      break;
    default:  // stop, disarm
      for (uint32_t i = 0; i < n && !failed(status); ++i) {
        tScratchStatus scratch(status);
        if (code == T::kStop) channels->items[i]->stop(scratch);
        if (code == T::kDisarm) channels->items[i]->disarm(scratch);
      }
      break;
  }
  return true;
}

template class tAO_DACSupervisorOf<tAO_DACLeafPool>;
template class tAO_DACSupervisorOf<tEduLAB_AO_DACLeafPool>;

}  // namespace nVQTESSL100
