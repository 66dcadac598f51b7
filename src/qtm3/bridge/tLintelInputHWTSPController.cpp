#include "qtm3/bridge/tLintelInputHWTSPController.h"

#include <cstring>

#include "hob/time.h"
#include "qtm3/bridge/tStatusPushMemoryManager.h"
#include "regmaps/qtm3/tStreamCircuitRegMap.h"
#include "support/deviceWrittenMemory.h"
#include "support/status.h"
#include "support/tHardwarePollingTimer.h"

using namespace nInputHWTSP;

namespace {

// The bound of each wait on the hardware (the channel's start, the
// circuit's stop, the channel's end): 1 in time unit 4.
constexpr uint64_t kHardwareWaitSeconds = 1;

// Device-written memory, little-endian, at any alignment: acquire byte
// loads, so the samples of an entry whose sequence word was seen are whole.
uint32_t load32(volatile const uint8_t* at) { return nDeviceMemory::loadLittle32(at); }
uint16_t load16(volatile const uint8_t* at) { return nDeviceMemory::loadLittle16(at); }

// Where a read that found no new sample reports it: the warning comes on
// every such read, so it points at fixed details rather than copying them.
constinit tStatus2FixedSource kNoNewSampleSource{kModuleComponent, tLintelInputHWTSPController::kReportSource,
                                                __LINE__};

uint32_t greatestCommonDivisor(uint32_t a, uint32_t b) {
  while (b != 0) {
    uint32_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

}  // namespace

// ---------------------------------------------------------------------------
// Resolvers

void tQTM3AI_HWTSPErrorResolver::resolveBits(uint32_t statusWord, tStatus2& status, const char* source) {
  if (failed(status)) return;
  if (statusWord & (1u << 26)) setStatus(status, kErrHWTSPStatusBit26, source, kBit26Line);
  else if (statusWord & (1u << 25)) setStatus(status, kErrHWTSPStatusBit25, source, kBit25Line);
  else if (statusWord & (1u << 24)) setStatus(status, kErrHWTSPSampleMissed, source, kBit24Line);
}

void tQTM3AI_HWTSPErrorResolver::resolve(uint32_t statusWord, uint32_t, uint32_t, tStatus2& status) {
  resolveBits(statusWord, status, kSource);
}

void tQuartzAI_HWTSPErrorResolver::resolve(uint32_t statusWord, uint32_t expectedCounter, uint32_t ringEntries,
                                           tStatus2& status) {
  if (failed(status)) return;
  if (counterSteps(expectedCounter, statusWord) > ringEntries) {
    setStatus(status, kErrHWTSPSampleMissed, kSource, kGapLine);
    return;
  }
  resolveBits(statusWord, status, kSource);
}

// ---------------------------------------------------------------------------
// Construction

tLintelInputHWTSPController::tLintelInputHWTSPController(tStatusPushMemoryManager* memory, uint32_t slot,
                                                         iHWTSPErrorResolver* resolver, tLintelDMAChannel* channel,
                                                         tStreamCircuitRegMap* circuit, uint32_t sglPageSize,
                                                         uint32_t transferGranule, iSync* counterEvent,
                                                         tDMAMemoryAllocator* allocator, tStatus2& status)
    : _resolver(resolver),
      _circuit(circuit),
      _slot(slot),
      _memory(memory),
      _channel(channel),
      _counterEvent(counterEvent),
      _sglPageSize(sglPageSize),
      _transferGranule(transferGranule),
      _map(allocator) {
  if (failed(status)) return;
  if (memory == nullptr || channel == nullptr || circuit == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // The byte-count wait and every abort signal it: a controller that cannot
  // have it is not built.
  _entryEvent = syncOpen(tSyncParameters{1, 2, 12, 0}, nullptr);
  if (_entryEvent == nullptr) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return;
  }
  _minimumRingBytes = _circuit->reg814.read(&status);
  _sgl.initialize(allocator, _sglPageSize, status);
}

tLintelInputHWTSPController::~tLintelInputHWTSPController() {
  // A channel still armed with this client would call into freed memory.
  if (_channel != nullptr && _channel->client() == this) {
    tStatus2 dropped;  // the controller goes whatever the channel says
    _channel->disarm(dropped);
  }
  if (_entryEvent != nullptr) syncClose(_entryEvent);
  _map.releaseSegments();
  _sgl.reset();
}

// ---------------------------------------------------------------------------
// Attach and detach

void tLintelInputHWTSPController::attachDMAChannel(tStatus2& status) {
  if (failed(status)) return;
  uint32_t index = _channel->getIndex();
  // The field has ten bits; a wider index would name another channel.
  if (index > 0x3FF) {
    setStatus(status, kErrValueTooLarge, kSource, __LINE__);
    return;
  }
  _circuit->regArray904B[0].writeBits12to21(index, &status);
  _channel->arm(this, status);
  if (failed(status)) return;

  if (_settings.sampleBytes == kUnset) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  // The minimum comes from the hardware: the doubling is bounded by what
  // the counter arithmetic and a 32-bit ring size can carry.
  const uint64_t entry = uint64_t{_settings.sampleBytes} + 4;
  uint64_t entries = 1;
  while (entries * entry < _minimumRingBytes && entries < kMaxRingEntries) entries *= 2;
  if (entries * entry < _minimumRingBytes || entries * entry > 0xFFFFFFFFu) {
    setStatus(status, kErrValueTooLarge, kSource, __LINE__);
    return;
  }
  _ringEntries = static_cast<uint32_t>(entries);
  _ringBytes = static_cast<uint32_t>(entries * entry);
}

void tLintelInputHWTSPController::attachHostBuffer(tQTM3PageList& pageList, tStatus2& status) {
  if (failed(status)) return;
  // The list describes the ring and nothing beyond it, so that the device
  // wraps where the ring indices do.
  if (_ringBytes == 0) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  if (pageList.getSize() < _ringBytes) {
    setStatus(status, kErrValueTooLarge, kSource, __LINE__);
    return;
  }
  tStatusRef ref = tStatusRef::of(status);
  _map.map(pageList.getBlock(), 0, _ringBytes, kDMADeviceToHost, ref);
  if (failed(status)) return;
  _map.rewind();
  _sgl.addDMAMap(_map, status);
  _sgl.finalize(status);
  void* base = pageList.getKernelPointer(ref);
  if (failed(status)) return;
  _ringBase = static_cast<volatile uint8_t*>(base);
  _hostBufferBytes = _ringBytes;
}

void tLintelInputHWTSPController::detachHostBuffer() {
  _ringBase = nullptr;
  _hostBufferBytes = 0;
  _sgl.reset();
  _map.unmap();
}

void tLintelInputHWTSPController::unbind(tStatus2& status) {
  _ringEntries = 0;
  _channel->disarm(status);
}

void tLintelInputHWTSPController::abort() {
  _abort = 1;
  if (_entryEvent != nullptr) _entryEvent->signal();
  if (_counterEvent != nullptr) _counterEvent->signal();
}

void tLintelInputHWTSPController::onStatusBit25() {
  if (_entryEvent != nullptr) _entryEvent->signal();
}

// ---------------------------------------------------------------------------
// Configure and restore

bool tLintelInputHWTSPController::layoutFits() const {
  const tInputHWTSPSettings& s = _settings;
  // Every sample slot the copy reads must lie inside the entry's sample
  // bytes, and a sample must fit its slot.
  if (s.slotSize != 2 && s.slotSize != 4) return false;
  if (s.sampleWidth != 2 && s.sampleWidth != 4) return false;
  if (s.sampleWidth > s.slotSize || s.sampleBytes == kUnset) return false;
  return uint64_t{s.samplesPerEntry} * s.slotSize <= s.sampleBytes;
}

void tLintelInputHWTSPController::configure(tStatus2& status) {
  if (failed(status)) return;
  switch (_settings.counterWaitMode) {
    case kWaitSpin: _counterWait = &tLintelInputHWTSPController::spinCounterWait; break;
    case kWaitYield: _counterWait = &tLintelInputHWTSPController::yieldCounterWait; break;
    case kWaitEvent:
      if (_counterEvent == nullptr) {
        setStatus(status, kErrMissingObject, kSource, __LINE__);
        return;
      }
      _counterWait = &tLintelInputHWTSPController::eventCounterWait;
      break;
    default: setStatus(status, kErrIndexOutOfRange, kSource, __LINE__); return;
  }
  switch (_settings.entryWaitMode) {
    case kWaitSpin: _entryWait = &tLintelInputHWTSPController::spinEntryWait; break;
    case kWaitYield: _entryWait = &tLintelInputHWTSPController::yieldEntryWait; break;
    case kWaitEvent:
      if (_entryEvent == nullptr) {
        setStatus(status, kErrMissingObject, kSource, __LINE__);
        return;
      }
      _entryWait = &tLintelInputHWTSPController::countEntryWait;
      break;
    default: setStatus(status, kErrIndexOutOfRange, kSource, __LINE__); return;
  }
  // The sample layout changed since the ring was sized, or reads would run
  // past an entry.
  if (uint64_t{_ringBytes} != (uint64_t{_settings.sampleBytes} + 4) * _ringEntries || !layoutFits()) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }

  // A second configure before the restore keeps what the first one found,
  // so that the restore puts the circuit back as it was.
  const bool save = !_saved;
  tStatus2* s = &status;
  uint32_t was = _circuit->reg81C.read(s);
  if (save) _saved81C = was;
  const uint32_t entry = entryBytes();
  uint32_t granule = entry;
  if (entry > _transferGranule && _transferGranule != 0) granule = greatestCommonDivisor(entry, _transferGranule);
  _circuit->reg81C.writeBits0to15(granule & 0xFFFF, s);
  was = _circuit->reg828.readBits0to1(s);
  if (save) _saved828 = was;
  _circuit->reg828.writeBits0to1(0, s);
  was = _circuit->reg820.readBit31(s);
  if (save) _saved820 = was;
  _circuit->reg820.writeBit31(1, s);
  _circuit->reg838.write(0, s);
  _circuit->readBack(s);
  if (!failed(status)) _saved = true;
}

void tLintelInputHWTSPController::restoreStreamCircuit(tStatus2& status) {
  if (!_saved) return;
  tScratchStatus scratch(status);
  tStatus2* s = scratch.pointer();
  _circuit->reg828.writeBits0to1(_saved828, s);
  _circuit->reg820.writeBit31(_saved820, s);
  _circuit->reg81C.write(_saved81C, s);
  _circuit->readBack(s);
  if (!failed(scratch.status())) _saved = false;
}

// ---------------------------------------------------------------------------
// Start and stop

bool tLintelInputHWTSPController::ready(tStatus2& status, uint32_t line) {
  if (failed(status)) return false;
  // After a detach there is no ring to index, and a ring sized again since
  // the buffer was described is not the one the device writes.
  if (_ringEntries == 0 || _ringBase == nullptr || uint64_t{_ringBytes} != _hostBufferBytes) {
    setStatus(status, kErrNotAllowed, kSource, line);
    return false;
  }
  return true;
}

void tLintelInputHWTSPController::start(tStatus2& status) {
  if (!ready(status, __LINE__)) return;
  // The device is stopped: the ring is the host's alone.
  std::memset(const_cast<uint8_t*>(_ringBase), 0, _ringBytes);
  _abort = 0;
  _currentCounter = _settings.offsetCounterMode != 0 ? kCounterMask : 0;
  _readIndex = _ringEntries - 1;
  _lastCounter = _currentCounter;

  _memory->fillSlot(_slot, _currentCounter, status);
  _memory->terminateSlot(_slot, status);
  _pushedWord = _memory->getFirstWordAddress(_slot, status);
  // fillSlot refuses an enabled slot, so from here on an enabled slot is
  // this start's doing.
  bool slotEnabled = !failed(status);
  _memory->enableSlot(_slot, status);
  bool circuitStarted = false;
  bool channelStarted = false;
  if (!failed(status)) {
    _circuit->reg800.writeBit2(1, &status);
    _circuit->reg800.writeBit0(1, &status);
    circuitStarted = true;
    _map.syncForDevice();
    _consumedBytes = 0;
    tLintelSGLStart first = _sgl.getStart();
    _channel->start(tLintelDMADescriptor{first.deviceAddress, first.byteCount}, 1, status);
    channelStarted = !failed(status);
    {
      tHardwarePollingTimer timer(kHardwareWaitSeconds, kTimerSeconds, &status, kErrHardwareTimeout);
      timer.waitUntil([&] { return (_channel->getStatus() & kDMAChannelRunningBit) != 0; });
    }
    if (!failed(status)) {
      _circuit->reg800.writeBit8(1, &status);
      _circuit->reg810W.write(_ringBytes, &status);
      _readsSinceStart = 0;
    }
  }
  if (failed(status)) undoStart(slotEnabled, circuitStarted, channelStarted, status);
}

void tLintelInputHWTSPController::undoStart(bool slotEnabled, bool circuitStarted, bool channelStarted,
                                            tStatus2& status) {
  // A later start must find the slot disabled and the engines stopped.
  if (channelStarted) {
    tScratchStatus scratch(status);
    _channel->stop(scratch);
  }
  if (circuitStarted) {
    tScratchStatus scratch(status);
    _circuit->reg800.writeBit11(1, scratch.pointer());
  }
  if (slotEnabled) {
    tScratchStatus scratch(status);
    _memory->disableSlot(_slot, scratch);
  }
}

void tLintelInputHWTSPController::stop(tStatus2& status) {
  if (failed(status)) return;
  _circuit->reg800.writeBit11(1, &status);
  {
    tHardwarePollingTimer timer(kHardwareWaitSeconds, kTimerSeconds, &status, kErrHardwareTimeout);
    timer.waitUntil([&] { return _circuit->reg800.readBit10(&status) != 0; });
  }
  if (!failed(status)) {
    tEfficientTimer timer;
    timer.setTimeout(kHardwareWaitSeconds, kTimerSeconds, nullptr);
    timer.start(nullptr);
    for (;;) {
      if (_channel->isRunning(status) == 0) break;
      if (timer.hasExpired()) {
        setStatus(status, kErrTimeout, kSource, __LINE__);
        break;
      }
      tThreadUtility::sleep(1, kTimerMilliseconds);
    }
  }
  if (!failed(status)) {
    _map.syncForCpu(~uint64_t{0});
  } else {
    // The circuit would not stop, or its channel would not: the channel is
    // stopped by command before its ring is used again.
    tScratchStatus scratch(status);
    _channel->stop(scratch);
  }
  tScratchStatus scratch(status);
  _memory->disableSlot(_slot, scratch);
}

// ---------------------------------------------------------------------------
// Read and overrun check

bool tLintelInputHWTSPController::timerExpired() const {
  return _activeTimer != nullptr && _activeTimer->hasExpired();
}

void tLintelInputHWTSPController::resolve(uint32_t word, tStatus2& status) {
  if (_resolver != nullptr) _resolver->resolve(word, _lastCounter, _ringEntries, status);
}

void tLintelInputHWTSPController::report(tStatus2& status, int32_t error, int32_t warning, uint32_t line) {
  if (failed(status)) return;
  // A tolerated report is a warning: it lands only in a clean status.
  setStatus(status, _settings.tolerate != 0 ? warning : error, kReportSource, line);
}

uint32_t tLintelInputHWTSPController::read(void* destination, uint32_t timeout, tStatus2& status) {
  if (!ready(status, __LINE__)) return 0;
  if (_pushedWord == nullptr || _counterWait == nullptr || _entryWait == nullptr) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return 0;
  }
  if (destination == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return 0;
  }
  // The copy strides by the slot size and must stay inside the entry.
  if (!layoutFits()) {
    setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
    return 0;
  }
  const uint32_t word = pushedWord();
  if (word & _settings.statusMask) {
    resolve(word, status);
    if (failed(status)) return 0;
  }
  if (timeout != kNoTimeout) {
    _readTimer.initializeAndStart(timeout);
    _activeTimer = &_readTimer;
  } else {
    _activeTimer = nullptr;
  }

