#include "supervisors/tEduLAB_AO_DACSupervisor.h"

namespace nVQTESSL100 {

namespace {
constexpr const char* kSource = "tEduLAB_AO_DACSupervisor";
constexpr int32_t kModeChannel = 0;
constexpr int32_t kModeShared = 5;
constexpr uint32_t kSharedShift = 4;
}  // namespace

tEduLAB_AO_DACSupervisor::~tEduLAB_AO_DACSupervisor() { delete[] _selectors; }

uint32_t tEduLAB_AO_DACSupervisor::maskOf(const tAO_DACChannelEntry& entry, tStatus2& status) {
  if (failed(status)) return 0;
  const uint32_t channel = entry.identifier.getIndex();
  if ((entry.s4 != kModeChannel && entry.s4 != kModeShared) || channel >= kChannels) {
    setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
    return 0;
  }
  return 1u << (channel + (entry.s4 == kModeShared ? kSharedShift : 0));
}

void tEduLAB_AO_DACSupervisor::prepareChannels(uint32_t count, tStatus2& status) {
  if (failed(status)) return;
  // The new selectors replace the old ones only when all of them could be
  // made: a reserver may still point at an old one until the reservers are
  // pointed at the new ones right after (a held reservation keeps its own
  // copy of the chain it was made under).
  tSelector* made = nullptr;
  if (count != 0) {
    made = new tSelector[count];
    if (made == nullptr) {
      setStatus(status, kErrOutOfMemory, kSource, __LINE__);
      return;
    }
  }
  for (uint32_t i = 0; i < count && !failed(status); ++i) {
    const tAO_DACChannelEntry* entry = _settings.getEntry(i, status);
    if (failed(status)) break;
    made[i].channel = entry->identifier;
    if (!made[i].channel.isSound()) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    made[i].mask.setMask(maskOf(*entry, status));
    made[i].channel.setNextIdentifier(&made[i].mask);
  }
  if (failed(status)) {
    delete[] made;
    return;
  }
  delete[] _selectors;
  _selectors = made;
  _selectorCount = count;
}

const iResourceIdentifier* tEduLAB_AO_DACSupervisor::channelIdentifier(uint32_t i, const tAO_DACChannelEntry&) {
  return i < _selectorCount ? &_selectors[i].channel : nullptr;
}

bool tEduLAB_AO_DACSupervisor::sameUse(uint32_t, const tAO_DACChannelEntry& entry, const iResourceIdentifier& held,
                                       tStatus2& status) const {
  const auto* heldMask = objectCast<tMaskedIdentifier>(static_cast<const tObject*>(held.getNextIdentifier()));
  const uint32_t mask = maskOf(entry, status);
  return heldMask != nullptr && heldMask->getMask() == mask;
}

}  // namespace nVQTESSL100
