/*
 * Plays the board's digital lines and watchdog behind a simulated register window by keeping
 * shadow copies of what was written. The window's hooks lead to writeHook, which stores values or
 * steps the watchdog, and to readHook, which works out levels from those copies, the levels the
 * test set and an expiry takeover. Time counts only in poll(): past the deadline it freezes the
 * lines through hold(), and they stay frozen until the reset word and then a drive register write.
 * One mutex guards this state; counting(), command() and the Locked helpers expect their caller to
 * hold it.
 */
#include "digitalBlocksModel.h"

#include "harness/clock.h"
#include "staticdigital/qtm3WatchdogCommands.h"

namespace nSim {

namespace {

// Offsets in the blocks.
constexpr uint32_t kDILevels = 0x00;
// Relative to the DI block: with kDI at 0x530 this register is 0x544 in the QTM3 window, and
// tOptions::base comes on top in the simulated one.
constexpr uint32_t kDILatchedPort0 = 0x14;
constexpr uint32_t kDILatchedPfi = 0x18;
constexpr uint32_t kDOValue = 0x04;
constexpr uint32_t kDODrive = 0x08;
constexpr uint32_t kDOCorrelated = 0x10;
constexpr uint32_t kDOLevels = 0x24;
constexpr uint32_t kDOCodesLow = 0x28;
constexpr uint32_t kDOCodesHigh = 0x2C;
constexpr uint32_t kTDrive = 0xA4;
constexpr uint32_t kTSelects = 0xBA;
constexpr uint32_t kTLevels = 0xE0;
constexpr uint32_t kTWatchdogLevels = 0xE2;
constexpr uint32_t kTWatchdogCodes = 0xE4;
constexpr uint32_t kBSShared = 0x12;
constexpr uint32_t kBSTimeout = 0x68;
constexpr uint32_t kBSSwitches = 0x6C;
constexpr uint32_t kBSCommand = 0x6E;
constexpr uint32_t kBSSourceEnable = 0x70;
constexpr uint32_t kBSSourceDisable = 0x74;

constexpr uint32_t kTimerRunning = 1u << 8;
constexpr uint32_t kEnabled = 1u << 9;
// Compared with the whole select byte, so a select of 0x90 counts as another source although its
// low bits are 16.
constexpr uint32_t kStaticSelect = 16;
// Stands for the same source in the enable write, the disable write and the status word poll()
// passes to the interrupt hook.
constexpr uint32_t kWatchdogSourceBit = 1u << 0;
constexpr uint32_t kWatchdogAcknowledgeBit = 1u << 16;

constexpr uint32_t kExpiredState = 3;

}  // namespace

const char* tDigitalBlocksModel::commandName(tCommand command) {
  switch (command) {
    case tCommand::enable:
      return "enable";
    case tCommand::disable:
      return "disable";
    case tCommand::reset:
      return "reset";
    case tCommand::serviceState1:
      return "service state 1";
    case tCommand::serviceState2:
      return "service state 2";
    case tCommand::unknown:
      break;
  }
  return "no command";
}

tDigitalBlocksModel::tDigitalBlocksModel(tSimRegisterWindow& window) : tDigitalBlocksModel(window, tOptions{}) {}

tDigitalBlocksModel::tDigitalBlocksModel(tSimRegisterWindow& window, const tOptions& options)
    : _window(window), _options(options) {
  // The hooks capture this, so they go in only after the members are initialised.
  install();
}

tDigitalBlocksModel::~tDigitalBlocksModel() {
  // The installed hooks point at this object and must be replaced before it goes. An offset hooked
  // for both reads and writes is listed twice and just gets the same replacements again.
  for (uint32_t offset : _hooked) {
    _window.onRead(offset, [](tSimRegisterWindow& w, uint32_t o, uint32_t width) { return w.readValue(o, width); });
    _window.onWrite(offset, [](tSimRegisterWindow&, uint32_t, uint32_t, uint64_t) {});
  }
}

void tDigitalBlocksModel::install() {
  // A register missing from these lists does not reach readHook or writeHook, so a new one needs
  // an entry here as well as a branch there. kTriggers and kBrdServices are both 0, so their
  // offsets share one number space and must stay distinct.
  std::vector<uint32_t> reads = {kDI + kDILevels, kDI + kDILatchedPort0, kDI + kDILatchedPfi, kTriggers + kTLevels,
                                 kBrdServices + kBSTimeout};
  std::vector<uint32_t> writes = {kDO + kDOValue,
                                  kDO + kDODrive,
                                  kDO + kDOCorrelated,
                                  kDO + kDOLevels,
                                  kDO + kDOCodesLow,
                                  kDO + kDOCodesHigh,
                                  kTriggers + kTDrive,
                                  kTriggers + kTLevels,
                                  kTriggers + kTWatchdogLevels,
                                  kTriggers + kTWatchdogCodes,
                                  kBrdServices + kBSTimeout,
                                  kBrdServices + kBSSwitches,
                                  kBrdServices + kBSCommand,
                                  kBrdServices + kBSSourceEnable,
                                  kBrdServices + kBSSourceDisable};
  for (uint32_t line = 0; line < 16; ++line) writes.push_back(kTriggers + kTSelects + line);
  const uint32_t base = _options.base;
  for (uint32_t offset : {kBSCommand, kBSSourceEnable, kBSSourceDisable}) {
    _window.setStrobe(base + kBrdServices + offset);
  }
  _window.setEcho(base + kBrdServices + kBSShared);
  // The hooks see offsets in the QTM3 window, wherever it sits.
  for (uint32_t offset : reads) {
    _window.onRead(base + offset,
                   [this, base](tSimRegisterWindow&, uint32_t o, uint32_t) { return uint64_t{readHook(o - base)}; });
    _hooked.push_back(base + offset);
  }
  for (uint32_t offset : writes) {
    _window.onWrite(base + offset, [this, base](tSimRegisterWindow&, uint32_t o, uint32_t width, uint64_t v) {
      writeHook(o - base, width, v);
    });
    _hooked.push_back(base + offset);
  }
}

// ---------------------------------------------------------------------------
// The lines.

void tDigitalBlocksModel::hold(tHeld& held, uint64_t codes, uint32_t lines, uint32_t levels) {
  // Starting afresh also drops a releasePending left by an earlier reset word; otherwise the first
  // drive write after a new expiry would free the lines without a reset.
  held = tHeld{};
  held.held = true;
  for (uint32_t line = 0; line < lines; ++line) {
    const uint32_t code = static_cast<uint32_t>(codes >> (2 * line)) & 3u;
    if (code == 3) held.driven |= 1u << line;
    if (code == 2) held.tristated |= 1u << line;
  }
  held.levels = levels & held.driven;
}

uint32_t tDigitalBlocksModel::levelsOf(uint32_t drive, uint32_t value, uint32_t external, const tHeld& held,
                                       uint32_t* driven) {
  if (held.held) {
    drive = (drive & ~(held.driven | held.tristated)) | held.driven;
    value = (value & ~held.driven) | held.levels;
  }
  if (driven != nullptr) *driven = drive;
  return (drive & value) | (~drive & external);
}

uint32_t tDigitalBlocksModel::port0LevelsLocked(uint32_t* driven) const {
  // The FIFO replaces the static value before the drive mask applies, so an undriven line still
  // shows the external level. With _do04 0xF, _do10 0x3 and _fifoLevels 0x1 the value is 0xD.
  const uint32_t value = (_do04 & ~_do10) | (_fifoLevels & _do10);
  return levelsOf(_do08, value, _port0External, _port0, driven);
}

uint32_t tDigitalBlocksModel::pfiLevelsLocked(uint32_t* driven) const {
  uint32_t staticLines = 0;
  for (uint32_t line = 0; line < 16; ++line) {
    if (_selects[line] == kStaticSelect) staticLines |= 1u << line;
  }
  // A line enabled with another select shows what the test set: its source
  // is not simulated.
  const uint32_t levels = levelsOf(_a4 & staticLines, _e0, _pfiExternal, _pfi, driven);
  // Lines enabled with another select were passed to levelsOf as undriven so that they read the
  // external level. They still count as driven by the board, so they are added back here, except
  // where an expiry has tristated them.
  if (driven != nullptr) *driven = (*driven | (_a4 & ~staticLines & ~(_pfi.held ? _pfi.tristated : 0u))) & 0xFFFFu;
  return levels & 0xFFFFu;
}

void tDigitalBlocksModel::setPort0External(uint32_t levels) {
  std::lock_guard<std::mutex> guard(_lock);
  _port0External = levels;
}

void tDigitalBlocksModel::setPfiExternal(uint16_t levels) {
  std::lock_guard<std::mutex> guard(_lock);
  _pfiExternal = levels;
}

void tDigitalBlocksModel::setCorrelatedOutput(uint32_t levels) {
  std::lock_guard<std::mutex> guard(_lock);
  _fifoLevels = levels;
}

void tDigitalBlocksModel::setLatched(uint32_t port0, uint16_t pfi) {
  std::lock_guard<std::mutex> guard(_lock);
  _latchedPort0 = port0;
  _latchedPfi = pfi;
}

uint32_t tDigitalBlocksModel::port0Levels() const {
  std::lock_guard<std::mutex> guard(_lock);
  // The mutex is not recursive, so a method that has locked it must call the Locked helper and not
  // another public getter.
  return port0LevelsLocked(nullptr);
}

uint32_t tDigitalBlocksModel::port0Driven() const {
  std::lock_guard<std::mutex> guard(_lock);
  uint32_t driven = 0;
  port0LevelsLocked(&driven);
  return driven;
}

uint16_t tDigitalBlocksModel::pfiLevels() const {
  std::lock_guard<std::mutex> guard(_lock);
  return static_cast<uint16_t>(pfiLevelsLocked(nullptr));
}

uint16_t tDigitalBlocksModel::pfiDriven() const {
  std::lock_guard<std::mutex> guard(_lock);
  uint32_t driven = 0;
  pfiLevelsLocked(&driven);
  return static_cast<uint16_t>(driven);
}

// ---------------------------------------------------------------------------
// The watchdog.

uint32_t tDigitalBlocksModel::watchdogState() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _state;
}