  const bool offset = _settings.offsetCounterMode != 0;
  const uint32_t last = _lastCounter & kCounterMask;
  const uint32_t target = offset ? (last + 1) & kCounterMask : last;
  const uint32_t expected = offset ? last : counterSteps(last, 1);
  (this->*_counterWait)(target, expected, status);
  if (failed(status) || _abort.get() != 0) return 0;

  const uint32_t current = _currentCounter;
  const uint32_t n = counterSteps(last, current);
  const uint32_t entry = entryBytes();
  const uint64_t wanted = _consumedBytes + uint64_t{entry} * n;
  // N is a power of two: the index stays inside the ring whatever the
  // device's counter says.
  const uint32_t index = static_cast<uint32_t>((uint64_t{_readIndex} + n) & (_ringEntries - 1));
  volatile const uint8_t* at = _ringBase + uint64_t{entry} * index;
  volatile const uint8_t* sequence = at + _settings.sampleBytes;
  if ((load32(sequence) & kCounterMask) != current) {
    (this->*_entryWait)(sequence, wanted, status);
    if (failed(status) || _abort.get() != 0) {
      tStatus2 fresh;
      resolve(pushedWord(), fresh);
      if (failed(fresh)) {
        status.clear();
        mergeStatus(status, fresh);
      }
      return 0;
    }
  }

