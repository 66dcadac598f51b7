// A hardware event observer that records what a notifier told it, in
// order: which call, its code, the IRQL it came at and, when the test set a
// context hook, what that hook said at the call (the state of a model at
// the moment of the report, say).
//
// The calls may come from interrupt dispatch in another thread: the record
// is kept under a lock, and every reader returns a copy.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kernel/spinlock.h"
#include "qtm3runtime/hardwareEvents.h"

namespace nTestFakes {

class tRecordingHardwareObserver final : public nVQQTM3R100::iHardwareEventObserver {
 public:
  enum class tKind : uint8_t { event, error, segment };
  struct tCall {
    tKind kind;
    int32_t code;  // 0 for a segment
    KIRQL irql;
    bool withContext;  // a context hook was set at the call
    std::string context;
  };

  // Asked at every call (outside the record's lock); what it says is kept
  // with the call.
  void setContext(std::function<std::string()> context) {
    std::lock_guard<std::mutex> hold(_lock);
    _context = std::move(context);
  }

  void onHardwareEvent(int32_t code) override { record(tKind::event, code); }
  void onHardwareError(int32_t code) override { record(tKind::error, code); }
  void onSegmentEvent() override { record(tKind::segment, 0); }

  std::vector<tCall> calls() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _calls;
  }
  // Every call as "event -200621", "error 5" or "segment", followed by
  // " (what the context said)" when there was a context hook.
  std::vector<std::string> log() const {
    std::vector<std::string> lines;
    for (const tCall& call : calls()) {
      std::string line = call.kind == tKind::event   ? "event " + std::to_string(call.code)
                         : call.kind == tKind::error ? "error " + std::to_string(call.code)
                                                     : std::string("segment");
      lines.push_back(call.withContext ? line + " (" + call.context + ")" : line);
    }
    return lines;
  }
  // The codes of onHardwareEvent, of onHardwareError, and of both in order.
  std::vector<int32_t> events() const { return codesOf([](tKind k) { return k == tKind::event; }); }
  std::vector<int32_t> errors() const { return codesOf([](tKind k) { return k == tKind::error; }); }
  std::vector<int32_t> codes() const { return codesOf([](tKind k) { return k != tKind::segment; }); }
  // The IRQL of every event and error, in order.
  std::vector<KIRQL> irqls() const {
    std::vector<KIRQL> out;
    for (const tCall& call : calls())
      if (call.kind != tKind::segment) out.push_back(call.irql);
    return out;
  }
  uint32_t segments() const {
    uint32_t n = 0;
    for (const tCall& call : calls()) n += call.kind == tKind::segment ? 1 : 0;
    return n;
  }
  bool empty() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _calls.empty();
  }
  void clear() {
    std::lock_guard<std::mutex> hold(_lock);
    _calls.clear();
  }

 private:
  void record(tKind kind, int32_t code) {
    const KIRQL irql = KeGetCurrentIrql();
    std::function<std::string()> context;
    {
      std::lock_guard<std::mutex> hold(_lock);
      context = _context;
    }
    std::string said = context ? context() : std::string();
    std::lock_guard<std::mutex> hold(_lock);
    _calls.push_back({kind, code, irql, static_cast<bool>(context), std::move(said)});
  }
  template <class tWhich>
  std::vector<int32_t> codesOf(tWhich which) const {
    std::vector<int32_t> out;
    for (const tCall& call : calls())
      if (which(call.kind)) out.push_back(call.code);
    return out;
  }

  mutable std::mutex _lock;
  std::vector<tCall> _calls;
  std::function<std::string()> _context;
};

}  // namespace nTestFakes