uint32_t tDigitalBlocksModel::timeoutCount() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _timeout;
}

bool tDigitalBlocksModel::timerCounting() const {
  std::lock_guard<std::mutex> guard(_lock);
  return counting();
}

bool tDigitalBlocksModel::port0Held() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _port0.held;
}

bool tDigitalBlocksModel::pfiHeld() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _pfi.held;
}

uint32_t tDigitalBlocksModel::expiries() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _expiries;
}

std::vector<tDigitalBlocksModel::tCommandEntry> tDigitalBlocksModel::commands() const {
  std::lock_guard<std::mutex> guard(_lock);
  // Returns a copy made under the lock, so the caller can walk it while further command words are
  // logged.
  return _commands;
}

bool tDigitalBlocksModel::watchdogSourceEnabled() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _sourceEnabled;
}

bool tDigitalBlocksModel::watchdogSourcePending() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _sourcePending;
}

void tDigitalBlocksModel::onWatchdogInterrupt(std::function<void(uint32_t word)> raise) {
  std::lock_guard<std::mutex> guard(_lock);
  _raise = std::move(raise);
}

bool tDigitalBlocksModel::counting() const {
  // Both switch bits and a live state are needed; in state 0 or 3 the timer stands still whatever
  // 0x6C holds.
  return (_reg6C & (kTimerRunning | kEnabled)) == (kTimerRunning | kEnabled) && (_state == 1 || _state == 2);
}

