/*
 * Makes board PLLs in memory from the platform allocator and keeps one process-wide book of them.
 * Both public create forms check their own record and pass the verdict to one template, which
 * refuses or builds under the book's lock. The book's list of addresses decides whether a pointer
 * may be destroyed, downcast or given a strategy. The lock covers the book, not what a caller
 * later does with a PLL.
 */
#include "qtm3runtime/pllFactory.h"

#include <atomic>
#include <mutex>
#include <new>

#include "hob/memory.h"
#include "status/tStatus2.h"

namespace nVQQTM3R100 {

namespace {
constexpr const char* kSource = "pllFactory";

// One factory per process; tests that run boards at once share it, so its
// book is kept under a lock.
struct tBook {
  std::mutex lock;
  uint32_t live = 0;
  uint32_t refusals = 0;
  int32_t refusalCode = 0;
  tPLLPrimitiveFactory::tEvent events[tPLLPrimitiveFactory::kMaxEvents] = {};
  uint32_t eventCount = 0;
  // The PLLs this factory made and has not destroyed.
  static constexpr uint32_t kMaxLive = 64;
  const iPLLPrimitive* made[kMaxLive] = {};
};
tBook& book() {
  static tBook b;
  return b;
}
// The caller holds the book's lock. Events past the 64th are counted but not stored.
void note(tBook& b, tPLLPrimitiveFactory::tEventKind kind, const void* pll) {
  if (b.eventCount < tPLLPrimitiveFactory::kMaxEvents) b.events[b.eventCount] = {kind, pll};
  ++b.eventCount;
}
// Compares addresses without following them, so it can judge a pointer whose PLL is already gone.
// The null test keeps empty slots from matching a null pll.
bool isMade(tBook& b, const iPLLPrimitive* pll) {
  for (const iPLLPrimitive* p : b.made)
    if (p == pll && p != nullptr) return true;
  return false;
}
}  // namespace

void tBoardPLLPrimitive::setPostFlushStrategy(iPLLPostFlushStrategy* strategy, tStatus2& status) {
  if (status.isFatal()) return;
  _strategy = strategy;
}

void tBoardPLLPrimitive::runPostFlush(uint32_t flag, tStatus2& status) {
  if (status.isFatal() || _strategy == nullptr) return;
  _strategy->postFlush(flag, status);
}

namespace {
// Either record's creation: the refusals a test asked for, the record's
// own check, then the PLL in the book.
template <class tParameters>
iPLLPrimitive* create(const tParameters& parameters, bool complete, tStatus2& status) {
  // Leaves before the book is touched, so a call on a failed status uses up no requested refusal
  // and logs no event.
  if (status.isFatal()) return nullptr;
  tBook& b = book();
  std::lock_guard<std::mutex> guard(b.lock);
  // Requested refusals come before the record check: after refuseNext(2, code) two creations fail
  // with that code even when their records are complete, and the third is judged on its own
  // record.
  if (b.refusals != 0) {
    --b.refusals;
    note(b, tPLLPrimitiveFactory::tEventKind::refused, nullptr);
    status.setCode(b.refusalCode, kQTM3RuntimeComponent, kSource, __LINE__);
    return nullptr;
  }
  if (!complete) {
    note(b, tPLLPrimitiveFactory::tEventKind::refused, nullptr);
    status.setCode(kPLLFactoryMissingObject, kQTM3RuntimeComponent, kSource, __LINE__);
    return nullptr;
  }
  void* block = _memNewUsingCRT(sizeof(tBoardPLLPrimitive), 4);
  if (block == nullptr) {
    note(b, tPLLPrimitiveFactory::tEventKind::refused, nullptr);
    status.setCode(kPLLFactoryNoMemory, kQTM3RuntimeComponent, kSource, __LINE__);
    return nullptr;
  }
  tBoardPLLPrimitive* pll = ::new (block) tBoardPLLPrimitive(parameters);
  for (const iPLLPrimitive*& slot : b.made) {
    if (slot == nullptr) {
      slot = pll;
      break;
    }
  }
  ++b.live;
  note(b, tPLLPrimitiveFactory::tEventKind::created, pll);
  return pll;
}
}  // namespace

iPLLPrimitive* tPLLPrimitiveFactory::createPLLPrimitive(const tPLLPrimitiveParameterPCIUniversal& parameters,
                                                         tStatus2& status) {
  return create(parameters, parameters.generalDispatcher != nullptr && parameters.triggers != nullptr, status);
}

iPLLPrimitive* tPLLPrimitiveFactory::createPLLPrimitive(const tPLLPrimitiveParameterBraid& parameters,
                                                         tStatus2& status) {
  return create(parameters,
                parameters.transport != nullptr && parameters.eventDispatcher != nullptr &&
                    parameters.btidPool != nullptr,
                status);
}

void tPLLPrimitiveFactory::destroyPLLPrimitive(iPLLPrimitive* pll, tStatus2&) {
  if (pll == nullptr) return;
  tBook& b = book();
  std::lock_guard<std::mutex> guard(b.lock);
  // An address that is not in the book is left alone, which keeps live from being lowered for it.
  if (!isMade(b, pll)) return;
  for (const iPLLPrimitive*& slot : b.made)
    if (slot == pll) slot = nullptr;
  --b.live;
  note(b, tEventKind::destroyed, pll);
  // The interface's destructor is protected and not virtual, so the concrete type is needed to
  // destroy the object. As create used placement new, the destructor is called by hand before the
  // block goes back to its allocator.
  tBoardPLLPrimitive* board = static_cast<tBoardPLLPrimitive*>(pll);
  board->~tBoardPLLPrimitive();
  _memDelete(board);
}

tBoardPLLPrimitive* tPLLPrimitiveFactory::boardPLL(iPLLPrimitive* pll) {
  tBook& b = book();
  std::lock_guard<std::mutex> guard(b.lock);
  return isMade(b, pll) ? static_cast<tBoardPLLPrimitive*>(pll) : nullptr;
}

void tPLLPrimitiveFactory::setPostFlushStrategy(iPLLPrimitive* pll, iPLLPostFlushStrategy* strategy,
                                                tStatus2& status) {
  if (status.isFatal()) return;
  // boardPLL takes and drops the book's lock itself, so this function locks only afterwards: one
  // thread must not lock a std::mutex twice.
  tBoardPLLPrimitive* board = boardPLL(pll);
  if (board == nullptr) {
    status.setCode(kPLLFactoryMissingObject, kQTM3RuntimeComponent, kSource, __LINE__);
    return;
  }
  board->setPostFlushStrategy(strategy, status);
  tBook& b = book();
  std::lock_guard<std::mutex> guard(b.lock);
  note(b, strategy != nullptr ? tEventKind::strategySet : tEventKind::strategyCleared, pll);
}

void tPLLPrimitiveFactory::refuseNext(uint32_t count, int32_t code) {
  tBook& b = book();
  std::lock_guard<std::mutex> guard(b.lock);
  // Replaces what was left of an earlier request instead of adding to it; a count of 0 cancels it.
  b.refusals = count;
  b.refusalCode = code;
}

uint32_t tPLLPrimitiveFactory::live() {
  tBook& b = book();
  std::lock_guard<std::mutex> guard(b.lock);
  return b.live;
}

uint32_t tPLLPrimitiveFactory::eventCount() {
  tBook& b = book();
  std::lock_guard<std::mutex> guard(b.lock);
  return b.eventCount;
}

tPLLPrimitiveFactory::tEvent tPLLPrimitiveFactory::event(uint32_t index) {
  tBook& b = book();
  std::lock_guard<std::mutex> guard(b.lock);
  // Both bounds matter. With 70 events counted, index 65 passes the second test but has no slot;
  // after clearEvents the slots still hold old events that only the count hides. An index outside
  // gives a refused event with a null pll.
  return index < kMaxEvents && index < b.eventCount ? b.events[index] : tEvent{tEventKind::refused, nullptr};
}

void tPLLPrimitiveFactory::clearEvents() {
  tBook& b = book();
  std::lock_guard<std::mutex> guard(b.lock);
  b.eventCount = 0;
}

}  // namespace nVQQTM3R100
