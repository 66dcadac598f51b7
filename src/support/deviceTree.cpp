#include "support/deviceTree.h"

#include <cstring>

#include "hob/memory.h"
#include "kernel/pool.h"
#include "kernel/sync.h"
#include "support/status.h"
#include "support/tVector.h"

// ---------------------------------------------------------------------------
// Device-tree lookup

namespace {

// The lookup's fixed report source and lines: the board driver's callers
// keep what it reports.
constexpr const char* kTreeSource = "qzp/nhobtree";
constexpr uint32_t kLineTooManyNodes = 117;
constexpr uint32_t kLineNodeListAllocation = 119;
constexpr uint32_t kLineNullNode = 131;
constexpr uint32_t kLinePropertyQuery = 137;
constexpr uint32_t kLineNoIdentifier = 141;
constexpr uint32_t kLineShortIdentifier = 143;
constexpr uint32_t kLineNoMatch = 214;

// The identifier block: a header, then the 16-byte identifier at offset 8.
constexpr uint32_t kIdentifierOffset = 8;
constexpr uint32_t kIdentifierBlockMinimum = kIdentifierOffset + sizeof(tGUID);

bool isDataAcquisitionKind(uint32_t kind) {
  return kind == fourCharacterCode(" daq") || kind == fourCharacterCode("acqx") || kind == fourCharacterCode("user");
}

// True when the node's identifier equals the one looked for; any trouble on
// the way lands in the node's own status and only disqualifies the node.
bool nodeCarries(iDevice* node, const tGUID& identifier, tStatus2& local) {
  if (node == nullptr) {
    setStatus(local, kErrMissingObject, kTreeSource, kLineNullNode);
    return false;
  }
  if (!isDataAcquisitionKind(node->getKind())) return false;
  int32_t code = local.getCode();
  uint32_t size = 0;
  void* block = node->queryProperty(kDevicePropertyIdentifier, &size, &code);
  if (code != local.getCode()) setStatus(local, code, kTreeSource, kLinePropertyQuery);
  if (failed(local)) {
    _memDelete(block);
    return false;
  }
  if (block == nullptr) {
    setStatus(local, kErrNoIdentifier, kTreeSource, kLineNoIdentifier);
    return false;
  }
  // The block is the platform's answer: too short to hold the identifier,
  // it holds none.
  tGUID found;
  bool whole = size >= kIdentifierBlockMinimum;
  if (whole)
    std::memcpy(&found, static_cast<const uint8_t*>(block) + kIdentifierOffset, sizeof found);
  else
    setStatus(local, kErrValueTooLarge, kTreeSource, kLineShortIdentifier);
  _memDelete(block);
  return whole && !failed(local) && std::memcmp(&found, &identifier, sizeof found) == 0;
}

}  // namespace

namespace nhobtree {

void findNodeByIdentifier(const tGUID& identifier, iDevice*& node, tStatus2& status) {
  node = nullptr;
  if (failed(status)) return;

  iDevice* answer = nullptr;
  if (iDeviceTree* tree = iDeviceTree::getDeviceTree()) {
    tVector<iDevice*> nodes;
    // The count is the platform's answer and sizes an allocation: a tree
    // larger than any machine holds is refused before anything is taken.
    uint32_t count = tree->enumerateNodes(kDeviceTreeAllNodes, nullptr, 0);
    if (count > kMaximumTreeNodes) {
      setStatus(status, kErrValueTooLarge, kTreeSource, kLineTooManyNodes);
      return;
    }
    if (count != 0 && !nodes.resize(count, nullptr)) {
      setStatus(status, kErrOutOfMemory, kTreeSource, kLineNodeListAllocation);
      return;
    }
    uint32_t listed = count == 0 ? 0 : tree->enumerateNodes(kDeviceTreeAllNodes, nodes.begin(), count);
    if (listed < count) count = listed;
    for (uint32_t i = 0; i < count && answer == nullptr; ++i) {
      // Each node is read into a copy of the caller's status that is then
      // dropped: what goes wrong on one node only skips that node.
      tStatus2 local;
      mergeStatus(local, status);
      if (nodeCarries(nodes[i], identifier, local)) answer = nodes[i];
    }
  }
  node = answer;
  // A warning, so by the merge rule it lands only in a status that holds
  // success.
  if (answer == nullptr) setStatus(status, kWarnNoMatchingNode, kTreeSource, kLineNoMatch);
}

}  // namespace nhobtree

// ---------------------------------------------------------------------------
// Ping

