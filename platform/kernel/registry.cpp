/*
 * Keeps a registry in memory and answers the Zw calls from it. Keys sit in one flat map from
 * folded full path to values, with no tree behind it, and an open handle maps to a path that is
 * looked up again on each query. A caller opens a key, queries values through the handle and
 * closes it; the tRegistry methods fill the same maps, script failures and read the counters. One
 * non-recursive lock guards it all, so a method holding it must not call another that takes it.
 */
#include "kernel/registry.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "harness/faults.h"
#include "kernel/pool.h"

namespace {

// A handle is the address of a small pool block. Allocation and free must use this same tag,
// because the pool aborts on a mismatch.
constexpr ULONG kHandlePoolTag = nPlatformHarness::poolTag("Reg ");

struct tValue {
  ULONG type = REG_NONE;
  std::vector<uint8_t> data;
};

struct tKey {
  std::map<std::u16string, tValue> values;  // by folded name
};

// Handles hold a path rather than a pointer to a tKey, so deleting a key leaves nothing dangling.
// If the key is created again, an old handle sees the new one.
struct tRegistryState {
  std::mutex lock;
  std::map<std::u16string, tKey> keys;        // by folded path
  std::map<HANDLE, std::u16string> handles;   // open handle -> folded path
  NTSTATUS openFailure = 0;
  NTSTATUS queryFailure = 0;
  uint64_t opens = 0;
  uint64_t queries = 0;
};

tRegistryState& state() {
  static tRegistryState registry;
  return registry;
}

// Folds A to Z only; other characters, accented letters included, compare exactly.
char16_t fold(char16_t unit) { return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 32) : unit; }

// Stored and looked-up names both pass through here, which is what makes them match. A lone
// separator is kept.
std::u16string folded(const char16_t* text, size_t units) {
  std::u16string out;
  out.reserve(units);
  for (size_t i = 0; i < units; ++i) out.push_back(fold(text[i]));
  // A trailing separator names the same key.
  while (out.size() > 1 && out.back() == u'\\') out.pop_back();
  return out;
}

std::u16string folded(const char* text) {
  std::u16string wide;
  // Going through unsigned char keeps a byte such as 0xE9 at 0x00E9 instead of sign-extending it
  // to 0xFFE9.
  for (; text != nullptr && *text != '\0'; ++text) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
  return folded(wide.data(), wide.size());
}

// False for a string whose length fields cannot describe its buffer.
bool viewOf(const UNICODE_STRING* text, const char16_t** units, size_t* count) {
  // An empty string passes even with a null Buffer. The outputs are set only on success.
  if (text == nullptr || (text->Length & 1) != 0 || text->Length > text->MaximumLength) return false;
  if (text->Length != 0 && text->Buffer == nullptr) return false;
  *units = text->Buffer;
  *count = text->Length / sizeof(WCHAR);
  return true;
}

}  // namespace

void RtlInitUnicodeString(UNICODE_STRING* destination, const WCHAR* source) {
  size_t units = 0;
  if (source != nullptr)
    while (source[units] != 0) ++units;
  // The counts are 16 bits wide: a longer text is cut, as on the target.
  size_t bytes = units * sizeof(WCHAR);
  // The cap is even and leaves room for the terminator in MaximumLength: 40000 characters are
  // 80000 bytes, cut to 65532, with a maximum of 65534.
  if (bytes > 0xFFFC) bytes = 0xFFFC;
  destination->Length = static_cast<USHORT>(bytes);
  destination->MaximumLength = static_cast<USHORT>(source != nullptr ? bytes + sizeof(WCHAR) : 0);
  // The text is not copied, so the source must outlive the string.
  destination->Buffer = const_cast<WCHAR*>(source);
}

NTSTATUS ZwOpenKey(HANDLE* keyHandle, ACCESS_MASK, OBJECT_ATTRIBUTES* objectAttributes) {
  if (keyHandle == nullptr || objectAttributes == nullptr) return kStatusInvalidParameter;
  *keyHandle = nullptr;
  const char16_t* units = nullptr;
  size_t count = 0;
  if (!viewOf(objectAttributes->ObjectName, &units, &count)) return kStatusInvalidParameter;

  tRegistryState& registry = state();
  std::u16string path;
  {
    std::lock_guard<std::mutex> guard(registry.lock);
    // A scripted failure comes after the argument checks but before the lookups, so it hides
    // whether the root handle or the key exists.
    if (registry.openFailure != 0) return registry.openFailure;
    if (objectAttributes->RootDirectory != nullptr) {
      auto root = registry.handles.find(objectAttributes->RootDirectory);
      if (root == registry.handles.end()) return kStatusInvalidHandle;
      path = root->second + u"\\";
    }
    path += folded(units, count);
    if (registry.keys.find(path) == registry.keys.end()) return kStatusObjectNameNotFound;
  }

  // Allocated with the lock released. If the key is deleted in between, the open still succeeds
  // and later queries report the name as not found.
  HANDLE handle = ExAllocatePoolWithTag(NonPagedPoolNx, 16, kHandlePoolTag);
  if (handle == nullptr) return kStatusInsufficientResources;
  std::lock_guard<std::mutex> guard(registry.lock);
  registry.handles.emplace(handle, path);
  registry.opens++;
  *keyHandle = handle;
  return kStatusSuccess;
}

