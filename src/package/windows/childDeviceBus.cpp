#include "package/windows/childDeviceBus.h"

#include "hob/time.h"
#include "kernel/pool.h"
#include "kernel/sync.h"

namespace {

LIST_ENTRY gBusList;
FAST_MUTEX gBusListMutex;
// 0: not set up, 1: being set up by one caller, 2: ready. Two first Plug
// and Play starts may race to set the list up; only one may do it, and the
// other must not use the list before it is done.
volatile LONG gBusListState = 0;
constexpr LONG kListAbsent = 0;
constexpr LONG kListBeingSetUp = 1;
constexpr LONG kListReady = 2;

bool busListReady() { return InterlockedCompareExchange(&gBusListState, kListReady, kListReady) == kListReady; }

// Under gBusListMutex.
tChildDeviceBus* lookUp(DEVICE_OBJECT* device) {
  for (LIST_ENTRY* e = gBusList.Flink; e != &gBusList; e = e->Flink) {
    tChildDeviceBus* bus = CONTAINING_RECORD(e, tChildDeviceBus, link);
    if (bus->functionDevice == device) return bus;
  }
  return nullptr;
}

}  // namespace

void initializeChildDeviceBusList() {
  // Initialising again would orphan the records of started devices and
  // reset a mutex that someone may hold.
  LONG previous = InterlockedCompareExchange(&gBusListState, kListBeingSetUp, kListAbsent);
  if (previous == kListAbsent) {
    InitializeListHead(&gBusList);
    ExInitializeFastMutex(&gBusListMutex);
    InterlockedExchange(&gBusListState, kListReady);
    return;
  }
  while (!busListReady()) tThreadUtility::yield();
}

tChildDeviceBus* findChildDeviceBus(DEVICE_OBJECT* device) {
  if (!busListReady()) return nullptr;
  ExAcquireFastMutex(&gBusListMutex);
  tChildDeviceBus* bus = lookUp(device);
  ExReleaseFastMutex(&gBusListMutex);
  return bus;
}

tChildDeviceBus* attachChildDeviceBus(DEVICE_OBJECT* device) {
  // The wrapper sets the list up before the first Plug and Play request; a
  // stack that does not is served all the same.
  initializeChildDeviceBusList();
  ExAcquireFastMutex(&gBusListMutex);
  tChildDeviceBus* bus = lookUp(device);
  if (bus == nullptr) {
    bus = static_cast<tChildDeviceBus*>(ExAllocatePoolWithTag(NonPagedPoolNx, sizeof(tChildDeviceBus), kChildDeviceBusTag));
    if (bus != nullptr) {
      bus->functionDevice = device;
      ExInitializeFastMutex(&bus->mutex);
      InsertTailList(&gBusList, &bus->link);
    }
  }
  ExReleaseFastMutex(&gBusListMutex);
  return bus;
}

void detachChildDeviceBus(tChildDeviceBus* bus) {
  ExAcquireFastMutex(&gBusListMutex);
  RemoveEntryList(&bus->link);
  ExReleaseFastMutex(&gBusListMutex);
  ExFreePoolWithTag(bus, kChildDeviceBusTag);
}

bool answerBusRelations(tChildDeviceBus* bus, IRP* irp) {
  bool answered = true;
  ExAcquireFastMutex(&bus->mutex);
  if (irp->IoStatus.Information == 0) {
    auto* relations = static_cast<DEVICE_RELATIONS*>(
        ExAllocatePoolWithTag(PagedPool, deviceRelationsSize(0), kChildDeviceBusTag));
    if (relations != nullptr) {
      relations->Count = 0;
      irp->IoStatus.Information = reinterpret_cast<ULONG_PTR>(relations);
      irp->IoStatus.Status = kStatusSuccess;
    } else {
      answered = false;
    }
  }
  ExReleaseFastMutex(&bus->mutex);
  return answered;
}

uint32_t childDeviceBusCount() {
  if (!busListReady()) return 0;
  uint32_t count = 0;
  ExAcquireFastMutex(&gBusListMutex);
  for (LIST_ENTRY* e = gBusList.Flink; e != &gBusList; e = e->Flink) ++count;
  ExReleaseFastMutex(&gBusListMutex);
  return count;
}
