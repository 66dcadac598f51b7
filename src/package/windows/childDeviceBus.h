// The module's own bus below each function device the wrapper starts: one
// record per started device, from its start to its removal, which answers
// the device's bus-relation queries (the module exposes no children yet, so
// the answer is an empty list unless a lower driver already gave one).
#pragma once

#include "kernel/irp.h"
#include "kernel/list.h"
#include "kernel/sync.h"

struct tChildDeviceBus {
  DEVICE_OBJECT* functionDevice;
  LIST_ENTRY link;
  // Serializes this device's relation answers.
  FAST_MUTEX mutex;
};

// "hob ": the records and the relation lists they hand out.
inline constexpr ULONG kChildDeviceBusTag = 0x20626F68;

// Sets up the module-wide list the first time; later calls keep the records
// that exist.
void initializeChildDeviceBusList();

// Under the list's mutex: the device's record, or null.
tChildDeviceBus* findChildDeviceBus(DEVICE_OBJECT* device);
// The device's record, made and appended when it has none; null when the
// pool has no room.
tChildDeviceBus* attachChildDeviceBus(DEVICE_OBJECT* device);
// Takes the record out of the list and frees it.
void detachChildDeviceBus(tChildDeviceBus* bus);
// Answers a bus-relations query in the IRP: a list already there stays as it
// is; otherwise an empty one from paged pool, with status 0. False when the
// pool has no room for it.
bool answerBusRelations(tChildDeviceBus* bus, IRP* irp);

// Records in the list now (tests, the host program).
uint32_t childDeviceBusCount();
