#include "toolbox/driverParameters.h"

#include <cstring>
#include <new>

#include "hob/memory.h"
#include "kernel/pool.h"
#include "kernel/registry.h"
#include "support/status.h"

namespace {

// The fixed report sources and lines of the provider, the parameter object
// and the mutex it creates: the USB bring-up keeps what they report.
constexpr const char* kProviderSource = "impl/tregistrydriverparametersdataprovider";
constexpr uint32_t kLineOpenFailed = 127;
constexpr uint32_t kLineQueryFailed = 151;
constexpr uint32_t kLineNotADword = 155;
constexpr const char* kParametersSource = "impl/tglobaldriverparametersimpl";
constexpr uint32_t kLineConstruction = 38;
constexpr uint32_t kLineMapLockTimeout = 44;
constexpr const char* kSynchronizationSource = "quarks/synchronization";
constexpr uint32_t kLineMutexAllocation = 532;

// Where this file raises codes whose place nobody else fixed.
constexpr uint32_t kLinePathAllocation = 96;
constexpr uint32_t kLineBufferAllocation = 139;
constexpr uint32_t kLineMapUnusable = 52;
constexpr uint32_t kLineMapInsertion = 60;

constexpr const WCHAR kKeyPrefix[] = u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Services\\";
constexpr const WCHAR kKeySuffix[] = u"k\\Parameters";
constexpr const WCHAR kDisableAutoUpdate[] = u"DisableAutoUpdate";

// Room for the fixed part of the answer and an 8-byte value: enough for a
// DWORD, and for the type of anything longer.
constexpr ULONG kQueryBufferBytes = 20;

constexpr ULONG kMutexPoolTag = 0x707A7176;  // "vqzp"

const tRegistryDriverParametersDataProvider kModuleProvider;

alignas(tGlobalDriverParametersImpl) unsigned char gParametersStorage[sizeof(tGlobalDriverParametersImpl)];
tGlobalDriverParametersImpl* gParameters = nullptr;

size_t wideLength(const WCHAR* text) {
  size_t units = 0;
  while (text[units] != 0) ++units;
  return units;
}

// UTF-16 code-unit order; a proper prefix comes first.
int compareNames(const WCHAR* a, const WCHAR* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (*a == 0) return 0;
  }
}

// A kernel mutex from non-paged pool, initialised at level 0.
void createKernelMutex(KMUTEX** mutex, tStatus& record) {
  *mutex = nullptr;
  if (failed(record)) return;
  auto* created = static_cast<KMUTEX*>(ExAllocatePoolWithTag(NonPagedPoolNx, sizeof(KMUTEX), kMutexPoolTag));
  if (created == nullptr) {
    setStatus(tStatusRef::of(record), kErrSupportAllocationFailed, kSynchronizationSource, kLineMutexAllocation);
    return;
  }
  KeInitializeMutex(created, 0);
  *mutex = created;
}

}  // namespace

// ---------------------------------------------------------------------------
// The registry data provider

WCHAR* tRegistryDriverParametersDataProvider::buildKeyPath(const char* moduleTag) {
  size_t tagLength = moduleTag != nullptr ? std::strlen(moduleTag) : 0;
  if (tagLength != 0 && (moduleTag[tagLength - 1] == 'k' || moduleTag[tagLength - 1] == 'u')) --tagLength;
  size_t prefixLength = wideLength(kKeyPrefix);
  size_t suffixLength = wideLength(kKeySuffix);
  size_t units = prefixLength + tagLength + suffixLength;
  // A registry name is counted in 16 bits of bytes.
  if (units > 0x7FFE) return nullptr;
  auto* path = static_cast<WCHAR*>(_memNewUsingCRT((units + 1) * sizeof(WCHAR), kMemNonPaged));
  if (path == nullptr) return nullptr;
  WCHAR* out = path;
  for (size_t i = 0; i < prefixLength; ++i) *out++ = kKeyPrefix[i];
  for (size_t i = 0; i < tagLength; ++i) *out++ = static_cast<WCHAR>(static_cast<unsigned char>(moduleTag[i]));
  for (size_t i = 0; i < suffixLength; ++i) *out++ = kKeySuffix[i];
  *out = 0;
  return path;
}

bool tRegistryDriverParametersDataProvider::read(const char* moduleTag, const WCHAR* valueName, uint32_t& value,
                                                 tStatus2& status) const {
  if (failed(status)) return false;
  WCHAR* path = buildKeyPath(moduleTag);
  if (path == nullptr) {
    setStatus(status, kErrOutOfMemory, kProviderSource, kLinePathAllocation);
    return false;
  }
  value = 0;

  UNICODE_STRING keyName;
  RtlInitUnicodeString(&keyName, path);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &keyName, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
  HANDLE key = nullptr;
  NTSTATUS opened = ZwOpenKey(&key, KEY_READ, &attributes);
  if (!NT_SUCCESS(opened)) {
    if (opened != kStatusObjectNameNotFound) setStatus(status, kErrSystemError, kProviderSource, kLineOpenFailed);
    _memDelete(path);
    return false;
  }

  bool haveValue = false;
  auto* information = static_cast<KEY_VALUE_PARTIAL_INFORMATION*>(_memNewUsingCRT(kQueryBufferBytes, kMemNonPaged));
  if (information == nullptr) {
    setStatus(status, kErrOutOfMemory, kProviderSource, kLineBufferAllocation);
  } else {
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, valueName);
    ULONG resultLength = 0;
    NTSTATUS queried =
        ZwQueryValueKey(key, &name, KeyValuePartialInformation, information, kQueryBufferBytes, &resultLength);
    // A value too long for the buffer still reports its type: a long string
    // is a value of the wrong type, not a registry failure.
    bool typeKnown = NT_SUCCESS(queried) || queried == kStatusBufferOverflow;
    if (!typeKnown) {
      if (queried != kStatusObjectNameNotFound)
        setStatus(status, kErrSystemError, kProviderSource, kLineQueryFailed);
    } else if (information->Type != REG_DWORD || queried != kStatusSuccess || information->DataLength != sizeof(uint32_t)) {
      // A REG_DWORD of another length is no DWORD either.
      setStatus(status, kErrNotAllowed, kProviderSource, kLineNotADword);
    } else {
      std::memcpy(&value, information->Data, sizeof(uint32_t));
      haveValue = true;
    }
    _memDelete(information);
  }
  ZwClose(key);
  _memDelete(path);
  return haveValue;
}

