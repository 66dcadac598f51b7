// The IRP entry over arbitrary requests: the input is a script of IRPs, each
// with any major and minor code, relation query, incoming relations list,
// device-control buffer and code and platform answer, sent to one of three devices
// of a loaded module, optionally with the bus record's pool allocation
// failing. Every IRP must come back completed, and once every device is
// removed no bus record or relations list may be left.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzzInput.h"
#include "harness/faults.h"
#include "hob/dispatch.h"
#include "hob/module.h"
#include "hob/wrapper.h"
#include "kernel/pool.h"
#include "kernel/registry.h"
#include "package/windows/childDeviceBus.h"
#include "package/windows/clientPkgExportDriver.h"

namespace {

using nPlatformHarness::tAllocationFaults;
using nPlatformHarness::tHobDispatchControl;
using nPlatformHarness::tHobDispatcher;
using nPlatformHarness::tWdmWrapperStandIn;

constexpr ULONG kFuzzTag = 0x7A7A7546;  // "Fuzz"
constexpr size_t kDeviceCount = 3;
constexpr size_t kMaximumBuffer = 256;

// Answers a platform dispatcher may give.
const NTSTATUS kAnswers[] = {kStatusSuccess, kStatusUnsuccessful, kStatusInsufficientResources,
                             kStatusNotSupported, static_cast<NTSTATUS>(0x40000000)};

tWdmWrapperStandIn* gWrapper = nullptr;
DEVICE_OBJECT* gDevices[kDeviceCount] = {};

void check(bool condition) {
  if (!condition) __builtin_trap();
}

using nFuzzInput::tReader;

void sendOne(tReader& in) {
  DEVICE_OBJECT* device = gDevices[in.byte() % kDeviceCount];
  tWdmWrapperStandIn::tRequest request;
  request.major = in.byte();
  request.minor = in.byte();
  const uint8_t flags = in.byte();
  const NTSTATUS answer = kAnswers[in.byte() % (sizeof kAnswers / sizeof kAnswers[0])];
  const size_t length = in.byte() % (kMaximumBuffer + 1);

  request.relationType = (flags & 1) ? BusRelations : static_cast<DEVICE_RELATION_TYPE>((flags >> 4) & 7);
  DEVICE_RELATIONS* incoming = nullptr;
  if (flags & 2) {
    incoming = static_cast<DEVICE_RELATIONS*>(ExAllocatePoolWithTag(PagedPool, deviceRelationsSize(0), kFuzzTag));
    check(incoming != nullptr);
    incoming->Count = 0;
    request.information = reinterpret_cast<ULONG_PTR>(incoming);
  }
  uint8_t buffer[kMaximumBuffer];
  size_t taken = 0;
  while (taken < length && in.more()) buffer[taken++] = in.byte();
  request.systemBuffer = buffer;
  request.inputLength = static_cast<ULONG>(taken);
  request.outputLength = static_cast<ULONG>(taken);
  // Flag 8: the control code is the next four bytes (little-endian), so
  // the dictionary's codes reach the device-control handling whole.
  if (flags & 8) {
    ULONG code = 0;
    for (int i = 0; i < 4; ++i) code |= static_cast<ULONG>(in.byte()) << (8 * i);
    request.ioControlCode = code;
  } else {
    request.ioControlCode = static_cast<ULONG>(taken) << 2 | (flags >> 6);
  }

  for (auto dispatcher : {tHobDispatcher::kGeneral, tHobDispatcher::kPnp, tHobDispatcher::kPower,
                          tHobDispatcher::kSystemControl}) {
    tHobDispatchControl::script(dispatcher, answer);
  }
  if (flags & 4) tAllocationFaults::failNth(1, kChildDeviceBusTag);
  tWdmWrapperStandIn::tResult result{};
  const bool sent = gWrapper->send(device, request, result);
  tAllocationFaults::disarm();
  check(sent);
  check(result.completedByModule);

  const ULONG_PTR information = result.ioStatus.Information;
  if (incoming != nullptr) ExFreePoolWithTag(incoming, kFuzzTag);
  if (information != 0 && information != reinterpret_cast<ULONG_PTR>(incoming)) {
    // Only a bus-relations answer hands out a list of its own.
    check(request.major == IRP_MJ_PNP && request.minor == IRP_MN_QUERY_DEVICE_RELATIONS);
    auto* relations = reinterpret_cast<DEVICE_RELATIONS*>(information);
    check(relations->Count == 0);
    ExFreePoolWithTag(relations, kChildDeviceBusTag);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  UNICODE_STRING path;
  RtlInitUnicodeString(&path, u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\vqtesslk");
  check(DllInitialize(&path) == kStatusSuccess);
  pkgSetWDMWrapperLoadStateAndGetGUID(1);
  static tWdmWrapperStandIn wrapper(&pkgWDMWrapperHandleIrp);
  gWrapper = &wrapper;
  for (DEVICE_OBJECT*& device : gDevices) {
    device = wrapper.createDevice();
    check(device != nullptr);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tReader in{data, size};
  while (in.more()) sendOne(in);

  // Removal takes every record down again.
  tHobDispatchControl::reset();
  nPlatformHarness::tHobModuleControl::clearRecords();
  for (DEVICE_OBJECT* device : gDevices) {
    tWdmWrapperStandIn::tRequest remove;
    remove.major = IRP_MJ_PNP;
    remove.minor = IRP_MN_REMOVE_DEVICE;
    tWdmWrapperStandIn::tResult result{};
    check(gWrapper->send(device, remove, result));
  }
  check(childDeviceBusCount() == 0);
  check(tAllocationFaults::live(kChildDeviceBusTag) == 0);
  check(tAllocationFaults::live(kFuzzTag) == 0);
  return 0;
}
