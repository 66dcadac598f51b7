// The module's entry points: load and unload by the kernel, the module
// phases, and the exports through which the stack's WDM wrapper hands the
// module its load state and its IRPs.
#pragma once

#include <cstdint>

#include "hob/module.h"
#include "kernel/irp.h"
#include "kernel/unicode.h"

inline constexpr const char* kModuleFileName = "vqtesslk.dll";
inline constexpr const char* kModuleVersionText = "25.0.1f5";
inline constexpr const char* kModulePhaseEntryName = "ssMain";

// The package events and module phases: 0 load, 1 unload, 2 open, 3 cleanup.
enum : int32_t { kPhaseLoad = 0, kPhaseUnload = 1, kPhaseOpen = 2, kPhaseCleanup = 3 };

// 0, or 0xC000026C when the platform layer is missing or too old, or the
// module cannot be set up or registered (then nothing of it is left).
NTSTATUS DllInitialize(const UNICODE_STRING* registryPath);
NTSTATUS DllUnload();
// The module cannot be started as a driver: 0xC000026C always.
NTSTATUS DriverEntry(DRIVER_OBJECT* driver, const UNICODE_STRING* registryPath);

// 0 load (adds a user), 1 unload (drops one, the last takes everything
// down), 2 open and 3 cleanup (nothing). 0, except when a load phase had to
// set the module up and could not (0xC000026C, nothing left behind).
int32_t ssMain(int32_t reason);

// Nothing on a negative status; otherwise keeps the registry path (cut to
// 520 bytes) in the package block and registers the module record.
void registerModule(const UNICODE_STRING* registryPath, int32_t& status);

// The WDM wrapper's exports.
void pkgSetLegacyWrapperLoadState(uint32_t state);
const GUID* pkgSetWDMWrapperLoadStateAndGetGUID(int32_t state);
int32_t pkgWDMWrapperCallSSMain(uint32_t reason);
NTSTATUS pkgWDMWrapperHandleIrp(DEVICE_OBJECT* device, IRP* irp);

// The records the platform layer reads.
_tLibModuleInfo& moduleRecord();
tModulePackage& modulePackage();
const tModuleIdentity& moduleIdentity();
// "25.0.1f5 yyyy/mm/dd hh:mm:ss vqtesslk/target/architecture/tools/flavour".
const char* moduleBuildLine();
// The package event of a module phase (0 load, 1 unload, 2 open, 3 cleanup).
void logPackageEvent(uint32_t phase);
