/*
 * Programs the bridge to push status words into host memory, claims the board interrupt and hands
 * each word to whoever attached for it. The unit owns the push block, its mappings and the read
 * position; the controller owns the handler tables and the masks that decide when the board
 * interrupt is on. An interrupt goes through claim, which takes no lock, then service, which walks
 * the words under the spin lock and ends with the unit's finish. Attach and detach take the same
 * lock, so they cannot change a table in the middle of a walk.
 */
#include "qtm3/bridge/tLintelInterruptController.h"

#include <atomic>

#include "kernel/pool.h"
#include "qtm3/bridge/tLintelDMAChannel.h"
#include "support/status.h"

using namespace nLintelInterrupt;

namespace {

constexpr ULONG kControllerTag = makePoolTag("ahob");
constexpr const char* kSource = "tLintelInterruptController";

// A record that already holds the caller's error, so that a construction
// handed a failed status builds nothing.
tStatus seededRecord(const tStatus2& status) {
  tStatus record;
  if (failed(status)) record.code = status.getCode();
  return record;
}

}  // namespace

// ---------------------------------------------------------------------------
// The register-read unit

void tLintelInterruptUnitBase::disable() { write(kControl, kDisable); }

void tLintelInterruptUnitBase::reset() { write(kControl, kResetAll); }

bool tLintelInterruptUnitBase::claim() {
  // Claim mode 1 takes every interrupt as the board's without reading or masking; finish in this
  // class skips the enable for the same mode.
  if (_claimMode == 1) return true;
  uint32_t pending = read(kPending);
  // All ones: the board is gone, and the interrupt is somebody else's.
  if (pending == 0xFFFFFFFFu || (pending & 0x80000000u) == 0) return false;
  write(kControl, kDisable);
  return true;
}

// Each source has one bit that turns it on and one that turns it off, and one of each pair is
// written, so the mask is the whole new state, not a change to it. Mask 0x200 gives 0x94000600:
// board and auxiliary 0 on, the rest off. Mask 0 gives 0x54000500, the value of kResetAll.
void tLintelInterruptUnitBase::setEnableMask(uint32_t mask) {
  uint32_t value = (mask != 0 ? 0x80000000u : 0x40000000u) | ((mask & (1u << 24)) ? 0x20000000u : 0x10000000u) |
                   ((mask & kAux0) ? 0x200u : 0x100u) | ((mask & kAux1) ? 0x800u : 0x400u) |
                   ((mask & (1u << 25)) ? 0x08000000u : 0x04000000u);
  write(kControl, value);
}

uint32_t tLintelInterruptUnitBase::nextStatusWord() {
  uint32_t word = read(kNextWord);
  // All ones has the follow bit set, so passing it on would keep service looping for as long as
  // the board is gone.
  return word == 0xFFFFFFFFu ? 0 : word;
}

void tLintelInterruptUnitBase::finish() {
  if (_claimMode != 1) write(kControl, kEnable);
}

// ---------------------------------------------------------------------------
// The status-push unit

