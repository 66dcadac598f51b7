// Kernel stand-in: the basic types and status values of the kernel interface.
#pragma once

#include <cstddef>
#include <cstdint>

using NTSTATUS = int32_t;
using ULONG = uint32_t;
using USHORT = uint16_t;
using UCHAR = uint8_t;
using SIZE_T = size_t;
using WCHAR = char16_t;
using LONG = int32_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using BOOLEAN = uint8_t;

// Only QuadPart is ever looked at.
struct LARGE_INTEGER {
  LONGLONG QuadPart;
};

constexpr NTSTATUS kStatusSuccess = 0;
constexpr NTSTATUS kStatusTimeout = 0x00000102;
constexpr NTSTATUS kStatusPending = 0x00000103;
constexpr NTSTATUS kStatusUnsuccessful = static_cast<NTSTATUS>(0xC0000001u);
constexpr NTSTATUS kStatusInsufficientResources = static_cast<NTSTATUS>(0xC000009Au);
constexpr NTSTATUS kStatusDriverUnableToLoad = static_cast<NTSTATUS>(0xC000026Cu);

constexpr bool NT_SUCCESS(NTSTATUS status) { return status >= 0; }
