/*
 * Runs the endpoint's status push: which slots are active, and where each slot's words lie in host
 * memory. The adapter turns single steps into register accesses and checks their indexes; the
 * manager above it keeps the slot geometry, one enabled bit per slot and a descriptor count per
 * slot. construct fixes the geometry, then attachMemory supplies the base that fillSlot and the
 * two address getters need. Filling and terminating are refused while a slot is enabled. The mutex
 * covers enabling, disabling, filling and terminating.
 */
#include "qtm3/bridge/tStatusPushMemoryManager.h"

#include <atomic>

#include "hob/memory.h"
#include "regmaps/qtm3/tQtmEndpointRegMap.h"
#include "support/status.h"
#include "support/tDMAMemory.h"
#include "support/tHardwarePollingTimer.h"

using namespace nStatusPush;

namespace {

// Errors found in the adapter and in the mutex record are reported under these names, apart from
// the manager's own kSource.
constexpr const char* kAdapterSource = "tStatusPushHardwareAdapter";
constexpr const char* kRecordSource = "tBridgeMutexRecord";

// Each wait for a slot to go idle is bounded by one second.
constexpr uint64_t kSlotIdleSeconds = 1;

}  // namespace

// ---------------------------------------------------------------------------
// The adapter

bool tStatusPushHardwareAdapter::usable(tStatus2& status, uint32_t line) {
  if (failed(status)) return false;
  if (_map == nullptr) {
    setStatus(status, kErrMissingObject, kAdapterSource, line);
    return false;
  }
  return true;
}

void tStatusPushHardwareAdapter::stopPushing(tStatus2& status) {
  if (!usable(status, __LINE__)) return;
  _map->reg2004.writeBit1(1, &status, true);
}

void tStatusPushHardwareAdapter::startPushing(tStatus2& status) {
  if (!usable(status, __LINE__)) return;
  _map->reg2004.writeBit0(1, &status, true);
}

uint32_t tStatusPushHardwareAdapter::getSlotCount(tStatus2& status) {
  // All ones cannot be mistaken for a reported size, because the field read below is only eight
  // bits wide.
  if (!usable(status, __LINE__)) return 0xFFFFFFFFu;
  // One register carries both sizes: a value of 0x0410 gives 4 slots here and 16 words in
  // getWordsPerSlot.
  return _map->reg2000.readBits8to15(&status);
}

uint32_t tStatusPushHardwareAdapter::getWordsPerSlot(tStatus2& status) {
  if (!usable(status, __LINE__)) return 0xFFFFFFFFu;
  return _map->reg2000.readBits0to7(&status);
}

void tStatusPushHardwareAdapter::stopSlot(uint32_t slot, tStatus2& status) {
  if (!usable(status, __LINE__)) return;
  if (slot >= kMaxSlots) {
    setStatus(status, kErrIndexOutOfRange, kAdapterSource, __LINE__);
    return;
  }
  _map->regArray2080[slot].writeBit1(1, &status, true);
}

void tStatusPushHardwareAdapter::startSlot(uint32_t slot, tStatus2& status) {
  if (!usable(status, __LINE__)) return;
  if (slot >= kMaxSlots) {
    setStatus(status, kErrIndexOutOfRange, kAdapterSource, __LINE__);
    return;
  }
  _map->regArray2080[slot].writeBit0(1, &status, true);
}

uint32_t tStatusPushHardwareAdapter::isSlotBusy(uint32_t slot, tStatus2& status) {
  // Under an error the read yields all ones: busy.
  if (!usable(status, __LINE__)) return 1;
  // The answer for a bad slot is also busy, so a caller waiting for idle does not take an error
  // for a finished stop.
  if (slot >= kMaxSlots) {
    setStatus(status, kErrIndexOutOfRange, kAdapterSource, __LINE__);
    return 1;
  }
  return _map->regArray2080[slot].readBit0(&status);
}