  const uint32_t stride = _settings.slotSize;
  if (_settings.sampleWidth == 2) {
    auto* out = static_cast<uint16_t*>(destination);
    for (uint32_t k = 0; k < _settings.samplesPerEntry; ++k) out[k] = load16(at + uint64_t{stride} * k);
  } else {
    auto* out = static_cast<uint32_t*>(destination);
    for (uint32_t k = 0; k < _settings.samplesPerEntry; ++k) out[k] = load32(at + uint64_t{stride} * k);
  }
  _circuit->reg810W.write(static_cast<uint32_t>(uint64_t{entry} * n), &status);

  const uint32_t next = counterSteps(last, 1);
  const bool atThreshold = _readsSinceStart >= _settings.reportThreshold;
  if (_settings.lateReporting != 0 && atThreshold && current != next && (!offset || current != last))
    report(status, kErrHWTSPLateRead, kWarnHWTSPLateRead, __LINE__);
  if (offset && current == last && status.getCode() == 0)
    status.setCode(kWarnHWTSPNoNewSample, kNoNewSampleSource);

  _consumedBytes = wanted;
  _lastCounter = current;
  _readIndex = index;
  if (_readsSinceStart < _settings.reportThreshold) ++_readsSinceStart;
  return 1;
}

void tLintelInputHWTSPController::checkOverrun(tStatus2& status) {
  if (!ready(status, __LINE__)) return;
  if (_pushedWord == nullptr || _counterWait == nullptr) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  if (_overrunTimeout != kNoTimeout) {
    _overrunTimer.initializeAndStart(_overrunTimeout);
    _activeTimer = &_overrunTimer;
  } else {
    _activeTimer = nullptr;
  }
  const uint32_t word = pushedWord();
  if (word & _settings.statusMask) {
    resolve(word, status);
    if (failed(status)) return;
  }
  const uint32_t expected = counterSteps(_currentCounter, 1);
  uint32_t skipped = (this->*_counterWait)(word & kCounterMask, expected, status);
  // An aborted wait saw no next sample, so it saw no overrun either.
  if (skipped == 1 && _abort.get() == 0 && _readsSinceStart >= _settings.reportThreshold)
    report(status, kErrHWTSPOverrun, kWarnHWTSPOverrun, __LINE__);
}

