// The module's own configuration: the DisableAutoUpdate value under the
// driver's service Parameters key, read from the registry anew on every
// query (a changed value is seen at once, without a reload).
#pragma once

#include <cstdint>

#include "kernel/sync.h"
#include "kernel/types.h"
#include "status/tStatus2.h"
#include "support/tStatusRecord.h"

// Reads one DWORD value of the driver's Parameters key. Stateless: the
// module-wide instance is a constant.
class tRegistryDriverParametersDataProvider {
 public:
  constexpr tRegistryDriverParametersDataProvider() = default;
  virtual ~tRegistryDriverParametersDataProvider() = default;

  // True when a DWORD was read into value. A missing key or value gives
  // false with no status (value 0); a value of another type kErrNotAllowed;
  // other registry failures kErrSystemError; an allocation failure
  // kErrOutOfMemory. Nothing happens when the status holds an error.
  virtual bool read(const char* moduleTag, const WCHAR* valueName, uint32_t& value, tStatus2& status) const;

  // The service key path for a module tag (a trailing 'k' or 'u' of the tag
  // names the same service), on the platform heap; the caller frees it with
  // _memDelete. Null when it cannot be had.
  static WCHAR* buildKeyPath(const char* moduleTag);

  static const tRegistryDriverParametersDataProvider& moduleInstance();
  // The exit step of the constant instance: it holds nothing to release.
  static void resetModuleInstance();
};

class tGlobalDriverParametersImpl {
 public:
  explicit tGlobalDriverParametersImpl(
      const tRegistryDriverParametersDataProvider& provider = tRegistryDriverParametersDataProvider::moduleInstance());
  ~tGlobalDriverParametersImpl();
  tGlobalDriverParametersImpl(const tGlobalDriverParametersImpl&) = delete;
  tGlobalDriverParametersImpl& operator=(const tGlobalDriverParametersImpl&) = delete;

  // How long a query waits for the map's mutex (100 ns units). The mutex is
  // held only while one value is recorded, so a wait this long means its
  // holder is stuck.
  static constexpr int64_t kMapLockTimeout = 1LL * 10'000'000;

  // 0 when the value is missing or cannot be read; a construction failure is
  // reported to every caller. The out value stays untouched when the status
  // holds an error on entry. The registry is read without the mutex; the
  // mutex is taken, for at most kMapLockTimeout, only to record what was
  // read. When it cannot be had in that time the status takes kErrTimeout,
  // the out value keeps what was read and the map is left as it was.
  void getDisableAutoUpdate(uint32_t& value, tStatus2& status);

  // The last value read under a name; false when none was recorded.
  bool lastRecorded(const WCHAR* name, uint32_t& value) const;
  const tStatus& constructionStatus() const { return _constructionStatus; }
  // The mutex around the map; null when it could not be created (tests hold
  // it from another thread to see a query time out).
  KMUTEX* mapMutex() const { return _mutex; }

  // The module-wide object: built in place by its initializer entry, torn
  // down by its exit step; null outside that span.
  static void constructModuleInstance();
  static void destroyModuleInstance();
  static tGlobalDriverParametersImpl* moduleInstance();

 private:
  struct tNode;
  tNode* find(const WCHAR* name) const;
  bool record(const WCHAR* name, uint32_t value);

  tStatus _constructionStatus;
  KMUTEX* _mutex = nullptr;
  const tRegistryDriverParametersDataProvider* _provider;
  // Ordered map from value name to the last value read: a header that heads
  // a sorted list of nodes, a failure byte that is never cleared, a count.
  tNode* _header = nullptr;
  uint8_t _mapFailure = 0;
  uint32_t _count = 0;
};
