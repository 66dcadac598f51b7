// The parts the watchdog interrupt handler is handed, as recording fakes:
// the lines that follow the watchdog (expiry targets), the watchdog
// primitive's rearm step (the owner) and the expiry planner. Each records
// what it was told, in order, and fails where the test tells it to.
//
// A line's expire runs in interrupt dispatch, possibly in another thread:
// a line keeps its record under a lock and its readers return copies, and
// so does the journal that lines may share. The owner and the planner are
// called from the caller's thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kernel/spinlock.h"
#include "qtm3/bridge/tQTM3WatchdogInterruptHandler.h"
#include "status/tStatus2.h"

namespace nTestFakes {

// Entries from several fakes in the one order they came in.
class tJournal {
 public:
  void add(std::string entry) {
    std::lock_guard<std::mutex> hold(_lock);
    _entries.push_back(std::move(entry));
  }
  std::vector<std::string> entries() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _entries;
  }
  bool empty() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _entries.empty();
  }
  void clear() {
    std::lock_guard<std::mutex> hold(_lock);
    _entries.clear();
  }

 private:
  mutable std::mutex _lock;
  std::vector<std::string> _entries;
};

// A line: the expired flag the handler sets and clears, and every call.
class tRecordingExpiryTarget final : public iWatchdogExpiryTarget {
 public:
  enum class tKind : uint8_t { expire, clear, masks };
  struct tCall {
    tKind kind;
    uint32_t affected;  // of setExpiryMasks; 0 otherwise
    uint32_t driven;
    KIRQL irql;
    bool probed;  // what the probe answered at the call (false without one)
  };

  tRecordingExpiryTarget() = default;
  // A named line also puts "expire NAME" and "clear NAME" into the journal.
  tRecordingExpiryTarget(std::string name, tJournal& journal) : _name(std::move(name)), _journal(&journal) {}
  tRecordingExpiryTarget(const tRecordingExpiryTarget&) = delete;
  tRecordingExpiryTarget& operator=(const tRecordingExpiryTarget&) = delete;

  // Asked at every call (whether a bus's lock is held, say); its answer is
  // kept with the call.
  void setProbe(std::function<bool()> probe) {
    std::lock_guard<std::mutex> hold(_lock);
    _probe = std::move(probe);
  }
  // clearExpiry fails with this code and leaves the flag; 0 lets it clear.
  void failClearWith(int32_t code) {
    std::lock_guard<std::mutex> hold(_lock);
    _failClear = code;
  }

  // The flag is set unless the status already holds an error.
  void expire(tStatus2& status) override {
    record(tKind::expire, 0, 0);
    if (_journal != nullptr) _journal->add("expire " + _name);
    std::lock_guard<std::mutex> hold(_lock);
    if (!status.isFatal()) _expired = 1;
  }
  void clearExpiry(tStatus2& status) override {
    record(tKind::clear, 0, 0);
    if (_journal != nullptr) _journal->add("clear " + _name);
    std::lock_guard<std::mutex> hold(_lock);
    if (_failClear != 0) {
      status.setCode(_failClear, "vqtesslk", "line", 1);
      return;
    }
    if (!status.isFatal()) _expired = 0;
  }
  void setExpiryMasks(uint32_t affected, uint32_t driven, tStatus2&) override {
    record(tKind::masks, affected, driven);
  }

  uint32_t expired() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _expired;
  }
  std::vector<tCall> calls() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _calls;
  }
  uint32_t expiries() const { return count(tKind::expire); }
  uint32_t clears() const { return count(tKind::clear); }
  uint32_t maskCalls() const { return count(tKind::masks); }
  // The masks of the last setExpiryMasks (0 and 0 before one).
  uint32_t affected() const { return last(tKind::masks).affected; }
  uint32_t driven() const { return last(tKind::masks).driven; }
  // The IRQL and the probe's answer at the last expire (PASSIVE_LEVEL and
  // false before one).
  KIRQL expiryIrql() const { return last(tKind::expire).irql; }
  bool expiryProbed() const { return last(tKind::expire).probed; }

 private:
  void record(tKind kind, uint32_t affected, uint32_t driven) {
    const KIRQL irql = KeGetCurrentIrql();
    std::function<bool()> probe;
    {
      std::lock_guard<std::mutex> hold(_lock);
      probe = _probe;
    }
    const bool probed = probe ? probe() : false;
    std::lock_guard<std::mutex> hold(_lock);
    _calls.push_back({kind, affected, driven, irql, probed});
  }
  uint32_t count(tKind kind) const {
    uint32_t n = 0;
    for (const tCall& call : calls()) n += call.kind == kind ? 1 : 0;
    return n;
  }
  tCall last(tKind kind) const {
    tCall found{kind, 0, 0, PASSIVE_LEVEL, false};
    for (const tCall& call : calls())
      if (call.kind == kind) found = call;
    return found;
  }

  std::string _name;
  tJournal* _journal = nullptr;
  mutable std::mutex _lock;
  std::function<bool()> _probe;
  int32_t _failClear = 0;
  uint32_t _expired = 0;
  std::vector<tCall> _calls;
};

// The watchdog primitive's rearm step: counted, failing when told to.
class tRecordingWatchdogOwner final : public iQTM3WatchdogOwner {
 public:
  void resetState(tStatus2& status) override {
    ++_resets;
    if (_failWith != 0) status.setCode(_failWith, "vqtesslk", "watchdog", 1);
  }
  // resetState fails with this code; 0 lets it succeed.
  void failWith(int32_t code) { _failWith = code; }
  uint32_t resets() const { return _resets; }

 private:
  uint32_t _resets = 0;
  int32_t _failWith = 0;
};

// What configure handed the planner, call by call, the lists copied.
class tRecordingExpiryPlanner final : public iWatchdogExpiryPlanner {
 public:
  struct tPlan {
    const nVQKAZ000::tWatchdogExpiryEntry* table;
    uint32_t entryCount;
    std::vector<iWatchdogExpiryTarget*> targets;
    std::vector<uint32_t> counts;
    std::vector<iWatchdogExpiryTarget*> extra0;
    std::vector<iWatchdogExpiryTarget*> extra1;
  };

  void applyExpiryMasks(const nVQKAZ000::tWatchdogExpiryEntry* table, uint32_t entryCount,
                        const tWatchdogTargetList& portTargets, const tWatchdogLineCounts& lineCounts,
                        const tWatchdogTargetList& port0Extra, const tWatchdogTargetList& port1Extra,
                        tStatus2&) override {
    _plans.push_back({table, entryCount,
                      {portTargets.begin(), portTargets.end()},
                      {lineCounts.begin(), lineCounts.end()},
                      {port0Extra.begin(), port0Extra.end()},
                      {port1Extra.begin(), port1Extra.end()}});
  }

  uint32_t calls() const { return static_cast<uint32_t>(_plans.size()); }
  const std::vector<tPlan>& plans() const { return _plans; }
  // The last call's (an empty plan before one).
  tPlan last() const { return _plans.empty() ? tPlan{nullptr, 0, {}, {}, {}, {}} : _plans.back(); }

 private:
  std::vector<tPlan> _plans;
};

}  // namespace nTestFakes
