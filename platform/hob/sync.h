// Platform layer stand-in: synchronisation objects and the atomic cell.
#pragma once

#include <atomic>
#include <cstdint>

// What syncOpen makes: kind 1 variant 0 is a lock (acquire / release, no
// time limit); kind 1 variant 2 is an event (signal / wait / reset), the
// third word its flags (12: auto-reset off, initially clear).
struct tSyncParameters {
  uint32_t kind = 1;
  uint32_t variant = 0;
  uint32_t flags = 0;
  uint32_t reserved = 0;
};

inline constexpr uint32_t kSyncWaitForever = 0xFFFFFFFFu;
inline constexpr int32_t kSyncWaitTimedOut = 1;

class iSync {
 public:
  virtual ~iSync() = default;
  virtual void acquire() = 0;
  virtual void release() = 0;
  virtual void signal() = 0;
  // Timeout in milliseconds (time unit 3); kSyncWaitForever waits without
  // limit. Returns 0 when signalled, kSyncWaitTimedOut when the time ran out.
  // Under the virtual clock a bounded wait that is not signalled advances the
  // clock by its timeout and returns at once.
  virtual int32_t wait(uint32_t timeoutMilliseconds) = 0;
  virtual void reset() = 0;
};

// Null when the object cannot be made (a non-null status then takes
// kErrSupportAllocationFailed unless it holds an error already) or the
// parameters name no known kind (kErrValueTooLarge).
iSync* syncOpen(const tSyncParameters& parameters, int32_t* status);
void syncClose(iSync* sync);

class tSyncAtomicU32 {
 public:
  explicit tSyncAtomicU32(uint32_t value = 0) : _value(value) {}
  tSyncAtomicU32& operator=(uint32_t value) {
    _value.store(value);
    return *this;
  }
  uint32_t get() const { return _value.load(std::memory_order_relaxed); }
  operator uint32_t() const { return get(); }
  uint32_t increment() { return _value.fetch_add(1) + 1; }
  uint32_t decrement() { return _value.fetch_sub(1) - 1; }
  uint32_t exchange(uint32_t value) { return _value.exchange(value); }

 private:
  std::atomic<uint32_t> _value;
};
