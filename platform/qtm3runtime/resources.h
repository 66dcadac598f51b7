// QTM3 runtime stand-in: the reservable resources a bridge-board driver
// makes over its QTM3 engine (register windows, kernel DMA transfers,
// counters, FREQ OUT, the two filter lines), their factories and the names
// the driver parks them under.
//
// Each resource is a leaf pool for one user at a time and keeps the
// parameters it was made with, as they were handed over, so that a test
// sees exactly what the driver passed. The factories count what is alive,
// per kind, so a missed destroy shows; a test can make the next creations
// fail. A destroy runs on any status and ignores what its factory did not
// make.
//
// Refusals (component "vqqtm3rk", source "qtm3Resources"): no memory
// kQTM3ResourceNoMemory; a parameter record without what it must carry
// kQTM3ResourceMissingObject; a refusal a test asked for, its code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/reservation.h"
#include "hob/sync.h"
#include "qtm3runtime/hardwareEvents.h"
#include "status/tStatus2.h"

namespace nVQQTM3R100 {

inline constexpr int32_t kQTM3ResourceMissingObject = -50004;
inline constexpr int32_t kQTM3ResourceNoMemory = -50352;

// The resource-type names the QTM3 runtime's resources are parked under.
inline constexpr const char* kDMAMappedIO = "DMAMappedIO";
inline constexpr const char* kKernelTransferResourceName = "KernelTransfer";
inline constexpr const char* kSubsystemWithStreamCircuitMappedIO = "SubsystemWithStreamCircuitMappedIO";
inline constexpr const char* kCounterResource = "CounterResource";
inline constexpr const char* kFREQOUTResource = "FREQOUTResource";
inline constexpr const char* kPLLResource = "PLLResource";
inline constexpr const char* kDigitalInputFilterLineResource = "DigitalInputFilterLineResource";
inline constexpr const char* kTriggerFilterLineResource = "TriggerFilterLineResource";

enum class tQTM3ResourceKind : uint8_t { mappedIO, kernelTransfer, counter, freqOut, diFilter, triggerFilter };
inline constexpr uint32_t kQTM3ResourceKinds = 6;

// One resource: a leaf pool with an exclusive strategy.
class tQTM3Resource : public tLeafResourcePool {
 public:
  explicit tQTM3Resource(tQTM3ResourceKind kind) : _kind(kind) {}
  tQTM3Resource(const tQTM3Resource&) = delete;
  tQTM3Resource& operator=(const tQTM3Resource&) = delete;
  virtual ~tQTM3Resource() = default;

  tQTM3ResourceKind kind() const { return _kind; }
  bool isEmpty() const override { return false; }
  bool isInUse() const { return _strategy.isReserved(); }

  VQ_OBJECT_CASTS(tQTM3Resource, tLeafResourcePool)

 protected:
  iReservationStrategy& strategy() override { return _strategy; }

 private:
  tQTM3ResourceKind _kind;
  tExclusiveReservationStrategy _strategy;
};

// A resource that keeps the parameters it was made with.
template <class tParameters, tQTM3ResourceKind kKind>
class tRecordedResource : public tQTM3Resource {
 public:
  explicit tRecordedResource(const tParameters& p) : tQTM3Resource(kKind), _p(p) {}
  const tParameters& parameters() const { return _p; }

 private:
  tParameters _p;
};

// A USB board's resource of one kind: its own class (and class token) per
// kind, keeping the Braid record it was made with.
template <class tParameters, tQTM3ResourceKind kKind>
class tBraidResource final : public tRecordedResource<tParameters, kKind> {
 public:
  using tRecordedResource<tParameters, kKind>::tRecordedResource;
  VQ_OBJECT_CASTS(tBraidResource, tQTM3Resource)
};

// --- Mapped I/O ------------------------------------------------------------------

// A register window: its address and the five values and the flag the
// driver gives (what they mean is the runtime's own).
struct tMappedIOParameters {
  uint64_t address = 0;
  uint32_t a = 0, b = 0, c = 0, d = 0, e = 0;
  uint32_t flag = 0;
};

using iMappedIOResourceRecord = tRecordedResource<tMappedIOParameters, tQTM3ResourceKind::mappedIO>;
class iMappedIOResource final : public iMappedIOResourceRecord {
 public:
  using iMappedIOResourceRecord::iMappedIOResourceRecord;
  VQ_OBJECT_CASTS(iMappedIOResource, tQTM3Resource)
};

class tMappedIOResourceFactory {
 public:
  static iMappedIOResource* create(uint64_t address, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e,
                                   uint32_t flag, tStatus2& status);
  static void destroy(iMappedIOResource* resource, tStatus2& status);
};

// --- Kernel transfers ----------------------------------------------------------------

// The stream description the driver builds for one kernel-transfer call;
// the runtime reads it during the call only.
struct tStreamDescription {
  uint8_t stream = 0;
  uint8_t pad0[3] = {};
  uint32_t zero0 = 0;
  uint64_t streamWide = 0;
  uint32_t zero1 = 0;
  uint16_t endpointWord = 0;
  uint16_t secondWord = 0;
  uint32_t firstFlag = 0;
  uint32_t secondFlag = 0;
  uint16_t kind = 0;
  uint8_t pad1[6] = {};
};
static_assert(offsetof(tStreamDescription, streamWide) == 8);
static_assert(offsetof(tStreamDescription, endpointWord) == 20);
static_assert(offsetof(tStreamDescription, secondWord) == 22);
static_assert(offsetof(tStreamDescription, firstFlag) == 24);
static_assert(offsetof(tStreamDescription, secondFlag) == 28);
static_assert(offsetof(tStreamDescription, kind) == 32);

struct tLINTELKernelTransferResourceParameter {
  tSyncAtomicU32* reservationCount = nullptr;
  const void* dmaChannel = nullptr;
  const void* streamCircuit = nullptr;
  const tStreamDescription* description = nullptr;
  uint32_t endpointId = 0;
  iHardwareEventNotifier* notifier = nullptr;
  const uint8_t* dmaRecord = nullptr;  // 16 bytes
};

class iKernelTransferResource final : public tQTM3Resource {
 public:
  explicit iKernelTransferResource(const tLINTELKernelTransferResourceParameter& p);
  // The record as handed over, with the description and the DMA record
  // copied (the driver's go when the call returns).
  const tLINTELKernelTransferResourceParameter& parameters() const { return _p; }
  const tStreamDescription& description() const { return _description; }
  const uint8_t* dmaRecord() const { return _dmaRecord; }
  VQ_OBJECT_CASTS(iKernelTransferResource, tQTM3Resource)