void tDigitalBlocksModel::reload(uint64_t now) {
  // A timeout of 5 counts at 1000 ns puts the deadline 5000 ns after now. A timeout of 0 puts it
  // at now, so the next poll() already finds it expired.
  _deadline = now + uint64_t{_timeout} * _options.countNanoseconds;
  _deadlineSet = true;
}

// The timer (re)loads when it starts counting and stops when it no longer
// counts.
void tDigitalBlocksModel::updateTimer(bool wasCounting, uint64_t now) {
  const bool isCounting = counting();
  // Only the change from stopped to counting loads the timer. Writing 0x6C again with the same
  // bits must not push the deadline out, as that would act like a service word.
  if (isCounting && !wasCounting) reload(now);
  if (!isCounting) _deadlineSet = false;
}

void tDigitalBlocksModel::command(uint16_t word, uint64_t now) {
  // The state is logged before the switch changes it, and words that are unknown or refused are
  // logged too, with taken false.
  tCommandEntry entry{word, tCommand::unknown, _state, false};
  const bool wasCounting = counting();
  switch (word) {
    case nQTM3WatchdogCommand::kEnable:
      entry.command = tCommand::enable;
      // Needs only the enabled bit. If the running bit is still clear, the state goes to 1 without
      // a deadline, and the later 0x6C write that sets the bit starts the timer.
      if (_state == 0 && (_reg6C & kEnabled) != 0) {
        _state = 1;
        entry.taken = true;
      }
      break;
    case nQTM3WatchdogCommand::kDisable:
      entry.command = tCommand::disable;
      // Once expired, only the reset word leads out; disable is logged as not taken.
      if (_state != kExpiredState) {
        _state = 0;
        entry.taken = true;
      }
      break;
    case nQTM3WatchdogCommand::kReset:
      entry.command = tCommand::reset;
      _state = 0;
      entry.taken = true;
      // The lines are not let go here, only marked, and only if they are held. The two groups are
      // released separately, each by its own drive register write.
      _port0.releasePending = _port0.held;
      _pfi.releasePending = _pfi.held;
      break;
    case nQTM3WatchdogCommand::kServiceState1:
    case nQTM3WatchdogCommand::kServiceState2: {
      const uint32_t wanted = word == nQTM3WatchdogCommand::kServiceState1 ? 1 : 2;
      entry.command = wanted == 1 ? tCommand::serviceState1 : tCommand::serviceState2;
      if (_state == wanted && counting()) {
        _state = wanted == 1 ? 2 : 1;
        // The step between states 1 and 2 keeps counting() true, so updateTimer below sees no
        // start and the reload has to be explicit. A service word in the wrong state leaves the
        // old deadline running.
        reload(now);
        entry.taken = true;
      }
      break;
    }
    default:
      break;
  }
  updateTimer(wasCounting, now);
  _commands.push_back(entry);
}