tLintelInterruptUnit::tLintelInterruptUnit(const tBridgeBlock* bridge, tDMAMemoryAllocator* allocator,
                                           uint8_t claimMode, tStatus& record)
    : tLintelInterruptUnitBase(bridge, claimMode), _allocator(allocator), _map(allocator) {
  if (failed(record)) return;
  tStatusRef status = tStatusRef::of(record);
  if (_allocator == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  write(kControl, kResetAll);
  _touched = 1;
  _allocator->allocate(_block, kPushBlockBytes, kDMAFlagZeroFill, status, 8);
  if (failed(record)) return;
  _system = static_cast<volatile uint8_t*>(mapPartialMdl(_block, kPushBlockBytes, _mappedMdl, status));
  if (failed(record)) return;
  _map.map(_block, 0, kPushBlockBytes, kDMADeviceToHost, status);
  if (failed(record)) return;
  _mapped = 1;
  _map.syncForDevice();
  program();
}

void tLintelInterruptUnit::program() {
  _next = 0;
  _map.rewind();
  write(kPushControl, 0);
  for (uint32_t k = 0; k < kPushClearCount; ++k) nBridgeRegisters::write64(*_bridge, kPushClearFirst + 8 * k, 0);
  _deviceAddress = _map.nextSegment().address;
  nBridgeRegisters::write64(*_bridge, kPushAddress, _deviceAddress);
  // The low bits take the bytes after the status words, bits 10 and up the word count: 88 - 24 =
  // 64 and 6 << 10 = 0x1800, so 0x11840 is written.
  write(kPushControl, (kPushBlockBytes - 4 * _wordCount) | (_wordCount << 10) | 0x10000u);
  write(kControl, kPushProgrammed);
  _programmed = 1;
}

tLintelInterruptUnit::~tLintelInterruptUnit() {
  // The push stops first, and the read-back makes sure that write has reached the board, because
  // the memory it targets is unmapped and freed below.
  if (_programmed) {
    write(kPushControl, 0);
    (void)read(kPushControl);
  }
  if (_mapped) _map.unmap();
  if (_system != nullptr) unmapPartialMdl(_block, _mappedMdl);
  _system = nullptr;
  if (_allocator != nullptr && !_block.isEmpty()) _allocator->free(_block);
  _map.releaseSegments();
  // A unit that never reached the hardware leaves it alone.
  if (_touched) write(kControl, kDisable);
}

void tLintelInterruptUnit::disable() {
  write(kControl, kDisable);
  write(kPushControl, 0);
  (void)read(kPushControl);
}

void tLintelInterruptUnit::reset() {
  write(kControl, kResetAll);
  if (_mapped) program();
}

bool tLintelInterruptUnit::claim() {
  if (_claimMode == 1) return true;
  uint32_t control = read(kControl);
  // The interrupt is the board's when bit 31 is set and bit 0 clear. All ones, as read from a
  // board that is gone, fails on bit 0.
  if ((control & 0x80000000u) == 0 || (control & 1u) != 0) return false;
  write(kControl, kDisable);
  return true;
}

uint32_t tLintelInterruptUnit::nextStatusWord() {
  if (_system == nullptr || _next >= _wordCount) return 0;
  if (_next == 0) {
    _map.syncForCpu(~uint64_t{0});
    std::atomic_thread_fence(std::memory_order_seq_cst);
  }
  // Bytes 05 00 00 10 give 0x10000005, a channel word for channel 5. Building the value byte by
  // byte keeps it independent of host byte order.
  const volatile uint8_t* at = _system + 4 * _next++;
  // The device writes little-endian words.
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

void tLintelInterruptUnit::finish() {
  if (_system != nullptr) {
    _map.syncForDevice();
    for (int k = 0; k < 4; ++k) _system[k] = 0;
  }
  _next = 0;
  write(kControl, kEnable | kPushProgrammed);
}

// ---------------------------------------------------------------------------
// The controller

class tLintelInterruptController::tLock {
 public:
  // The deferred routine already runs at DISPATCH level: it takes the lock
  // in the at-DPC-level form, with no IRQL to raise or give back.
  explicit tLock(tLintelInterruptController& controller)
      : _controller(controller), _atDpcLevel(KeGetCurrentIrql() == DISPATCH_LEVEL) {
    if (_atDpcLevel) {
      KeAcquireSpinLockAtDpcLevel(&_controller._lock);
      return;
    }
    // The old IRQL goes to a local first: writing _savedIrql before the lock is won would
    // overwrite the value another processor still needs for its release.
    KIRQL old;
    KeAcquireSpinLock(&_controller._lock, &old);
    _controller._savedIrql = old;
  }
  ~tLock() {
    if (_atDpcLevel) {
      KeReleaseSpinLockFromDpcLevel(&_controller._lock);
    } else {
      KeReleaseSpinLock(&_controller._lock, _controller._savedIrql);
    }
  }
  tLock(const tLock&) = delete;
  tLock& operator=(const tLock&) = delete;

 private:
  tLintelInterruptController& _controller;
  // Kept from construction, because once the lock is held the IRQL is DISPATCH in both cases and
  // the destructor could no longer tell which release form fits.
  bool _atDpcLevel;
};

void* tLintelInterruptController::operator new(size_t bytes) noexcept {
  return ExAllocatePoolWithTag(NonPagedPoolNx, bytes, kControllerTag);
}

void tLintelInterruptController::operator delete(void* block, size_t) noexcept {
  if (block != nullptr) ExFreePoolWithTag(block, kControllerTag);
}

// _constructionStatus is declared ahead of _unit and so is seeded before the unit's constructor
// tests it and writes its errors there; the member order must stay that way.
tLintelInterruptController::tLintelInterruptController(const tBridgeBlock* bridge, tDMAMemoryAllocator* allocator,
                                                       uint8_t claimMode, uint32_t channelCount, tStatus2& status)
    : _constructionStatus(seededRecord(status)),
      _bridge(bridge),
      _unit(bridge, allocator, claimMode, _constructionStatus) {
  KeInitializeSpinLock(&_lock);
  if (failed(status)) return;
  mergeRecordIntoRef(tStatusRef::of(status), _constructionStatus);
  if (failed(status)) return;
  if (!_channels.resize(channelCount, nullptr)) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
}

tLintelInterruptController::~tLintelInterruptController() = default;

void tLintelInterruptController::attachProxy(iLintelInterruptDispatch* proxy, tStatus2& status) {
  if (failed(status)) return;
  tLock lock(*this);
  _handlerMask |= 1u;
  _proxy = proxy;
  write(kControl, kEnable);
}

void tLintelInterruptController::detachProxy(tStatus2& status) {
  if (failed(status)) return;
  tLock lock(*this);
  _handlerMask &= ~1u;
  if (_handlerMask == 0 && _auxiliaryMask == 0) write(kControl, kDisable);
  _proxy = nullptr;
}

void tLintelInterruptController::attachAux(iLintelAuxInterruptHandler* handler, uint32_t index, tStatus2& status) {
  if (failed(status)) return;
  if (index > 1) {
    setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
    return;
  }
  tLock lock(*this);
  _aux[index] = handler;
  _auxiliaryMask |= index != 0 ? kAux1 : kAux0;
  _unit.setEnableMask(_auxiliaryMask);
}

void tLintelInterruptController::detachAux(uint32_t index, tStatus2& status) {
  if (failed(status)) return;
  if (index > 1) {
    setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
    return;
  }
  tLock lock(*this);
  uint32_t mask = _auxiliaryMask & ~(index != 0 ? kAux1 : kAux0);
  // With the last auxiliary source gone this writes 0x54000500, which turns the whole board
  // interrupt off, so it has to come before the enable below.
  _unit.setEnableMask(mask);
  // The board interrupt stays on for the others.
  if (mask == 0 && _handlerMask != 0) write(kControl, kEnable);
  _auxiliaryMask = mask;
  _aux[index] = nullptr;
}

void tLintelInterruptController::attachDMAChannel(tLintelDMAChannel* channel, uint32_t index, tStatus2& status) {
  if (failed(status)) return;
  if (index >= _channels.size() || index >= kMaxChannels) {
    setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
    return;
  }
  tLock lock(*this);
  _channels[index] = channel;
  // Channel 4 sets 1 << 5 = 0x20. Channel 30 takes bit 31, the last one, which is why the index is
  // held below kMaxChannels: 31 would shift by 32, which is undefined.
  _handlerMask |= 1u << (index + 1);
  write(kControl, kEnable);
}

void tLintelInterruptController::detachDMAChannel(uint32_t index, tStatus2& status) {
  if (failed(status)) return;
  if (index >= _channels.size() || index >= kMaxChannels) {
    setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
    return;
  }
  tLock lock(*this);
  _handlerMask &= ~(1u << (index + 1));
  if (_handlerMask == 0 && _auxiliaryMask == 0) write(kControl, kDisable);
  _channels[index] = nullptr;
}

bool tLintelInterruptController::claim() { return _unit.claim(); }

void tLintelInterruptController::runLocked(void (*operation)(void* context), void* context) {
  tLock lock(*this);
  operation(context);
}

// Proxy, channels and auxiliary handlers are called with the spin lock held. It is not recursive,
// so one that attaches or detaches from inside its call would deadlock.
void tLintelInterruptController::service() {
  tLock lock(*this);
  if (_proxy != nullptr && _unit.pushBlock() != nullptr) _proxy->dispatch(_unit.pushBlock() + 4 * _unit.wordCount());
  // The unit gives 0 after its last word, so the walk ends there even when
  // every word says another follows.
  uint32_t word;
  do {
    word = _unit.nextStatusWord();
    // 0x50000003 names channel 3 and says another word follows. Without bit 28 a word can name
    // both auxiliary sources, as 0xA00 does. Channels out of range or not attached are passed
    // over.
    if (word & kWordIsChannel) {
      uint32_t channel = word & kWordChannelMask;
      if (channel < _channels.size() && _channels[channel] != nullptr) _channels[channel]->interrupt(word);
    } else {
      if ((word & kAux0) && _aux[0] != nullptr) _aux[0]->notify(0);
      if ((word & kAux1) && _aux[1] != nullptr) _aux[1]->notify(1);
    }
  } while (word & kWordFollows);
  _unit.finish();
}