void tStatusPushHardwareAdapter::programSlotWord(uint32_t slot, uint32_t wordsPerSlot, uint32_t word, uint32_t mode,
                                                 uint32_t address, tStatus2& status) {
  if (!usable(status, __LINE__)) return;
  // Descriptors of all slots lie in one array, slot after slot: with 16 words per slot, word 3 of
  // slot 2 is entry 35. The product is formed in 64 bits so that it cannot wrap past the range
  // check.
  uint64_t index = uint64_t{slot} * wordsPerSlot + word;
  // The word is checked against the slot's own size as well as the array's; otherwise word 16 of
  // slot 2 would silently land on word 0 of slot 3.
  if (slot >= kMaxSlots || word >= wordsPerSlot || index >= kMaxDescriptorWords) {
    setStatus(status, kErrIndexOutOfRange, kAdapterSource, __LINE__);
    return;
  }
  auto& descriptor = _map->regArray2400[index];
  descriptor.setBits30to31(mode, &status);
  descriptor.writeBits0to17(address, &status, true);
}

void tStatusPushHardwareAdapter::setHostAddress(uint32_t high, uint32_t low, tStatus2& status) {
  if (!usable(status, __LINE__)) return;
  _map->reg200C.write(high, &status);
  _map->reg2008.write(low, &status);
}

// ---------------------------------------------------------------------------
// The manager

tStatusPushMemoryManager::tStatusPushMemoryManager(uint32_t simulated, tQtmEndpointRegMap* endpoint,
                                                   tStatus2& status) {
  if (failed(status)) return;
  // _adapter owns the new object and _hardware only points to it, so the rest of the manager works
  // the same with either constructor.
  if (!holdNew(_adapter, new tStatusPushHardwareAdapter(endpoint), status, kSource, __LINE__)) return;
  _hardware = _adapter.get();
  construct(simulated, status);
}