// ---------------------------------------------------------------------------
// Counter waits: they leave the counter in the current counter and answer 1
// when it is not the expected one.

uint32_t tLintelInputHWTSPController::spinCounterWait(uint32_t target, uint32_t expected, tStatus2& status) {
  return spinningCounterWait(target, expected, false, status);
}

uint32_t tLintelInputHWTSPController::yieldCounterWait(uint32_t target, uint32_t expected, tStatus2& status) {
  return spinningCounterWait(target, expected, true, status);
}

uint32_t tLintelInputHWTSPController::spinningCounterWait(uint32_t target, uint32_t expected, bool yield,
                                                          tStatus2& status) {
  uint32_t word = pushedWord();
  bool expired = timerExpired();
  while ((word & kCounterMask) == target) {
    if (expired || _abort.get() != 0) break;
    expired = timerExpired();
    if (yield) tThreadUtility::yield();
    word = pushedWord();
  }
  return endCounterWait(word, target, expected, expired, status);
}

uint32_t tLintelInputHWTSPController::eventCounterWait(uint32_t target, uint32_t expected, tStatus2& status) {
  uint32_t word = pushedWord();
  bool expired = false;
  while ((word & kCounterMask) == target) {
    if (expired || _abort.get() != 0) break;
    // The event stays signalled until reset: cleared first, then the flag
    // and the counter looked at again, so that neither a push nor an abort
    // between the looks and the wait is lost.
    _counterEvent->reset();
    if (_abort.get() != 0) break;
    word = pushedWord();
    if ((word & kCounterMask) != target) break;
    uint32_t remaining = kSyncWaitForever;
    if (_activeTimer != nullptr) remaining = timerExpired() ? 0 : _activeTimer->getRemaining();
    int32_t result = _counterEvent->wait(remaining);
    // A signal that comes when the time is up does not extend it.
    expired = result == kSyncWaitTimedOut || timerExpired();
    word = pushedWord();
  }
  return endCounterWait(word, target, expected, expired, status);
}

