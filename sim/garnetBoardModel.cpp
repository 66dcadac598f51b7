/*
 * Plays the board's half of the AO exchange: hooks on two register windows note when a store
 * happened, and the virtual clock's advance observer answers it some ticks later by writing a word
 * into host memory through pushWord. The methods ending in Locked hold the timing rules and need
 * _lock held by the caller. Where both locks are needed, the window's comes first and the model's
 * second. The bridge must outlive the model, since the observer and the destructor both use it.
 */
#include "garnetBoardModel.h"

#include "harness/clock.h"
#include "kernel/physicalMemory.h"

namespace nSim {

using nPlatformHarness::tClock;

namespace {
// The endpoint's slot control register of slot 1 (its QTM3 offset), and the
// commit's bit in it.
constexpr uint32_t kSlotControl = 0x2080;
constexpr uint64_t kControlBit2 = 4;
// Slot words: B, the watched word, A (the trailer of a slot without
// descriptors).
constexpr uint32_t kWordB = 0;
constexpr uint32_t kWatched = 1;
constexpr uint32_t kWordA = 2;
}  // namespace

tGarnetBoardModel::tGarnetBoardModel(tLintelBridgeModel& bridge, const tOptions& options)
    : _bridge(bridge), _options(options), _fill(options.fillLevel), _hostAddress(bridge.hostAddress()) {
  tSimRegisterWindow& w = _window;
  w.onRead(kStatus, [this](tSimRegisterWindow&, uint32_t, uint32_t) -> uint64_t { return statusWord(); });
  w.setStrobe(kStatus);
  w.setStrobe(kStrobe);
  w.setStrobe(kOrder);
  // The mask keeps 18 bits, so a level of 0x40000 counts as 0 here although statusWord still
  // reports it as filled.
  w.onRead(kCount, [this](tSimRegisterWindow&, uint32_t, uint32_t) -> uint64_t { return fillLevel() & 0x3FFFF; });
  for (uint32_t c = 0; c < 64; ++c) w.setEcho(channel(c));
  for (uint32_t b = 0; b < 16; ++b) {
    w.setStrobe(bankUpdate(b));
    w.setEcho(bankMode(b));
    w.onWrite(bankUpdate(b), [this](tSimRegisterWindow&, uint32_t, uint32_t, uint64_t value) {
      std::lock_guard<std::mutex> guard(_lock);
      // The 16 banks share one mask and one time stamp. A store that comes before the acknowledge
      // restarts the delay: with one tick of 1000 ns, stores at 0 and 600 are both answered at
      // 1600. The same bit stored twice in that time flips only once.
      _ackMask |= static_cast<uint32_t>(value) & 0xFFFF;
      _ackAt = tClock::nowNanoseconds();
      bankAckLocked(_ackAt);
    });
  }
  w.setStrobe(kDirectData);
  w.onWrite(kDirectData, [this](tSimRegisterWindow&, uint32_t, uint32_t, uint64_t) {
    std::lock_guard<std::mutex> guard(_lock);
    // Each store adds one whatever its value. Nothing in the model drains the level; it falls only
    // through setFillLevel, which leaves _directWords and so the kick positions alone.
    ++_fill;
    ++_directWords;
  });
  _bridge.window().onWrite(_options.kickOffset, [this](tSimRegisterWindow&, uint32_t, uint32_t, uint64_t value) {
    if (value != 0) return;
    std::lock_guard<std::mutex> guard(_lock);
    ++_kicks;
    _kickPositions.push_back(_directWords);
    // One flag stands for the pending kicks: kicks at 0 and 500 with a 1000 ns tick are both
    // counted, but bring a single toggle at 1500.
    _kickPending = true;
    _kickAt = tClock::nowNanoseconds();
    // Under the window's lock: the toggle only, which reads no register.
    toggleLocked(_kickAt);
  });
  tClock::setAdvanceObserver(&tGarnetBoardModel::observeClock, this);
}

tGarnetBoardModel::~tGarnetBoardModel() {
  // The observer and the kick hook both hold this object's pointer, so both are detached before
  // the members go away.
  tClock::setAdvanceObserver(nullptr, nullptr);
  // The window keeps hooks by offset; an empty one would be called.
  _bridge.window().onWrite(_options.kickOffset, [](tSimRegisterWindow&, uint32_t, uint32_t, uint64_t) {});
}

void tGarnetBoardModel::observeClock(void* context, uint64_t now) {
  auto* model = static_cast<tGarnetBoardModel*>(context);
  // The window's lock is taken before the model's, as a register hook
  // takes them.
  const uint64_t control =
      model->_bridge.window().writtenValue(model->_bridge.qtm3(kSlotControl + 4 * kSlot), 4);
  std::lock_guard<std::mutex> guard(model->_lock);
  model->toggleLocked(now);
  model->bankAckLocked(now);
  model->handshakeLocked(now, control);
}

// Returns false and leaves host memory alone when the endpoint is not pushing or the slot is not
// running.
bool tGarnetBoardModel::pushWord(uint32_t slot, uint32_t word, uint32_t value) {
  if (!_bridge.pushing() || !_bridge.slotRunning(slot)) return false;
  // A slot takes twice wordsPerSlot words of 4 bytes. With wordsPerSlot 4, word 2 of slot 1 lies
  // (8 + 2) x 4 = 40 bytes past the host address.
  const uint64_t at = _hostAddress + (uint64_t{slot} * 2 * _bridge.options().wordsPerSlot + word) * 4;
  uint8_t bytes[4];
  for (int b = 0; b < 4; ++b) bytes[b] = static_cast<uint8_t>(value >> (8 * b));
  return nPlatformHarness::tPhysicalMemory::write(at, bytes, 4);
}

void tGarnetBoardModel::toggleLocked(uint64_t now) {
  const uint64_t tick = _options.tickNanoseconds;
  // kNever needs its own test: taken as a number of 1000 ns ticks it would be a real delay of
  // about 4295 seconds.
  if (_kickPending && _options.toggleTicks != kNever && now >= _kickAt + tick * _options.toggleTicks) {
    _kickPending = false;
    _toggle ^= 1u;
    if (pushWord(kSlot, kWatched, _toggle)) ++_toggles;
  }
}

void tGarnetBoardModel::bankAckLocked(uint64_t now) {
  const uint64_t tick = _options.tickNanoseconds;
  // With no acknowledges left the mask is kept and goes on collecting, so raising the limit later
  // lets the next clock advance answer it.
  if (_ackMask != 0 && _options.bankAckTicks != kNever && _options.bankAcksLeft != 0 &&
      now >= _ackAt + tick * _options.bankAckTicks) {
    // A slot the endpoint does not push gets no acknowledge.
    const uint32_t next = _ackWord ^ _ackMask;
    // Cleared before the push, so updates to a slot that is not pushed are dropped, not answered
    // later. The word is an exclusive or: 0b0101 with mask 0b0011 becomes 0b0110.
    _ackMask = 0;
    if (pushWord(kBankSlot, kWatched, next)) {
      _ackWord = next;
      ++_bankAcks;
      // kNever means no limit and must not be counted down, or it would turn into a finite number.
      if (_options.bankAcksLeft != kNever) --_options.bankAcksLeft;
    }
  }
}

void tGarnetBoardModel::handshakeLocked(uint64_t now, uint64_t control) {
  const uint64_t tick = _options.tickNanoseconds;
  // The commit: control bit 2 of the slot written while it runs; the
  // handshake answers it once per run of the slot.
  if (!_bridge.slotRunning(kSlot)) {
    _commitSeen = false;
    _handshakeDone = false;
    return;
  }
  if (!_commitSeen && (control & kControlBit2) != 0) {
    _commitSeen = true;
    // This is the time of the clock advance that first sees the bit, not of the register write,
    // and the handshake delay runs from here.
    _commitAt = now;
  }
  if (_commitSeen && !_handshakeDone && _options.handshakeTicks != kNever &&
      now >= _commitAt + tick * _options.handshakeTicks) {
    // Stays set until the slot stops, so a control bit left at 1 brings no second handshake.
    _handshakeDone = true;
    ++_handshakeByte;
    // The first handshake writes 0x5A000001 to word A and 0xA5000041 to word B; each low byte
    // wraps at 256 without touching the upper bits.
    pushWord(kSlot, kWordA, 0x5A000000u | (_handshakeByte & 0xFF));
    pushWord(kSlot, kWordB, 0xA5000000u | ((_handshakeByte + 0x40) & 0xFF));
    ++_handshakes;
  }
}

uint32_t tGarnetBoardModel::statusWord() const {
  // Read once, so state and count agree. fillLevel takes _lock, which is not recursive, so this
  // must not be called with it held. Level 1023 gives 0x2003FF and level 1024 gives 0x400400.
  const uint32_t level = fillLevel();
  const uint32_t state = level == 0 ? (1u << 20) : level < kLowLevel ? (1u << 21) : (1u << 22);
  return state | (level & 0x3FFFF);
}

void tGarnetBoardModel::setFillLevel(uint32_t level) {
  std::lock_guard<std::mutex> guard(_lock);
  _fill = level;
}

uint32_t tGarnetBoardModel::fillLevel() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _fill;
}

