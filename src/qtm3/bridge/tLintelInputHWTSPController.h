// Hardware-timed single-point input on a bridge board: on every tick of the
// sample clock the QTM3 acquires one sample set, its stream circuit writes
// one ring entry (the samples, then a sequence word holding the set's 24-bit
// counter) into a host ring through a bridge DMA channel that follows the
// controller's scatter-gather list, and the endpoint pushes a status word
// (the counter in bits 0..23, status bits above) into one status-push slot.
// A read waits until the pushed counter moves, works out which entry holds
// the newest set, waits until that entry carries the matching sequence
// value, copies its samples and credits the consumed bytes back through the
// circuit's register 0x810.
//
// The counter steps down by one per sample: the samples since the last
// consumed one are (last - current) mod 2^24, and the ring holds a power of
// two of entries, which divides 2^24, so every index is that count mod N.
//
// The pushed word and the ring are written by the device: every look is a
// fresh load, and nothing they hold is trusted beyond the ring's bounds. A
// wait ends as soon as its condition holds, even at its last look; only a
// condition still unmet when the time ran out is a timeout
// (kErrHWTSPWaitTimedOut).
//
// The controller has no lock: its owner serialises configure, start, read,
// stop and restore, and the supervisor's checkOverrun; only abort may come
// from another thread, and onStatusBit25 from the interrupt path.
#pragma once

#include <cstdint>

#include "hob/sync.h"
#include "qtm3/bridge/tLintelDMAChannel.h"
#include "qtm3/bridge/tLintelSGL.h"
#include "status/tStatus2.h"
#include "support/deviceWrittenMemory.h"
#include "support/moduleNew.h"
#include "support/tDMAMemory.h"
#include "support/tDirectDMAMap.h"
#include "support/tEfficientTimer.h"

class tStatusPushMemoryManager;
class tStreamCircuitRegMap;

// The owner's view of the status bits of a pushed word: turns them into an
// error of its task.
class iHWTSPErrorResolver {
 public:
  virtual void resolve(uint32_t statusWord, uint32_t expectedCounter, uint32_t ringEntries, tStatus2& status) = 0;

 protected:
  ~iHWTSPErrorResolver() = default;
};

// The AI block's rule: bit 26, else bit 25, else bit 24 of the word. Each
// refusal is reported at the line the AI block's resolver is known by.
class tQTM3AI_HWTSPErrorResolver : public iHWTSPErrorResolver {
 public:
  static constexpr const char* kSource = "tQTM3AI_HWTSPErrorResolver";
  static constexpr uint32_t kBit26Line = 37;
  static constexpr uint32_t kBit25Line = 42;
  static constexpr uint32_t kBit24Line = 47;
  void resolve(uint32_t statusWord, uint32_t expectedCounter, uint32_t ringEntries, tStatus2& status) override;

 protected:
  static void resolveBits(uint32_t statusWord, tStatus2& status, const char* source);
};

// The Quartz and Jasper AI rule: first a counter further from the expected
// one than the allowed gap (samples lost to a full ring), then the bits.
class tQuartzAI_HWTSPErrorResolver final : public tQTM3AI_HWTSPErrorResolver {
 public:
  static constexpr const char* kSource = "tQuartzAI_HWTSPErrorResolver";
  static constexpr uint32_t kGapLine = 51;
  void resolve(uint32_t statusWord, uint32_t expectedCounter, uint32_t ringEntries, tStatus2& status) override;
};

namespace nInputHWTSP {
inline constexpr uint32_t kCounterMask = 0xFFFFFF;
// The steps from counter `to` to counter `from` (from - to mod 2^24),
// without letting the 32-bit operands wrap: the device's counter values are
// outside input, and only their low 24 bits count.
inline constexpr uint32_t counterSteps(uint32_t from, uint32_t to) {
  return ((from & kCounterMask) + kCounterMask + 1 - (to & kCounterMask)) & kCounterMask;
}
inline constexpr uint32_t kNoTimeout = 0xFFFFFFFFu;
inline constexpr uint32_t kUnset = 0xFFFFFFFFu;
// Wait modes. The counter waits: spin, spin with yield, the owner's event.
// The entry waits: spin, spin with yield, the DMA channel's byte-count
// interrupt.
inline constexpr uint32_t kWaitSpin = 0;
inline constexpr uint32_t kWaitYield = 1;
inline constexpr uint32_t kWaitEvent = 2;
// A ring index is taken mod N, which must divide 2^24.
inline constexpr uint64_t kMaxRingEntries = uint64_t{1} << 24;
// Stream-circuit command bits (register 0x800).
inline constexpr uint32_t kDMAChannelRunningBit = 0x4000;
}  // namespace nInputHWTSP