bool tDigitalBlocksModel::poll() {
  // The hook is copied under the lock but called after it is released, so it may read or write the
  // model's registers without deadlocking.
  std::function<void(uint32_t)> raise;
  {
    std::lock_guard<std::mutex> guard(_lock);
    // A clock exactly at the deadline counts as expired. Clearing _deadlineSet below makes each
    // expiry report true just once.
    if (!_deadlineSet || nPlatformHarness::tClock::nowNanoseconds() < _deadline) return false;
    _deadlineSet = false;
    _state = kExpiredState;
    ++_expiries;
    // Codes and levels are copied now, so later writes to those registers do not move lines
    // already held.
    hold(_port0, _doCodes, 32, _do24);
    hold(_pfi, _e4, 16, _e2);
    // Pending is recorded even while the source is disabled; enabling only decides whether the
    // hook runs.
    _sourcePending = true;
    if (_sourceEnabled) raise = _raise;
  }
  if (raise) raise(kWatchdogSourceBit);
  return true;
}

bool tDigitalBlocksModel::advance(uint64_t nanoseconds) {
  // Polls once after the whole step, so even a step of many timeouts gives at most one expiry.
  nPlatformHarness::tClock::advance(nanoseconds);
  return poll();
}

// ---------------------------------------------------------------------------
// The registers.

