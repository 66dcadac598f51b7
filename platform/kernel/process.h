// Kernel stand-in: processes, as far as a driver sees them. Every thread runs
// in the context of one process; a driver that serves a request runs in the
// context of the process that made it. Tests choose which process a thread
// is in (tProcessScope), so that one test can play several processes.
//
// User-mode mappings of locked pages (MmMapLockedPagesSpecifyCache with
// UserMode) belong to the process that made them: only that process can
// undo them (the target bug-checks otherwise, and so does the stand-in). A
// test can make the next user-mode mappings fail. Model limit: a user
// mapping has the host address of the pages, which a system mapping of the
// same MDL has too; MmUnmapLockedPages undoes the calling process's user
// mapping at that address first.
#pragma once

#include <cstdint>

struct MDL;

// The current process's id. On the target this is a HANDLE; its value is
// all the stand-in models.
uint64_t PsGetCurrentProcessId();

// Running for a while in another process's context, as a driver must to
// undo that process's user mapping from anywhere else: attach, do the
// work, detach (the pairs nest). Model limit: the process is named by its
// id (the target takes the process object that PsLookupProcessByProcessId
// gives).
struct KAPC_STATE {
  uint64_t attachedFrom;
};
void KeStackAttachProcess(uint64_t processId, KAPC_STATE* state);
void KeUnstackDetachProcess(KAPC_STATE* state);

namespace nPlatformHarness {

// The process a thread is in until a test says otherwise.
inline constexpr uint64_t kDefaultProcessId = 0x1F40;

class tProcesses {
 public:
  // The calling thread's process.
  static uint64_t current();
  static void setCurrent(uint64_t processId);

  // The next `count` user-mode mappings return null (0 disarms).
  static void failUserMappings(uint32_t count);
  // User-mode mappings live now, in all processes, or in one.
  static uint64_t liveUserMappings();
  static uint64_t liveUserMappings(uint64_t processId);

  // Whether the calling process's mapping of the MDL at that address was
  // made read-only (MdlMappingNoWrite).
  static bool userMappingIsReadOnly(const MDL* mdl, uintptr_t address);

  // Called by the memory manager's mapping calls.
  static bool userMappingShouldFail();
  static void noteUserMapping(const MDL* mdl, uintptr_t address, bool readOnly = false);
  // Whether the calling process holds that mapping.
  static bool hasUserMapping(const MDL* mdl, uintptr_t address);
  // Aborts when the mapping is another process's.
  static void noteUserUnmapping(const MDL* mdl, uintptr_t address);
};

// Puts the calling thread into a process for the scope.
class tProcessScope {
 public:
  explicit tProcessScope(uint64_t processId) : _previous(tProcesses::current()) { tProcesses::setCurrent(processId); }
  ~tProcessScope() { tProcesses::setCurrent(_previous); }
  tProcessScope(const tProcessScope&) = delete;
  tProcessScope& operator=(const tProcessScope&) = delete;

 private:
  uint64_t _previous;
};

}  // namespace nPlatformHarness