// What the owner writes from its settings record before attachDMAChannel.
struct tInputHWTSPSettings {
  uint32_t samplesPerEntry = 1;
  // Bytes per sample handed to the caller: 2 or 4.
  uint32_t sampleWidth = 2;
  // Bytes per sample slot in a ring entry: 2 or 4, at least the width.
  uint32_t slotSize = 4;
  // Bytes of samples in one entry (samples per entry x slot size).
  uint32_t sampleBytes = nInputHWTSP::kUnset;
  uint32_t reportThreshold = 0xFFFFFFFFu;
  uint32_t lateReporting = 0;
  uint32_t tolerate = 0;
  uint32_t offsetCounterMode = 0;
  uint32_t statusMask = 0xFF000000u;
  uint32_t counterWaitMode = nInputHWTSP::kWaitSpin;
  uint32_t entryWaitMode = nInputHWTSP::kWaitSpin;
};

class tLintelInputHWTSPController : public tModuleObject, public iLintelDMAChannelClient {
 public:
  static constexpr const char* kSource = "tlintelinputhwtspcontroller";
  static constexpr const char* kReportSource = "tLintelInputHWTSPController";

  // The owner opens the counter event first; the resolver, the channel, the
  // circuit and the status-push memory stay the owner's.
  tLintelInputHWTSPController(tStatusPushMemoryManager* memory, uint32_t slot, iHWTSPErrorResolver* resolver,
                              tLintelDMAChannel* channel, tStreamCircuitRegMap* circuit, uint32_t sglPageSize,
                              uint32_t transferGranule, iSync* counterEvent, tDMAMemoryAllocator* allocator,
                              tStatus2& status);
  ~tLintelInputHWTSPController() override;
  tLintelInputHWTSPController(const tLintelInputHWTSPController&) = delete;
  tLintelInputHWTSPController& operator=(const tLintelInputHWTSPController&) = delete;

  tInputHWTSPSettings& settings() { return _settings; }
  const tInputHWTSPSettings& settings() const { return _settings; }
  // In time unit 3; kNoTimeout waits without limit.
  void setOverrunTimeout(uint32_t milliseconds) { _overrunTimeout = milliseconds; }
  uint32_t overrunTimeout() const { return _overrunTimeout; }

  // Names the channel in the circuit, arms it with this controller as its
  // client and sizes the ring: the smallest power of two of entries that
  // holds the circuit's minimum ring bytes. A ring too large for the
  // counter arithmetic or for 32 bits: kErrValueTooLarge.
  void attachDMAChannel(tStatus2& status);
  // Maps the ring's bytes of the page list for the device and describes
  // them in the list, closed into a ring. A page list smaller than the
  // ring: kErrValueTooLarge; a ring not sized yet: kErrNotAllowed.
  void attachHostBuffer(tQTM3PageList& pageList, tStatus2& status);
  // Chooses the wait routines, checks the sample layout, and programs the
  // transfer granule and the circuit's mode bits, saving what they held.
  void configure(tStatus2& status);
  // Zeroes the ring, sets the counters, enables the slot, starts the circuit
  // and the DMA channel and credits the whole ring. A start that fails
  // undoes what it did: channel and circuit stopped, slot disabled.
  void start(tStatus2& status);
  // One sample set into the destination (samples per entry x sample width
  // bytes), waiting for it at most the timeout (ms, or kNoTimeout). 1 when
  // a set was consumed; 0 otherwise, and then nothing is credited and the
  // counters stay.
  uint32_t read(void* destination, uint32_t timeout, tStatus2& status);
  // Waits for the next sample and reports an overrun when it did not follow
  // the current one.
  void checkOverrun(tStatus2& status);
  // Stops the circuit and waits for the channel to finish; the slot is
  // disabled (and a channel that would not stop is stopped) even when a
  // wait fails.
  void stop(tStatus2& status);
  // Puts back what configure changed.
  void restoreStreamCircuit(tStatus2& status);

  // The supervisor's detach: the ring goes, the list and the map are emptied.
  void detachHostBuffer();
  // The owner's unbind: no ring, channel disarmed.
  void unbind(tStatus2& status);
  // The owner's abort: every wait ends at once until the next start.
  void abort();