 private:
  tLINTELKernelTransferResourceParameter _p;
  tStreamDescription _description;
  uint8_t _dmaRecord[16] = {};
};

class tKernelTransferResourceFactory {
 public:
  // A record without a description is refused (kQTM3ResourceMissingObject).
  static iKernelTransferResource* createKernelTransferResource(const tLINTELKernelTransferResourceParameter& p,
                                                               tStatus2& status);
  static void destroyKernelTransferResource(iKernelTransferResource* resource, tStatus2& status);
};

// --- Counters and FREQ OUT ---------------------------------------------------------------

struct tCounterResourceParameterLintelPCIe {
  uint32_t counterIndex = 0;
  const void* counter = nullptr;  // the board's counter map
  const void* pll = nullptr;
  uint16_t endpointWords[2] = {};
  tSyncAtomicU32* reservationCount = nullptr;
  const void* bus = nullptr;
};

using iCounterResourceRecord = tRecordedResource<tCounterResourceParameterLintelPCIe, tQTM3ResourceKind::counter>;
class iCounterResource final : public iCounterResourceRecord {
 public:
  using iCounterResourceRecord::iCounterResourceRecord;
  VQ_OBJECT_CASTS(iCounterResource, tQTM3Resource)
};

// A USB board's counter: the board's link (none of it owned), the
// counter's bulk-transfer manager, a word the runtime takes as it is, the
// board's PLL and the device's two payload limits.
struct tCounterResourceParameterBraid {
  tSyncAtomicU32* reservationCount = nullptr;
  uint32_t counterIndex = 0;
  const void* transport = nullptr;
  const void* eventDispatcher = nullptr;
  const void* btidPool = nullptr;
  const void* bulkTransferManager = nullptr;
  uint32_t one = 1;
  const void* pll = nullptr;
  uint16_t streamValues[2] = {};
};

using iBraidCounterResource = tBraidResource<tCounterResourceParameterBraid, tQTM3ResourceKind::counter>;

class tCounterResourceFactory {
 public:
  // A record without its counter map is refused (kQTM3ResourceMissingObject).
  static iCounterResource* createCounterResource(const tCounterResourceParameterLintelPCIe& p, tStatus2& status);
  static void destroyCounterResource(iCounterResource* resource, tStatus2& status);
  // A record without its transport, pool or bulk-transfer manager is
  // refused (kQTM3ResourceMissingObject).
  static iBraidCounterResource* createCounterResource(const tCounterResourceParameterBraid& p, tStatus2& status);
  static void destroyCounterResource(iBraidCounterResource* resource, tStatus2& status);
};

struct tFREQOUTResourceParameterPCIUniversal {
  tSyncAtomicU32* reservationCount = nullptr;
  const void* pll = nullptr;
  const void* triggers = nullptr;
};

using iFREQOUTResourceRecord = tRecordedResource<tFREQOUTResourceParameterPCIUniversal, tQTM3ResourceKind::freqOut>;
class iFREQOUTResource final : public iFREQOUTResourceRecord {
 public:
  using iFREQOUTResourceRecord::iFREQOUTResourceRecord;
  VQ_OBJECT_CASTS(iFREQOUTResource, tQTM3Resource)
};

// A USB board's FREQ OUT and filter lines: the board's link (not owned), a
// word the runtime takes as it is and, for FREQ OUT, the board's PLL.
struct tFREQOUTResourceParameterBraid {
  tSyncAtomicU32* reservationCount = nullptr;
  const void* transport = nullptr;
  const void* btidPool = nullptr;
  uint32_t one = 1;
  const void* pll = nullptr;
};
struct tFilterLineResourceParameterBraid {
  tSyncAtomicU32* reservationCount = nullptr;
  const void* transport = nullptr;
  const void* btidPool = nullptr;
  uint32_t one = 1;
};

using iBraidFREQOUTResource = tBraidResource<tFREQOUTResourceParameterBraid, tQTM3ResourceKind::freqOut>;

class tFREQOUTResourceFactory {
 public:
  // A record without its trigger map is refused (kQTM3ResourceMissingObject).
  static iFREQOUTResource* createFREQOUTResource(const tFREQOUTResourceParameterPCIUniversal& p, tStatus2& status);
  static void destroyFREQOUTResource(iFREQOUTResource* resource, tStatus2& status);
  // A record without its transport or pool is refused
  // (kQTM3ResourceMissingObject).
  static iBraidFREQOUTResource* createFREQOUTResource(const tFREQOUTResourceParameterBraid& p, tStatus2& status);
  static void destroyFREQOUTResource(iBraidFREQOUTResource* resource, tStatus2& status);
};

// --- Filter lines ---------------------------------------------------------------------------

struct tDigitalInputFilterLineResourceParameterPCIUniversal {
  tSyncAtomicU32* reservationCount = nullptr;
  const void* di = nullptr;
};
struct tTriggerFilterLineResourceParameterPCIUniversal {
  tSyncAtomicU32* reservationCount = nullptr;
  const void* triggers = nullptr;
};

using iDigitalInputFilterLineResourceRecord =
    tRecordedResource<tDigitalInputFilterLineResourceParameterPCIUniversal, tQTM3ResourceKind::diFilter>;
class iDigitalInputFilterLineResource final : public iDigitalInputFilterLineResourceRecord {
 public:
  using iDigitalInputFilterLineResourceRecord::iDigitalInputFilterLineResourceRecord;
  VQ_OBJECT_CASTS(iDigitalInputFilterLineResource, tQTM3Resource)
};

using iTriggerFilterLineResourceRecord =
    tRecordedResource<tTriggerFilterLineResourceParameterPCIUniversal, tQTM3ResourceKind::triggerFilter>;
class iTriggerFilterLineResource final : public iTriggerFilterLineResourceRecord {
 public:
  using iTriggerFilterLineResourceRecord::iTriggerFilterLineResourceRecord;
  VQ_OBJECT_CASTS(iTriggerFilterLineResource, tQTM3Resource)
};

// The USB board's filter lines, of the same two kinds.
using iBraidDigitalInputFilterLineResource =
    tBraidResource<tFilterLineResourceParameterBraid, tQTM3ResourceKind::diFilter>;
using iBraidTriggerFilterLineResource =
    tBraidResource<tFilterLineResourceParameterBraid, tQTM3ResourceKind::triggerFilter>;

class tDigitalInputFilterLineResourceFactory {
 public:
  static iDigitalInputFilterLineResource* createFilterResource(
      const tDigitalInputFilterLineResourceParameterPCIUniversal& p, tStatus2& status);
  static void destroy(iDigitalInputFilterLineResource* resource, tStatus2& status);
  // A record without its transport or pool is refused
  // (kQTM3ResourceMissingObject).
  static iBraidDigitalInputFilterLineResource* createFilterResource(const tFilterLineResourceParameterBraid& p,
                                                                    tStatus2& status);
  static void destroy(iBraidDigitalInputFilterLineResource* resource, tStatus2& status);
};

class tTriggerFilterLineResourceFactory {
 public:
  static iTriggerFilterLineResource* createFilterResource(const tTriggerFilterLineResourceParameterPCIUniversal& p,
                                                          tStatus2& status);
  static void destroy(iTriggerFilterLineResource* resource, tStatus2& status);
  static iBraidTriggerFilterLineResource* createFilterResource(const tFilterLineResourceParameterBraid& p,
                                                               tStatus2& status);
  static void destroy(iBraidTriggerFilterLineResource* resource, tStatus2& status);
};

// --- The runtime's book ---------------------------------------------------------------------

class tQTM3Resources {
 public:
  // Alive now, of one kind and of all.
  static uint32_t live(tQTM3ResourceKind kind);
  static uint32_t liveTotal();
  // Made and destroyed since the process started, of one kind.
  static uint32_t created(tQTM3ResourceKind kind);
  static uint32_t destroyed(tQTM3ResourceKind kind);
  // Test control: the next `count` creations (of any kind) are refused
  // with `code`.
  static void refuseNext(uint32_t count, int32_t code);
  // The n-th creation from now (1: the next) is refused with `code`; 0
  // disarms.
  static void refuseNth(uint32_t n, int32_t code);
  // The next destroy (of any kind) still destroys, and reports `code`; 0
  // disarms.
  static void failNextDestroy(int32_t code);
};

}  // namespace nVQQTM3R100
