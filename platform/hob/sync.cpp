/*
 * Makes one kind of object that can act as a lock or as an event, handed out by syncOpen and given
 * back through syncClose. The lock and the event state use separate mutexes, so holding the lock
 * does not hold up a signal or a wait. A signal stays set until reset, so a successful wait does
 * not consume it.
 */
#include "hob/sync.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "harness/clock.h"
#include "hob/memory.h"
#include "kernel/spinlock.h"

namespace {

class tSyncObject final : public iSync {
 public:
  // One object serves as lock and as event; the parameters only decide
  // whether it is made at all.
  tSyncObject() = default;
  // Being noexcept, a null return makes the new expression yield null without running the
  // constructor, which the null check in syncOpen relies on.
  static void* operator new(size_t bytes) noexcept { return _memNewUsingCRT(bytes, kMemNonPaged); }
  static void operator delete(void* block) noexcept { _memDelete(block); }

  void acquire() override {
    nPlatformHarness::assertMayWait("sync object acquired");
    _lock.lock();
  }
  void release() override { _lock.unlock(); }

  void signal() override {
    std::lock_guard<std::mutex> guard(_stateLock);
    _signalled = true;
    _changed.notify_all();
  }

  int32_t wait(uint32_t timeoutMilliseconds) override {
    nPlatformHarness::assertMayWait("sync object waited on");
    std::unique_lock<std::mutex> guard(_stateLock);
    if (_signalled) return 0;
    if (timeoutMilliseconds == kSyncWaitForever) {
      _changed.wait(guard, [this] { return _signalled; });
      return 0;
    }
    // The state lock is held since the flag was tested, so no signal can slip in before the
    // timeout is returned.
    if (nPlatformHarness::tClock::isVirtual()) {
      nPlatformHarness::tClock::advance(uint64_t{timeoutMilliseconds} * 1'000'000);
      return kSyncWaitTimedOut;
    }
    // The predicate absorbs spurious wakeups; false means the flag was still clear at the
    // deadline.
    bool got = _changed.wait_for(guard, std::chrono::milliseconds(timeoutMilliseconds), [this] { return _signalled; });
    return got ? 0 : kSyncWaitTimedOut;
  }

  void reset() override {
    std::lock_guard<std::mutex> guard(_stateLock);
    _signalled = false;
  }

 private:
  std::mutex _lock;
  std::mutex _stateLock;
  std::condition_variable _changed;
  bool _signalled = false;
};

}  // namespace

iSync* syncOpen(const tSyncParameters& parameters, int32_t* status) {
  if (parameters.kind != 1 || (parameters.variant != 0 && parameters.variant != 2)) {
    // An earlier negative status is kept; zero or a positive one is overwritten.
    if (status != nullptr && *status >= 0) *status = -50005;
    return nullptr;
  }
  iSync* sync = new tSyncObject();
  if (sync == nullptr && status != nullptr && *status >= 0) *status = -52000;
  return sync;
}

void syncClose(iSync* sync) { delete sync; }
