// Two small platform-support routines: finding the device-tree node of a
// data-acquisition device by its identifier, and pinging the device object
// below a driver as a keep-alive.
#pragma once

#include <cstdint>

#include "hob/deviceTree.h"
#include "kernel/irp.h"
#include "kernel/types.h"
#include "objects/tGUID.h"
#include "status/tStatus2.h"
#include "support/tStatusRecord.h"

namespace nhobtree {

// The most nodes a lookup takes from the platform's tree: far more than any
// machine holds, and small enough that the node list is a modest allocation.
inline constexpr uint32_t kMaximumTreeNodes = 4096;

// The node of kind " daq", "acqx" or "user" whose identifier property holds
// the identifier; null and kWarnNoMatchingNode (only into a clean status)
// when no node does. A node that cannot be read is skipped without a trace.
// A tree that reports more than kMaximumTreeNodes nodes is refused with
// kErrValueTooLarge before anything is allocated.
void findNodeByIdentifier(const tGUID& identifier, iDevice*& node, tStatus2& status);

}  // namespace nhobtree

namespace npingpong {

inline constexpr ULONG kPingControlCode = 0x220007;
// How long a ping waits for the target, and how long more for the target to
// give the request back once it has been cancelled (100 ns units).
inline constexpr int64_t kPingTimeout = 10LL * 10'000'000;
inline constexpr int64_t kPingCancelGrace = 1LL * 10'000'000;

// Sends the ping (an internal device control without buffers) and waits for
// the answer; the target's status, translated, lands in the record. A
// target that does not answer in time gives kErrTimeout.
void sendPing(DEVICE_OBJECT* target, tStatus& record);

// The module code for a kernel status: 0 for 0, kErrNotAllowed for one the
// table does not know.
int32_t translatedCode(NTSTATUS status);
// Sets that code into the record with this file's name and the given line.
void translateStatus(NTSTATUS status, tStatus& record, uint32_t line);

}  // namespace npingpong