uint32_t tDigitalBlocksModel::readHook(uint32_t offset) {
  std::lock_guard<std::mutex> guard(_lock);
  if (offset == kDI + kDILevels) return port0LevelsLocked(nullptr);
  if (offset == kDI + kDILatchedPort0) return _latchedPort0;
  if (offset == kDI + kDILatchedPfi) return _latchedPfi & 0xFFFFu;
  if (offset == kTriggers + kTLevels) return pfiLevelsLocked(nullptr);
  // The watchdog's state.
  switch (_options.stateView) {
    // Only what the read shows is altered here; the state machine and watchdogState() keep the
    // real state.
    case tStateView::stuckAt0:
      return 0;
    case tStateView::stuckAt3:
      return kExpiredState;
    case tStateView::actual:
      break;
  }
  return _state & 7u;
}

void tDigitalBlocksModel::writeHook(uint32_t offset, uint32_t width, uint64_t value) {
  const uint64_t now = nPlatformHarness::tClock::nowNanoseconds();
  std::lock_guard<std::mutex> guard(_lock);
  const uint32_t v = static_cast<uint32_t>(value);
  if (offset >= kTriggers + kTSelects && offset < kTriggers + kTSelects + 16) {
    _selects[offset - kTriggers - kTSelects] = static_cast<uint8_t>(v);
    return;
  }
  switch (offset) {
    case kDO + kDOValue:
      _do04 = v;
      return;
    case kDO + kDODrive:
      _do08 = v;
      // Without a preceding reset word the new drive mask is stored but the takeover stays in
      // force.
      if (_port0.releasePending) _port0 = tHeld{};
      return;
    case kDO + kDOCorrelated:
      _do10 = v;
      return;
    case kDO + kDOLevels:
      _do24 = v;
      return;
    case kDO + kDOCodesLow:
      _doCodes = (_doCodes & ~uint64_t{0xFFFFFFFFu}) | v;
      return;
    case kDO + kDOCodesHigh:
      _doCodes = (_doCodes & 0xFFFFFFFFu) | (uint64_t{v} << 32);
      return;
    case kTriggers + kTDrive:
      _a4 = width == 1 ? ((_a4 & 0xFF00u) | (v & 0xFFu)) : (v & 0xFFFFu);
      if (_pfi.releasePending) _pfi = tHeld{};
      return;
    case kTriggers + kTLevels:
      _e0 = width == 1 ? ((_e0 & 0xFF00u) | (v & 0xFFu)) : (v & 0xFFFFu);
      return;
    case kTriggers + kTWatchdogLevels:
      _e2 = v & 0xFFFFu;
      return;
    case kTriggers + kTWatchdogCodes:
      _e4 = v;
      return;
    case kBrdServices + kBSTimeout:
      // Only stored; a deadline already running stays where it is until the next reload.
      _timeout = v;
      return;
    case kBrdServices + kBSSwitches: {
      // Must be sampled before _reg6C changes, or updateTimer could not tell a start from a timer
      // already counting.
      const bool wasCounting = counting();
      _reg6C = v & 0xFFFFu;
      updateTimer(wasCounting, now);
      return;
    }
    case kBrdServices + kBSCommand:
      command(static_cast<uint16_t>(v), now);
      return;
    case kBrdServices + kBSSourceEnable:
      // The two bits act independently and a clear bit changes nothing: 0x10001 acknowledges and
      // enables in one write, while 0x10000 leaves the enable as it was.
      if ((v & kWatchdogAcknowledgeBit) != 0) _sourcePending = false;
      if ((v & kWatchdogSourceBit) != 0) _sourceEnabled = true;
      return;
    case kBrdServices + kBSSourceDisable:
      if ((v & kWatchdogSourceBit) != 0) _sourceEnabled = false;
      return;
    default:
      return;
  }
}

}  // namespace nSim