tStatusPushMemoryManager::tStatusPushMemoryManager(uint32_t simulated, iStatusPushHardware* hardware,
                                                   tStatus2& status) {
  if (failed(status)) return;
  if (hardware == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // Not owned: the object must outlive the manager, whose destructor may still call stopPushing on
  // it.
  _hardware = hardware;
  construct(simulated, status);
}

void tStatusPushMemoryManager::construct(uint32_t simulated, tStatus2& status) {
  // Pushing is stopped before anything is set up, in the simulated case too, so the manager starts
  // with no slot enabled and the endpoint told to stop.
  _hardware->stopPushing(status);
  _mutex.create(status);
  if (failed(status)) return;

  uint32_t slots = simulated != 0 ? kSimulatedSlots : _hardware->getSlotCount(status);
  if (failed(status)) return;
  // What the endpoint reports is checked against what it has room for
  // before anything is sized by it.
  if (slots > kMaxSlots) {
    setStatus(status, kErrHardwareTimeout, kSource, __LINE__);
    return;
  }
  // With zero slots one counter is still allocated, which keeps a null result meaning only that
  // memory ran out.
  auto* counts = static_cast<uint32_t*>(_memNewUsingCRT(sizeof(uint32_t) * (slots == 0 ? 1 : slots), kMemNonPaged));
  if (counts == nullptr) {
    setStatus(status, kErrOutOfMemory, kAllocatorSource, kAllocatorLine);
    return;
  }
  for (uint32_t s = 0; s < slots; ++s) counts[s] = 0;

  uint32_t words = simulated != 0 ? kSimulatedWordsPerSlot : _hardware->getWordsPerSlot(status);
  // The slots together must fit the descriptor array, and the 64-bit product keeps a large report
  // from wrapping into range. With no slots there is nothing to fit, so the word count is not
  // judged.
  if (!failed(status) && slots != 0 && (words < kMinWordsPerSlot || uint64_t{slots} * words > kMaxDescriptorWords)) {
    setStatus(status, kErrHardwareTimeout, kSource, __LINE__);
  }
  if (failed(status)) {
    // No member holds the array yet, so the destructor would not free it.
    _memDelete(counts);
    return;
  }
  // The members are set together after the last check, so a failure above leaves none of these
  // sizes half published.
  _descriptorCounts = counts;
  _slotCount = slots;
  _wordsPerSlot = words;
  // The stride counts 32-bit words and is twice the descriptor words. With 4 slots of 16 words it
  // is 32, the total is 32 * 4 * 4 = 512 bytes, and slot 2 begins at word 64, byte 256.
  _slotStride = 2 * words;
  _totalBytes = _slotStride * slots * 4;
}

tStatusPushMemoryManager::~tStatusPushMemoryManager() {
  // When no slot is enabled, the last disableSlot or construct has already asked for the stop.
  if (_enabledSlots != 0 && _hardware != nullptr) {
    tStatus2 dropped;  // the manager goes whatever the endpoint says
    _hardware->stopPushing(dropped);
  }
  _mutex.destroy();
  _memDelete(_descriptorCounts);
}

bool tStatusPushMemoryManager::checkSlot(uint32_t slot, tStatus2& status, uint32_t line) {
  if (failed(status)) return false;
  if (slot >= _slotCount) {
    setStatus(status, kErrIndexOutOfRange, kSource, line);
    return false;
  }
  return true;
}

// Does not look at status itself; callers run checkSlot first, which turns away a status that has
// already failed.
bool tStatusPushMemoryManager::checkMemory(tStatus2& status, uint32_t line) {
  if (_base == nullptr) {
    setStatus(status, kErrMissingObject, kSource, line);
    return false;
  }
  return true;
}

void tStatusPushMemoryManager::attachMemory(tQTM3PageList* pageList, tStatus2& status) {
  if (failed(status)) return;
  if (pageList == nullptr || _hardware == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // Every slot's words are written through the base: the memory must hold
  // them all.
  if (pageList->getSize() < _totalBytes) {
    setStatus(status, kErrValueTooLarge, kSource, __LINE__);
    return;
  }
  void* base = pageList->getKernelPointer(tStatusRef::of(status));
  if (failed(status)) return;
  _memory = pageList;
  _base = static_cast<volatile uint8_t*>(base);
  // The endpoint takes the bus address of the block's start in two halves: 0x123456000 is sent as
  // high 0x1 and low 0x23456000.
  tDMARun run = getContiguousRun(pageList->getBlock(), 0);
  _hardware->setHostAddress(static_cast<uint32_t>(run.address >> 32), static_cast<uint32_t>(run.address), status);
}

tQTM3PageList* tStatusPushMemoryManager::getMemory(uint32_t slot, tStatus2& status) {
  if (!checkSlot(slot, status, __LINE__)) return nullptr;
  return _memory;
}

void tStatusPushMemoryManager::enableSlot(uint32_t slot, tStatus2& status) {
  if (!checkSlot(slot, status, __LINE__)) return;
  tKernelMutexLock lock(_mutex);
  const uint32_t bit = 1u << slot;
  // The first slot also starts pushing as a whole. With no bit set the slot cannot be in use, so
  // only the other branch needs that test.
  if (_enabledSlots == 0) {
    _hardware->startPushing(status);
  } else if (_enabledSlots & bit) {
    setStatus(status, kErrInUse, kSource, __LINE__);
    return;
  }
  // Marked before the wait below: if the slot never goes idle it still counts as enabled, so
  // disableSlot will stop it and, when it was the last, stop pushing too.
  _enabledSlots |= bit;
  _hardware->stopSlot(slot, status);
  {
    // The slot's stop must have taken effect before it starts again. The
    // poll spins: the mutex is held and the bound is short.
    tHardwarePollingTimer timer(kSlotIdleSeconds, kTimerSeconds, &status, kErrHardwareTimeout);
    for (;;) {
      // A failed read counts as busy, so the loop leaves through this branch only on a real idle
      // reading.
      if ((_hardware->isSlotBusy(slot, status) & 1) == 0) {
        timer.conditionMet();
        break;
      }
      if (timer.hasExpired()) break;
    }
  }
  // A timeout reaches this check only through status, which the timer was given together with
  // kErrHardwareTimeout; once it is recorded there, the slot is not started.
  if (!failed(status)) _hardware->startSlot(slot, status);
}

void tStatusPushMemoryManager::disableSlot(uint32_t slot, tStatus2& status) {
  if (!checkSlot(slot, status, __LINE__)) return;
  tKernelMutexLock lock(_mutex);
  if (_enabledSlots == 0) return;
  const uint32_t bit = 1u << slot;
  // Disabling a slot that is not enabled changes nothing and reports no error.
  if (_enabledSlots & bit) {
    _hardware->stopSlot(slot, status);
    // The slot's layout starts over: with a count of 0 its trailer address falls back to word 2.
    _descriptorCounts[slot] = 0;
    _enabledSlots &= ~bit;
  }
  // With slots 0 and 2 enabled the mask is 5; disabling slot 0 leaves 4 and pushing goes on,
  // disabling slot 2 leaves 0 and pushing stops.
  if (_enabledSlots == 0) _hardware->stopPushing(status);
}

void tStatusPushMemoryManager::fillSlot(uint32_t slot, uint32_t value, tStatus2& status) {
  if (!checkSlot(slot, status, __LINE__)) return;
  if (!checkMemory(status, __LINE__)) return;
  tKernelMutexLock lock(_mutex);
  if (_enabledSlots & (1u << slot)) {
    setStatus(status, kErrInUse, kSource, __LINE__);
    return;
  }
  // The cast comes before the addition, so the offset counts words, as _slotStride does, not
  // bytes. The fill covers the count plus three words: for a count of 4 these are words 0 to 6,
  // from the one before the first-word address up to the trailer.
  auto* words = reinterpret_cast<volatile uint32_t*>(_base) + uint64_t{slot} * _slotStride;
  // descriptorCounts stays below wordsPerSlot, so these words stay inside
  // the slot.
  for (uint32_t k = 0; k < _descriptorCounts[slot] + 3; ++k) words[k] = value;
}

void tStatusPushMemoryManager::terminateSlot(uint32_t slot, tStatus2& status) {
  if (!checkSlot(slot, status, __LINE__)) return;
  tKernelMutexLock lock(_mutex);
  if (_enabledSlots & (1u << slot)) {
    setStatus(status, kErrInUse, kSource, __LINE__);
    return;
  }
  // Clears the entry just behind the used ones: with 4 of 16 in use, word 4 gets mode 0 and
  // address 0. A full slot has no such entry and is left alone without an error.
  if (_descriptorCounts[slot] < _wordsPerSlot)
    _hardware->programSlotWord(slot, _wordsPerSlot, _descriptorCounts[slot], 0, 0, status);
}

volatile uint32_t* tStatusPushMemoryManager::getFirstWordAddress(uint32_t slot, tStatus2& status) {
  if (!checkSlot(slot, status, __LINE__) || !checkMemory(status, __LINE__)) return nullptr;
  // Word 0 of the slot is skipped; fillSlot writes it, but the address handed out starts at word
  // 1.
  return reinterpret_cast<volatile uint32_t*>(_base) + uint64_t{slot} * _slotStride + 1;
}

volatile uint32_t* tStatusPushMemoryManager::getTrailerWordAddress(uint32_t slot, tStatus2& status) {
  if (!checkSlot(slot, status, __LINE__) || !checkMemory(status, __LINE__)) return nullptr;
  // The position moves with the descriptor count, for example word 6 for a count of 4, so an
  // address obtained earlier is no longer the trailer once the count changes.
  return reinterpret_cast<volatile uint32_t*>(_base) + uint64_t{slot} * _slotStride + _descriptorCounts[slot] + 2;
}

// ---------------------------------------------------------------------------

tBridgeMutexRecord::tBridgeMutexRecord(const tBridgeBlock* bridge, tStatus2& status) : _bridge(bridge) {
  // The bridge pointer is kept even when construction fails, but the mutex is created only after
  // both checks pass, so status decides whether the record can be used.
  if (failed(status)) return;
  if (bridge == nullptr) {
    setStatus(status, kErrMissingObject, kRecordSource, __LINE__);
    return;
  }
  _mutex.create(status);
}
