// Kernel stand-in: the configuration registry as the kernel's Zw calls see
// it (open a key, query a value, close), over an in-memory registry that
// tests fill and break on purpose (nPlatformHarness::tRegistry).
//
// Key paths and value names compare case-insensitively (ASCII), as on the
// target. Handles come from the tagged pool, so fault injection applies.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/types.h"

using HANDLE = void*;
using ACCESS_MASK = ULONG;

struct UNICODE_STRING {
  USHORT Length;         // bytes, without a terminator
  USHORT MaximumLength;  // bytes
  WCHAR* Buffer;
};

// Points the string at a NUL-terminated text (null gives the empty string).
void RtlInitUnicodeString(UNICODE_STRING* destination, const WCHAR* source);

constexpr ULONG OBJ_CASE_INSENSITIVE = 0x00000040;
constexpr ULONG OBJ_KERNEL_HANDLE = 0x00000200;

struct OBJECT_ATTRIBUTES {
  ULONG Length;
  HANDLE RootDirectory;
  UNICODE_STRING* ObjectName;
  ULONG Attributes;
  void* SecurityDescriptor;
  void* SecurityQualityOfService;
};

inline void InitializeObjectAttributes(OBJECT_ATTRIBUTES* attributes, UNICODE_STRING* name, ULONG flags,
                                       HANDLE root, void* securityDescriptor) {
  attributes->Length = sizeof(OBJECT_ATTRIBUTES);
  attributes->RootDirectory = root;
  attributes->ObjectName = name;
  attributes->Attributes = flags;
  attributes->SecurityDescriptor = securityDescriptor;
  attributes->SecurityQualityOfService = nullptr;
}

constexpr ACCESS_MASK KEY_QUERY_VALUE = 0x0001;
constexpr ACCESS_MASK KEY_READ = 0x00020019;

// Value types.
constexpr ULONG REG_NONE = 0;
constexpr ULONG REG_SZ = 1;
constexpr ULONG REG_EXPAND_SZ = 2;
constexpr ULONG REG_BINARY = 3;
constexpr ULONG REG_DWORD = 4;
constexpr ULONG REG_MULTI_SZ = 7;
constexpr ULONG REG_QWORD = 11;

// Status values of the registry calls.
constexpr NTSTATUS kStatusBufferOverflow = static_cast<NTSTATUS>(0x80000005u);  // a warning, yet < 0
constexpr NTSTATUS kStatusInvalidHandle = static_cast<NTSTATUS>(0xC0000008u);
constexpr NTSTATUS kStatusInvalidParameter = static_cast<NTSTATUS>(0xC000000Du);
constexpr NTSTATUS kStatusAccessDenied = static_cast<NTSTATUS>(0xC0000022u);
constexpr NTSTATUS kStatusBufferTooSmall = static_cast<NTSTATUS>(0xC0000023u);
constexpr NTSTATUS kStatusObjectNameNotFound = static_cast<NTSTATUS>(0xC0000034u);

enum KEY_VALUE_INFORMATION_CLASS : int32_t {
  KeyValueBasicInformation = 0,
  KeyValueFullInformation = 1,
  KeyValuePartialInformation = 2,
};

// What a partial-information query writes: the fixed part, then DataLength
// bytes of data. A buffer that holds the fixed part but not all the data
// gets the fixed part and kStatusBufferOverflow.
struct KEY_VALUE_PARTIAL_INFORMATION {
  ULONG TitleIndex;
  ULONG Type;
  ULONG DataLength;
  UCHAR Data[1];
};
inline constexpr ULONG kKeyValuePartialInformationHeader = offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data);

// kStatusObjectNameNotFound when the key does not exist.
NTSTATUS ZwOpenKey(HANDLE* keyHandle, ACCESS_MASK desiredAccess, OBJECT_ATTRIBUTES* objectAttributes);
// Only KeyValuePartialInformation is served (others: kStatusInvalidParameter).
NTSTATUS ZwQueryValueKey(HANDLE keyHandle, UNICODE_STRING* valueName, KEY_VALUE_INFORMATION_CLASS informationClass,
                         void* keyValueInformation, ULONG length, ULONG* resultLength);
NTSTATUS ZwClose(HANDLE handle);

namespace nPlatformHarness {

// The registry behind the Zw calls. Narrow paths and names are taken as
// ASCII, e.g. "\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Services\\x".
class tRegistry {
 public:
  // Every key and value gone, scripted failures cleared. Open handles stay
  // valid (their key then reads as empty).
  static void clear();

  static void createKey(const char* path);
  static void deleteKey(const char* path);
  // Each creates the key when needed and replaces a value of the same name.
  static void setValue(const char* path, const char* name, ULONG type, const void* data, size_t length);
  static void setDword(const char* path, const char* name, uint32_t value);
  static void setString(const char* path, const char* name, const char* text);  // REG_SZ, terminated
  static void deleteValue(const char* path, const char* name);

  // Every open / query fails with this status while set (0 clears).
  static void failOpensWith(NTSTATUS status);
  static void failQueriesWith(NTSTATUS status);

  static size_t openHandles();
  static uint64_t opens();    // successful opens since the last clear
  static uint64_t queries();  // query calls since the last clear
};

// Clears the registry on entry and exit of a test.
class tRegistryScope {
 public:
  tRegistryScope() { tRegistry::clear(); }
  ~tRegistryScope() { tRegistry::clear(); }
  tRegistryScope(const tRegistryScope&) = delete;
  tRegistryScope& operator=(const tRegistryScope&) = delete;
};

}  // namespace nPlatformHarness