namespace {

// The ping's fixed report source and lines: the remote driver keeps the
// record it reports into.
constexpr const char* kPingSource = "qzp/npingpong";
constexpr uint32_t kLineNoTarget = 118;
constexpr uint32_t kLineRequestAllocation = 123;
constexpr uint32_t kLineWaited = 149;
constexpr uint32_t kLineFinalStatus = 153;
constexpr uint32_t kLineReturned = 162;
constexpr ULONG kPingPoolTag = 0x626F6861;  // "ahob"

struct tTranslation {
  uint32_t ntStatus;
  int32_t code;
};

// First match wins: 0x102 stands twice and translates as the first.
constexpr tTranslation kTranslations[] = {
    {0xC0000001, kErrNotAllowed},
    {0xC000000D, kErrInvalidArgument},
    {0xC0000017, kErrOutOfMemory},
    {0xC000000E, kErrNoSuchDevice},
    {0xC00000A3, kErrDeviceNotReady},
    {0xC0000016, kErrSystemError},
    {0x00000102, kErrTimeout},
    {0xC00000B5, kErrTimeout},
    {0xC0000185, kErrDeviceIoError},
    {0xC00000E5, kErrSystemError},
    {0xC0000183, kErrNotAllowed},
    {0xC0000120, kErrCancelled},
    {0xC000009C, kErrDeviceIoError},
    {0xC000009D, kErrDeviceIoError},
    {0xC00002B6, kErrUnreachable},
    {0xC0000141, kErrUnreachable},
    {0xC000023C, kErrUnreachable},
    {0xC000023D, kErrUnreachable},
    {0xC0128090, kErrTransportError},
    {0xC0120090, kErrTransportError},
    {0x00000103, 0},
    {0xC000009A, kErrInsufficientResources},
    {0xC0000206, kErrValueTooLarge},
    {0xC0000236, kErrConnectionRefused},
    {0xC0000241, kErrConnectionAborted},
    {0xC000020D, kErrConnectionReset},
    {0xC0000184, kErrInvalidDeviceState},
    {0xC0000043, kErrSharingViolation},
    {0xC0000207, kErrInvalidAddressComponent},
    {0x00000080, kErrWaitAbandoned},
    {0x00000102, kErrWaitTimedOut},
    {0x000000C0, kErrAlerted},
    {0x00000101, kErrAlerted},
    {0, 0},
};
static_assert(sizeof kTranslations / sizeof kTranslations[0] == 34);

// What the ping and its completion share. The request may outlive the
// sender's wait (a target that never answers): whichever of the two lets go
// last frees the request and this block.
struct tPingExchange {
  KEVENT done;
  NTSTATUS finalStatus;
  volatile LONG references;
  IRP* irp;
};

void releaseExchange(tPingExchange* exchange) {
  if (InterlockedDecrement(&exchange->references) != 0) return;
  IoFreeIrp(exchange->irp);
  ExFreePoolWithTag(exchange, kPingPoolTag);
}

NTSTATUS pingCompleted(DEVICE_OBJECT*, IRP* irp, void* context) {
  auto* exchange = static_cast<tPingExchange*>(context);
  exchange->finalStatus = irp->IoStatus.Status;
  KeSetEvent(&exchange->done, 0, 0);
  releaseExchange(exchange);
  // The request is ours (the exchange frees it), not the I/O manager's.
  return kStatusMoreProcessingRequired;
}

NTSTATUS waitFor(tPingExchange* exchange, int64_t hundredNanoseconds) {
  LARGE_INTEGER timeout{-hundredNanoseconds};
  return KeWaitForSingleObject(&exchange->done, Executive, KernelMode, 0, &timeout);
}

}  // namespace

namespace npingpong {

int32_t translatedCode(NTSTATUS status) {
  for (const tTranslation& entry : kTranslations) {
    if (entry.ntStatus == static_cast<uint32_t>(status)) return entry.code;
    if (entry.ntStatus == 0 && entry.code == 0) break;
  }
  return kErrNotAllowed;
}

void translateStatus(NTSTATUS status, tStatus& record, uint32_t line) {
  setStatus(tStatusRef::of(record), translatedCode(status), kPingSource, line);
}

void sendPing(DEVICE_OBJECT* target, tStatus& record) {
  if (failed(record)) return;
  if (target == nullptr) {
    setStatus(tStatusRef::of(record), kErrMissingObject, kPingSource, kLineNoTarget);
    return;
  }

  auto* exchange = static_cast<tPingExchange*>(ExAllocatePoolWithTag(NonPagedPoolNx, sizeof(tPingExchange), kPingPoolTag));
  IRP* irp = exchange != nullptr ? IoAllocateIrp(target->StackSize, false) : nullptr;
  if (irp == nullptr) {
    if (exchange != nullptr) ExFreePoolWithTag(exchange, kPingPoolTag);
    setStatus(tStatusRef::of(record), kErrOutOfMemory, kPingSource, kLineRequestAllocation);
    return;
  }
  KeInitializeEvent(&exchange->done, NotificationEvent, 0);
  exchange->finalStatus = kStatusPending;
  exchange->references = 2;  // the sender and the completion
  exchange->irp = irp;

  IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
  next->Parameters.DeviceIoControl.IoControlCode = kPingControlCode;
  next->Parameters.DeviceIoControl.InputBufferLength = 0;
  next->Parameters.DeviceIoControl.OutputBufferLength = 0;
  next->Parameters.Others.Argument1 = nullptr;
  IoSetCompletionRoutine(irp, &pingCompleted, exchange, true, true, true);
  irp->IoStatus.Status = kStatusSuccess;

  NTSTATUS returned = IofCallDriver(target, irp);
  if (returned != kStatusPending) {
    translateStatus(returned, record, kLineReturned);
    releaseExchange(exchange);
    return;
  }

  NTSTATUS waited = waitFor(exchange, kPingTimeout);
  if (waited == kStatusTimeout) {
    // Ask the target to give the request back, and leave it to the
    // completion to free it if even that does not come in time.
    IoCancelIrp(irp);
    waitFor(exchange, kPingCancelGrace);
  }
  if (translatedCode(waited) != 0)
    translateStatus(waited, record, kLineWaited);
  else
    translateStatus(exchange->finalStatus, record, kLineFinalStatus);
  releaseExchange(exchange);
}

}  // namespace npingpong
