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

constexpr const char* kTreeSource = "qzp/nhobtree";
constexpr uint32_t kLineNodeListAllocation = 119;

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
    setStatus(local, -50004, kTreeSource, 131);
    return false;
  }
  if (!isDataAcquisitionKind(node->getKind())) return false;
  int32_t code = local.getCode();
  uint32_t size = 0;
  void* block = node->queryProperty(kDevicePropertyIdentifier, &size, &code);
  if (code != local.getCode()) setStatus(local, code, kTreeSource, 137);
  if (local.isFatal()) {
    _memDelete(block);
    return false;
  }
  if (block == nullptr) {
    setStatus(local, -50104, kTreeSource, 141);
    return false;
  }
  // The block is the platform's answer: too short to hold the identifier,
  // it holds none.
  tGUID found;
  bool whole = size >= kIdentifierBlockMinimum;
  if (whole)
    std::memcpy(&found, static_cast<const uint8_t*>(block) + kIdentifierOffset, sizeof found);
  else
    setStatus(local, -50005, kTreeSource, 143);
  _memDelete(block);
  return whole && local.isNotFatal() && std::memcmp(&found, &identifier, sizeof found) == 0;
}

}  // namespace

namespace nhobtree {

void findNodeByIdentifier(const tGUID& identifier, iDevice*& node, tStatus2& status) {
  node = nullptr;
  if (status.isFatal()) return;

  iDevice* answer = nullptr;
  if (iDeviceTree* tree = iDeviceTree::getDeviceTree()) {
    tVector<iDevice*> nodes;
    uint32_t count = tree->enumerateNodes(kDeviceTreeAllNodes, nullptr, 0);
    if (count != 0 && !nodes.resize(count, nullptr)) {
      setStatus(status, -50352, kTreeSource, kLineNodeListAllocation);
      return;
    }
    uint32_t listed = count == 0 ? 0 : tree->enumerateNodes(kDeviceTreeAllNodes, nodes.begin(), count);
    if (listed < count) count = listed;
    for (uint32_t i = 0; i < count && answer == nullptr; ++i) {
      tStatus2 local;
      if (status.getCode() != 0) local._assign(status);
      if (nodeCarries(nodes[i], identifier, local)) answer = nodes[i];
    }
  }
  node = answer;
  if (answer == nullptr && status.isSuccess()) setStatus(status, 50002, kTreeSource, 214);
}

}  // namespace nhobtree

// ---------------------------------------------------------------------------
// Ping

namespace {

constexpr const char* kPingSource = "qzp/npingpong";
constexpr ULONG kPingPoolTag = 0x626F6861;  // "ahob"

struct tTranslation {
  uint32_t ntStatus;
  int32_t code;
};

// First match wins: 0x102 stands twice and translates as the first.
constexpr tTranslation kTranslations[] = {
    {0xC0000001, -50150}, {0xC000000D, -50000}, {0xC0000017, -50352}, {0xC000000E, -50301},
    {0xC00000A3, -50303}, {0xC0000016, -50202}, {0x00000102, -50400}, {0xC00000B5, -50400},
    {0xC0000185, -50401}, {0xC00000E5, -50202}, {0xC0000183, -50150}, {0xC0000120, -50405},
    {0xC000009C, -50401}, {0xC000009D, -50401}, {0xC00002B6, -50300}, {0xC0000141, -50300},
    {0xC000023C, -50300}, {0xC000023D, -50300}, {0xC0128090, -50800}, {0xC0120090, -50800},
    {0x00000103, 0},      {0xC000009A, -50101}, {0xC0000206, -50005}, {0xC0000236, -50801},
    {0xC0000241, -50802}, {0xC000020D, -50803}, {0xC0000184, -50804}, {0xC0000043, -50805},
    {0xC0000207, -50806}, {0x00000080, -50551}, {0x00000102, -50550}, {0x000000C0, -50700},
    {0x00000101, -50700}, {0, 0},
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
  return -50150;
}

void translateStatus(NTSTATUS status, tStatus& record, uint32_t line) {
  record.setCode(translatedCode(status), kModuleComponent, kPingSource, line);
}

void sendPing(DEVICE_OBJECT* target, tStatus& record) {
  if (record.isError()) return;
  if (target == nullptr) {
    record.setCode(-50004, kModuleComponent, kPingSource, 118);
    return;
  }

  auto* exchange = static_cast<tPingExchange*>(ExAllocatePoolWithTag(NonPagedPoolNx, sizeof(tPingExchange), kPingPoolTag));
  IRP* irp = exchange != nullptr ? IoAllocateIrp(target->StackSize, false) : nullptr;
  if (irp == nullptr) {
    if (exchange != nullptr) ExFreePoolWithTag(exchange, kPingPoolTag);
    record.setCode(-50352, kModuleComponent, kPingSource, 123);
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
    translateStatus(returned, record, 162);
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
    translateStatus(waited, record, 149);
  else
    translateStatus(exchange->finalStatus, record, 153);
  releaseExchange(exchange);
}

}  // namespace npingpong
