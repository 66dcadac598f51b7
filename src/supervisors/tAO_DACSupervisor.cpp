/*
 * Takes a task's AO channels through deploy, reservation, control and release. Deploying copies
 * the settings and points one reserver at each entry's channel; reserveResource then reserves them
 * together and collects the primitives in _channels, which runGenericCode steps through. A
 * non-null _channels also serves as the mark that the task is reserved, and deploy and
 * reserveResource decide by it what they allow. Deploy has to come first, since it builds the
 * reservers.
 */
#include "supervisors/tAO_DACSupervisor.h"

#include "supervisors/stepInOrder.h"
#include "supervisors/tEduLAB_AO_DACLeafPool.h"

namespace nVQTESSL100 {

namespace {
constexpr const char* kSource = "tAO_DACSupervisor";
using T = tSupervisorStateTracker;
using nVQTESSP100::iAO_DACPrimitive;
}  // namespace

tPointerArray* tPointerArray::create(size_t count, tStatus2& status) {
  if (failed(status)) return nullptr;
  // Guards the narrowing to uint32_t at the end, where 2^32 would otherwise become 0.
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
    // The block is raw memory; the slots stay null until reserveResource fills them.
    for (size_t i = 0; i < count; ++i) array->items[i] = nullptr;
  }
  array->count = static_cast<uint32_t>(count);
  return array.release();
}

template <class tLeafPool>
tAO_DACSupervisorOf<tLeafPool>::~tAO_DACSupervisorOf() {
  // The array only borrows the primitives, so it goes before the reservers it got them from.
  _channels.reset();
  _reservers.clear();
}

template <class tLeafPool>
bool tAO_DACSupervisorOf<tLeafPool>::hasPrimitive() const {
  return _reservers.resource(0) != nullptr;
}

template <class tLeafPool>
void tAO_DACSupervisorOf<tLeafPool>::initialize(const iPrimitiveSettings& settings, iRuntimeFacade* facade, tStatus2& status) {
  if (failed(status)) return;
  _tracker.setEnabled1(true, status);
  _tracker.setEnabled4(true, status);
  _tracker.preStep(T::kInitialize, status);
  // Must be set before deploy, which passes it on to each reserver.
  _facade = facade;
  deploy(settings, status);
  _tracker.postStep(T::kInitialize, status);
}

template <class tLeafPool>
bool tAO_DACSupervisorOf<tLeafPool>::sameChannels(const tAORefactorDACSettings& other, tStatus2& status) const {
  const uint32_t count = other.getEntryCount(status);
  if (failed(status)) return false;
  const bool sameIdentifiers = _reservers.holdsTheSame(count, [&](uint32_t i) -> const iResourceIdentifier* {
    const tAO_DACChannelEntry* entry = other.getEntry(i, status);
    return entry == nullptr ? nullptr : &entry->identifier;
  });
  // False with a good status means different channels; false with a failed one means the
  // comparison broke off. deploy adds kErrNotAllowed only in the first case.
  if (!sameIdentifiers || failed(status)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const tAO_DACChannelEntry* entry = other.getEntry(i, status);
    if (entry == nullptr || failed(status)) return false;
    if (!sameUse(i, *entry, *_reservers.held(i), status)) return false;
  }
  return true;
}