  // iLintelDMAChannelClient: only the byte-count interrupt matters.
  void onStatusBit26() override {}
  void onStatusBit15() override {}
  void onStatusBit27(uint32_t) override {}
  void onStatusBit25() override;

  // The slot it waits on and the memory that holds it (the owner's).
  uint32_t slot() const { return _slot; }
  tStatusPushMemoryManager* statusPushMemory() const { return _memory; }
  uint32_t ringEntries() const { return _ringEntries; }
  uint32_t ringBytes() const { return _ringBytes; }
  uint32_t minimumRingBytes() const { return _minimumRingBytes; }
  uint32_t entryBytes() const { return _settings.sampleBytes + 4; }
  volatile uint8_t* ringBase() const { return _ringBase; }
  uint32_t currentCounter() const { return _currentCounter; }
  uint32_t lastCounter() const { return _lastCounter; }
  uint32_t readIndex() const { return _readIndex; }
  uint64_t consumedBytes() const { return _consumedBytes; }
  uint32_t readsSinceStart() const { return _readsSinceStart; }
  bool abortRequested() const { return _abort.get() != 0; }
  iSync* entryEvent() const { return _entryEvent; }
  const tLintelSGL& scatterGatherList() const { return _sgl; }
  const tDirectDMAMap& dmaMap() const { return _map; }

 private:
  using tCounterWait = uint32_t (tLintelInputHWTSPController::*)(uint32_t target, uint32_t expected,
                                                                 tStatus2& status);
  using tEntryWait = void (tLintelInputHWTSPController::*)(volatile const uint8_t* sequence, uint64_t mark,
                                                           tStatus2& status);

  bool ready(tStatus2& status, uint32_t line);
  bool layoutFits() const;
  uint32_t pushedWord() const { return nDeviceMemory::loadWord(_pushedWord); }
  bool timerExpired() const;
  void resolve(uint32_t word, tStatus2& status);
  void report(tStatus2& status, int32_t error, int32_t warning, uint32_t line);
  void undoStart(bool slotEnabled, bool circuitStarted, bool channelStarted, tStatus2& status);

  uint32_t spinCounterWait(uint32_t target, uint32_t expected, tStatus2& status);
  uint32_t yieldCounterWait(uint32_t target, uint32_t expected, tStatus2& status);
  uint32_t eventCounterWait(uint32_t target, uint32_t expected, tStatus2& status);
  uint32_t spinningCounterWait(uint32_t target, uint32_t expected, bool yield, tStatus2& status);
  uint32_t endCounterWait(uint32_t word, uint32_t target, uint32_t expected, bool expired, tStatus2& status);
  void spinEntryWait(volatile const uint8_t* sequence, uint64_t mark, tStatus2& status);
  void yieldEntryWait(volatile const uint8_t* sequence, uint64_t mark, tStatus2& status);
  void countEntryWait(volatile const uint8_t* sequence, uint64_t mark, tStatus2& status);
  void spinningEntryWait(volatile const uint8_t* sequence, bool yield, tStatus2& status);

  iHWTSPErrorResolver* _resolver;
  volatile uint32_t* _pushedWord = nullptr;
  tStreamCircuitRegMap* _circuit;
  tEfficientTimer _overrunTimer;
  uint32_t _overrunTimeout = nInputHWTSP::kNoTimeout;
  tEfficientTimer _readTimer;
  tEfficientTimer* _activeTimer = nullptr;
  tSyncAtomicU32 _abort{0};
  uint32_t _currentCounter = 0xFFFFFFFFu;
  uint32_t _lastCounter = 0xFFFFFFFFu;
  uint32_t _readIndex = 0xFFFFFFFFu;
  tInputHWTSPSettings _settings;
  uint32_t _ringEntries = 1;
  uint32_t _ringBytes = 0;
  uint32_t _minimumRingBytes = 0;
  volatile uint8_t* _ringBase = nullptr;
  uint64_t _hostBufferBytes = 0;
  tCounterWait _counterWait = nullptr;
  tEntryWait _entryWait = nullptr;
  uint32_t _readsSinceStart = 0;
  uint32_t _slot;
  tStatusPushMemoryManager* _memory;
  tLintelDMAChannel* _channel;
  iSync* _counterEvent;
  iSync* _entryEvent = nullptr;
  uint64_t _consumedBytes = 0;
  uint32_t _sglPageSize;
  uint32_t _transferGranule;
  bool _saved = false;
  uint32_t _saved81C = 0;
  uint32_t _saved828 = 0;
  uint32_t _saved820 = 0;
  tLintelSGL _sgl;
  tDirectDMAMap _map;
};