NTSTATUS ZwQueryValueKey(HANDLE keyHandle, UNICODE_STRING* valueName, KEY_VALUE_INFORMATION_CLASS informationClass,
                         void* keyValueInformation, ULONG length, ULONG* resultLength) {
  tRegistryState& registry = state();
  std::lock_guard<std::mutex> guard(registry.lock);
  // Counted before any check, so refused calls count too.
  registry.queries++;
  if (resultLength == nullptr) return kStatusInvalidParameter;
  *resultLength = 0;
  auto handle = registry.handles.find(keyHandle);
  if (handle == registry.handles.end()) return kStatusInvalidHandle;
  if (informationClass != KeyValuePartialInformation) return kStatusInvalidParameter;
  const char16_t* units = nullptr;
  size_t count = 0;
  if (!viewOf(valueName, &units, &count)) return kStatusInvalidParameter;
  if (registry.queryFailure != 0) return registry.queryFailure;

  // The key may have gone since the handle was opened, hence a fresh lookup by path.
  auto key = registry.keys.find(handle->second);
  if (key == registry.keys.end()) return kStatusObjectNameNotFound;
  auto value = key->second.values.find(folded(units, count));
  if (value == key->second.values.end()) return kStatusObjectNameNotFound;

  const tValue& found = value->second;
  ULONG dataLength = static_cast<ULONG>(found.data.size());
  *resultLength = kKeyValuePartialInformationHeader + dataLength;
  // The full size is already in resultLength, so a caller can ask with a null buffer, allocate
  // that much and ask again.
  if (length < kKeyValuePartialInformationHeader || keyValueInformation == nullptr) return kStatusBufferTooSmall;
  auto* out = static_cast<KEY_VALUE_PARTIAL_INFORMATION*>(keyValueInformation);
  out->TitleIndex = 0;
  out->Type = found.type;
  out->DataLength = dataLength;
  // The check above keeps this subtraction from wrapping. For a 4-byte value, a buffer of the
  // header plus 2 bytes gets the type and length but no data.
  if (length - kKeyValuePartialInformationHeader < dataLength) return kStatusBufferOverflow;
  if (dataLength != 0) std::memcpy(out->Data, found.data.data(), dataLength);
  return kStatusSuccess;
}

NTSTATUS ZwClose(HANDLE handle) {
  tRegistryState& registry = state();
  {
    std::lock_guard<std::mutex> guard(registry.lock);
    auto found = registry.handles.find(handle);
    if (found == registry.handles.end()) return kStatusInvalidHandle;
    // The entry goes before the block is freed. Otherwise another thread's open could be given the
    // same address while the old entry still stood, and its emplace would insert nothing.
    registry.handles.erase(found);
  }
  ExFreePoolWithTag(handle, kHandlePoolTag);
  return kStatusSuccess;
}

namespace nPlatformHarness {

void tRegistry::clear() {
  tRegistryState& registry = state();
  std::lock_guard<std::mutex> guard(registry.lock);
  // Handles are left alone, as each still needs ZwClose to free its pool block.
  registry.keys.clear();
  registry.openFailure = 0;
  registry.queryFailure = 0;
  registry.opens = 0;
  registry.queries = 0;
}

void tRegistry::createKey(const char* path) {
  tRegistryState& registry = state();
  std::lock_guard<std::mutex> guard(registry.lock);
  // Indexing creates the key if absent; an existing key keeps its values. Parent keys are not
  // created.
  registry.keys[folded(path)];
}

void tRegistry::deleteKey(const char* path) {
  tRegistryState& registry = state();
  std::lock_guard<std::mutex> guard(registry.lock);
  // Removes this path only; keys below it are separate entries and stay.
  registry.keys.erase(folded(path));
}

void tRegistry::setValue(const char* path, const char* name, ULONG type, const void* data, size_t length) {
  tRegistryState& registry = state();
  std::lock_guard<std::mutex> guard(registry.lock);
  tValue& value = registry.keys[folded(path)].values[folded(name)];
  value.type = type;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Copies the bytes, so the caller's buffer may go afterwards. Null data stores an empty value
  // whatever the length.
  value.data.assign(bytes, bytes + (bytes != nullptr ? length : 0));
}

void tRegistry::setDword(const char* path, const char* name, uint32_t value) {
  setValue(path, name, REG_DWORD, &value, sizeof value);
}

void tRegistry::setString(const char* path, const char* name, const char* text) {
  std::u16string wide;
  for (const char* c = text; c != nullptr && *c != '\0'; ++c) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
  // The size counts the terminator: "ab" is stored as 3 units, 6 bytes. setValue takes the lock,
  // so it is not taken here.
  setValue(path, name, REG_SZ, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
}

void tRegistry::deleteValue(const char* path, const char* name) {
  tRegistryState& registry = state();
  std::lock_guard<std::mutex> guard(registry.lock);
  auto key = registry.keys.find(folded(path));
  // Uses find rather than indexing, so that deleting from an absent key does not create it.
  if (key != registry.keys.end()) key->second.values.erase(folded(name));
}

void tRegistry::failOpensWith(NTSTATUS status) {
  tRegistryState& registry = state();
  std::lock_guard<std::mutex> guard(registry.lock);
  registry.openFailure = status;
}

void tRegistry::failQueriesWith(NTSTATUS status) {
  tRegistryState& registry = state();
  std::lock_guard<std::mutex> guard(registry.lock);
  registry.queryFailure = status;
}

size_t tRegistry::openHandles() {
  tRegistryState& registry = state();
  std::lock_guard<std::mutex> guard(registry.lock);
  // Not reset by clear(), so a handle left open by one test still counts in the next.
  return registry.handles.size();
}

uint64_t tRegistry::opens() {
  tRegistryState& registry = state();
  std::lock_guard<std::mutex> guard(registry.lock);
  return registry.opens;
}

uint64_t tRegistry::queries() {
  tRegistryState& registry = state();
  std::lock_guard<std::mutex> guard(registry.lock);
  return registry.queries;
}

}  // namespace nPlatformHarness