void tGarnetBoardModel::setToggleTicks(uint32_t ticks) {
  std::lock_guard<std::mutex> guard(_lock);
  // Due times are worked out afresh at each check, so a new delay also applies to a kick already
  // pending. The other delay setters work the same way.
  _options.toggleTicks = ticks;
}

void tGarnetBoardModel::setHandshakeTicks(uint32_t ticks) {
  std::lock_guard<std::mutex> guard(_lock);
  _options.handshakeTicks = ticks;
}

void tGarnetBoardModel::setBankAckTicks(uint32_t ticks) {
  std::lock_guard<std::mutex> guard(_lock);
  _options.bankAckTicks = ticks;
}

void tGarnetBoardModel::setBankAcksLeft(uint32_t acks) {
  std::lock_guard<std::mutex> guard(_lock);
  _options.bankAcksLeft = acks;
}

uint32_t tGarnetBoardModel::bankAcks() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _bankAcks;
}

uint32_t tGarnetBoardModel::bankAckWord() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _ackWord;
}

uint32_t tGarnetBoardModel::kicks() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _kicks;
}

std::vector<uint32_t> tGarnetBoardModel::kickPositions() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _kickPositions;
}

uint32_t tGarnetBoardModel::toggles() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _toggles;
}

uint32_t tGarnetBoardModel::handshakes() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _handshakes;
}

uint32_t tGarnetBoardModel::toggle() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _toggle;
}

}  // namespace nSim