template <class tLeafPool>
void tAO_DACSupervisorOf<tLeafPool>::pointReservers(tStatus2& status) {
  for (uint32_t i = 0; i < _reservers.count() && !failed(status); ++i) {
    const tAO_DACChannelEntry* entry = _settings.getEntry(i, status);
    if (failed(status)) return;
    // Assigning _settings allocates new entries, so identifier addresses from an earlier deploy no
    // longer hold and the reservers are pointed again, even while reserved. A primitive already
    // held gets its new settings at once; otherwise reserveResource hands them over.
    _reservers.point(i, _facade, channelIdentifier(i, *entry));
    if (iAO_DACPrimitive* channel = _reservers.resource(i)) {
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
  // Checked before _settings is overwritten, so a refusal changes nothing: with two channels
  // reserved, a record of three entries ends here. Passing the supervisor's own settings back
  // skips both the comparison and the copy.
  if (reserved && typed != &_settings && !sameChannels(*typed, status)) {
    if (!failed(status)) setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  if (typed != &_settings) _settings = *typed;
  const uint32_t count = _settings.getEntryCount(status);
  if (failed(status)) return;
  if (!reserved) _reservers.rebuild(count, kSource, status);
  prepareChannels(count, status);
  pointReservers(status);
}

template <class tLeafPool>
void tAO_DACSupervisorOf<tLeafPool>::reserveResource(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kReserveResource, status);
  // A second reservation fails here without returning, so postStep still runs. The block below,
  // with its cleanup, is skipped, and the existing reservation stays intact.
  if (_channels) setStatus(status, kErrNotAllowed, kSource, __LINE__);
  tMultiReserver* multi = _reservers.multi();
  if (multi == nullptr && !failed(status)) setStatus(status, kErrMissingObject, kSource, __LINE__);
  if (!failed(status)) {
    // The array comes before the reservations, so running out of memory for it happens while no
    // channel has been reserved by this call.
    _channels.reset(tPointerArray::create(multi->size(), status));
    if (!failed(status)) multi->reserveAll(status);
    for (uint32_t i = 0; i < _reservers.count() && !failed(status); ++i) {
      // The array is sized by the multi-reserver but filled by the reserver count; this keeps a
      // mismatch from writing past its end.
      if (i >= _channels->count) {
        setStatus(status, kErrNotAllowed, kSource, __LINE__);
        break;
      }
      iAO_DACPrimitive* channel = _reservers.resource(i);
      _channels->items[i] = channel;
      const tAO_DACChannelEntry* entry = _settings.getEntry(i, status);
      if (failed(status)) break;
      nVQTESSP100::tAO_DACSettings values;
      entry->channelSettings(values);
      channel->setSettings(values, status);
    }
    if (failed(status)) {
      _channels.reset();
      // The release reports to a separate status, because the caller's already carries the error
      // that stopped the reservation.
      tScratchStatus scratch(status);
      multi->releaseAll(scratch);
    }
  }
  _tracker.postStep(T::kReserveResource, status);
}

template <class tLeafPool>
void tAO_DACSupervisorOf<tLeafPool>::releaseResource(tStatus2& status) {
  if (failed(status)) return;
  _tracker.preStep(T::kReleaseResource, status);
  // Dropped first, so getChannelArray gives null before the primitives are given back.
  _channels.reset();
  if (tMultiReserver* multi = _reservers.multi()) multi->releaseAll(status);
  _tracker.postStep(T::kReleaseResource, status);
}

template <class tLeafPool>
void tAO_DACSupervisorOf<tLeafPool>::requestCancel(tStatus2& status) {
  if (failed(status)) return;
  // Status is not tested between channels, so an error from one does not end the walk.
  for (uint32_t i = 0; i < _reservers.count(); ++i) {
    if (iAO_DACPrimitive* channel = _reservers.resource(i)) channel->requestCancel(status);
  }
}

template <class tLeafPool>
bool tAO_DACSupervisorOf<tLeafPool>::controlOwnCode(uint32_t code, iControlParameterBlock*, iControlParameterBlock*,
                                       tStatus2& status) {
  if (code != kSetBlockFlag && code != kClearBlockFlag) return false;
  // Only the first channel gets the flag: 1 for code 257, 0 for 258. It must be held by now, as
  // hasPrimitive tests.
  _reservers.resource(0)->setBlockFlag(code == kSetBlockFlag ? 1 : 0, status);
  return true;
}

template <class tLeafPool>
bool tAO_DACSupervisorOf<tLeafPool>::runGenericCode(uint32_t code, tStatus2& status) {
  tPointerArray* channels = _channels.get();
  if (channels == nullptr) {
    setStatus(status, kErrMissingObject, kAutoControllerSource, kAutoControllerMissingPrimitiveLine);
    return false;
  }
  stepInOrder(
      code, channels->count, [channels](uint32_t i) -> iAO_DACPrimitive& { return *channels->items[i]; }, _tracker,
      status);
  return true;
}

// The member bodies are visible only here, so a supervisor over another leaf pool needs its own
// instantiation line.
template class tAO_DACSupervisorOf<tAO_DACLeafPool>;
template class tAO_DACSupervisorOf<tEduLAB_AO_DACLeafPool>;

}  // namespace nVQTESSL100