const tRegistryDriverParametersDataProvider& tRegistryDriverParametersDataProvider::moduleInstance() {
  return kModuleProvider;
}

void tRegistryDriverParametersDataProvider::resetModuleInstance() {}

// ---------------------------------------------------------------------------
// The module-wide parameter object

struct tGlobalDriverParametersImpl::tNode {
  tNode* next;
  uint32_t value;
  WCHAR name[1];  // runs on to its terminator
};

tGlobalDriverParametersImpl::tGlobalDriverParametersImpl(const tRegistryDriverParametersDataProvider& provider)
    : _provider(&provider) {
  _constructionStatus.size = sizeof(tStatus);
  _constructionStatus.code = 0;
  createKernelMutex(&_mutex, _constructionStatus);
  _header = static_cast<tNode*>(_memNewUsingCRT(sizeof(tNode), kMemNonPaged));
  if (_header == nullptr) {
    _mapFailure = 1;
  } else {
    _header->next = nullptr;
    _header->value = 0;
    _header->name[0] = 0;
  }
}

tGlobalDriverParametersImpl::~tGlobalDriverParametersImpl() {
  if (_header != nullptr) {
    for (tNode* node = _header->next; node != nullptr;) {
      tNode* next = node->next;
      _memDelete(node);
      node = next;
    }
    _header->next = nullptr;
    _count = 0;
    _memDelete(_header);
    _header = nullptr;
  }
  if (_mutex != nullptr) ExFreePoolWithTag(_mutex, kMutexPoolTag);
  _mutex = nullptr;
}

tGlobalDriverParametersImpl::tNode* tGlobalDriverParametersImpl::find(const WCHAR* name) const {
  if (_header == nullptr) return nullptr;
  for (tNode* node = _header->next; node != nullptr; node = node->next) {
    int order = compareNames(node->name, name);
    if (order == 0) return node;
    if (order > 0) break;
  }
  return nullptr;
}

bool tGlobalDriverParametersImpl::record(const WCHAR* name, uint32_t value) {
  tNode* before = _header;
  while (before->next != nullptr && compareNames(before->next->name, name) < 0) before = before->next;
  if (before->next != nullptr && compareNames(before->next->name, name) == 0) {
    before->next->value = value;
    return true;
  }
  size_t units = wideLength(name);
  auto* node = static_cast<tNode*>(_memNewUsingCRT(offsetof(tNode, name) + (units + 1) * sizeof(WCHAR), kMemNonPaged));
  if (node == nullptr) {
    _mapFailure = 1;
    return false;
  }
  std::memcpy(node->name, name, (units + 1) * sizeof(WCHAR));
  node->value = value;
  node->next = before->next;
  before->next = node;
  ++_count;
  return true;
}

bool tGlobalDriverParametersImpl::lastRecorded(const WCHAR* name, uint32_t& value) const {
  tNode* node = find(name);
  if (node == nullptr) return false;
  value = node->value;
  return true;
}

void tGlobalDriverParametersImpl::getDisableAutoUpdate(uint32_t& value, tStatus2& status) {
  if (_constructionStatus.code != 0) setStatus(status, _constructionStatus.code, kParametersSource, kLineConstruction);
  if (failed(status)) return;

  // The provider is a constant object and the registry serializes its own
  // callers, so the read takes no lock: the mutex guards only the map, and a
  // registry that is slow to answer keeps no other caller waiting.
  if (!_provider->read(kModuleComponent, kDisableAutoUpdate, value, status)) value = 0;
  if (failed(status)) return;

  LARGE_INTEGER timeout{-kMapLockTimeout};
  if (KeWaitForSingleObject(_mutex, Executive, KernelMode, 0, &timeout) != kStatusSuccess) {
    // The value read is still the caller's; only its record is lost.
    setStatus(status, kErrTimeout, kParametersSource, kLineMapLockTimeout);
    return;
  }
  if (_mapFailure != 0)
    setStatus(status, kErrOutOfMemory, kParametersSource, kLineMapUnusable);
  else if (!record(kDisableAutoUpdate, value))
    setStatus(status, kErrOutOfMemory, kParametersSource, kLineMapInsertion);
  KeReleaseMutex(_mutex, 0);
}

void tGlobalDriverParametersImpl::constructModuleInstance() {
  if (gParameters != nullptr) return;
  gParameters = ::new (static_cast<void*>(gParametersStorage)) tGlobalDriverParametersImpl();
}

void tGlobalDriverParametersImpl::destroyModuleInstance() {
  if (gParameters == nullptr) return;
  gParameters->~tGlobalDriverParametersImpl();
  gParameters = nullptr;
}

tGlobalDriverParametersImpl* tGlobalDriverParametersImpl::moduleInstance() { return gParameters; }