uint32_t tLintelInputHWTSPController::endCounterWait(uint32_t word, uint32_t target, uint32_t expected, bool expired,
                                                     tStatus2& status) {
  _currentCounter = word & kCounterMask;
  // The counter that moved at the last look arrived in time.
  if (_currentCounter == target) {
    if (expired) setStatus(status, kErrHWTSPWaitTimedOut, kSource, __LINE__);
  } else if (word & _settings.statusMask) {
    resolve(word, status);
  }
  return _currentCounter != expected ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Entry waits: until the entry's sequence word holds the current counter.

void tLintelInputHWTSPController::spinEntryWait(volatile const uint8_t* sequence, uint64_t, tStatus2& status) {
  spinningEntryWait(sequence, false, status);
}

void tLintelInputHWTSPController::yieldEntryWait(volatile const uint8_t* sequence, uint64_t, tStatus2& status) {
  spinningEntryWait(sequence, true, status);
}

void tLintelInputHWTSPController::spinningEntryWait(volatile const uint8_t* sequence, bool yield, tStatus2& status) {
  bool expired = timerExpired();
  while ((load32(sequence) & kCounterMask) != _currentCounter) {
    if (expired) {
      setStatus(status, kErrHWTSPWaitTimedOut, kSource, __LINE__);
      return;
    }
    if (_abort.get() != 0) return;
    expired = timerExpired();
    if (yield) tThreadUtility::yield();
  }
}

void tLintelInputHWTSPController::countEntryWait(volatile const uint8_t* sequence, uint64_t mark,
                                                 tStatus2& status) {
  _entryEvent->reset();
  // The channel interrupts once its transferred bytes reach the end of the
  // wanted entry.
  _channel->writeRegister90(mark, status);
  if (failed(status)) return;
  if ((load32(sequence) & kCounterMask) == _currentCounter) return;
  uint32_t remaining = kSyncWaitForever;
  if (_activeTimer != nullptr) remaining = timerExpired() ? 0 : _activeTimer->getRemaining();
  const bool timedOut = _entryEvent->wait(remaining) == kSyncWaitTimedOut;
  if (!timedOut && _abort.get() != 0) return;
  // The entry that landed as the time ran out came in time. And a late
  // interrupt of an earlier mark can end the wait before the entry is
  // there: its samples are taken only once its sequence word says so.
  if ((load32(sequence) & kCounterMask) != _currentCounter)
    setStatus(status, kErrHWTSPWaitTimedOut, kSource, __LINE__);
}
