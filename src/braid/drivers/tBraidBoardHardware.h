// The hardware side of a USB board's driver: everything the board needs
// beyond its link, built over the link the driver lends it. create brings
// the remote device up and wraps its primitives, the QTM3 runtime's counter,
// FREQ OUT and filter-line resources, the digital resources, the storage
// pools and the bulk endpoint managers, stage by stage, into pools, and
// builds the board's routables; populate parks each pool under the board's
// GUID with its resource-type name and index, creates the routable
// registrar the product record names and registers the board's routing;
// release and shutdown undo both.
//
// A bring-up that fails, and a digital stage that fails, do not fail the
// load: the failure goes to the driver's failure holder, which parks it
// where every reservation of the board finds it, and the board offers no
// resources (populate does nothing while hardwareFailed is set).
//
// Every part the stages build is one row of one part list, so population,
// release and listings walk one list and each part goes exactly once.
// shutdown always tears everything down, on a status of its own that it
// then merges into the caller's: a board handed an error still gives back
// its device and every pool.
#pragma once

#include <cstdint>

#include "braid/drivers/tBraidBoardLink.h"
#include "drivers/tDriverPartList.h"
#include "drivers/tTesselDriver.h"
#include "qtm3/bridge/tQTM3WatchdogInterruptHandler.h"
#include "routing/routableResource.h"
#include "supervisors/tEduLAB_AO_DACReservationStrategy.h"
#include "support/moduleNew.h"
#include "support/tVector.h"

class tBraidTesselDevice;

namespace nVQTESSP100 {
class tBraidQTM3DIOSubsystem;
}

namespace nVQTESSL100 {

class iTesselRoutableRegistrar;
class tBraidTriggersRoutable;
class tEduLAB_DMM;
class tInterchangeableResourcePool;
class tQTM3DigLineReserver;
class tQTM3PFIDigReserver;

// The stages of hardware creation that build parts, in build order.
enum class tBraidStage : uint8_t { ai, ao, counters, filters, digital, storage, endpoints, dmm };

class tBraidBoardHardware {
 public:
  static constexpr const char* kSource = "tBraidBoardHardware";
  using tPart = tDriverPart<tBraidStage>;
  // The terminals no route may use: the first on every board, the others
  // on every board but the student device.
  static constexpr const char* kNonRoutableTerminal = "CIBL7";
  static constexpr const char* kNonRoutableBesideStudent[] = {"CIBL5", "CIBL6", "TIBL7"};

  // Neither is owned; both outlive this object.
  tBraidBoardHardware(tTesselDriver& driver, iBraidFailureHolder& holder);
  // Releases and shuts down whatever is left.
  ~tBraidBoardHardware();
  tBraidBoardHardware(const tBraidBoardHardware&) = delete;
  tBraidBoardHardware& operator=(const tBraidBoardHardware&) = delete;

  // The driver's five hardware slots. create, populate and setupRouting do
  // nothing on an error status; release and shutdown take a status that
  // may be null (a local one whose outcome is dropped) and run every step
  // whatever it holds.
  void create(const tBraidBoardLink& link, tStatus2& status);
  void populate(tStatus2& status);
  void setupRouting(tStatus2& status);
  void release(tStatus2* status);
  void shutdown(tStatus2* status);

  // For the driver's commands, listings and tests.
  tBraidTesselDevice* device() const { return _device.get(); }
  bool hardwareFailed() const { return _hardwareFailed != 0; }
  uint32_t partCount() const { return _parts.size(); }
  const tPart& part(uint32_t index) const { return _parts[index]; }
  // The part parked under the name and index, or null.
  const tPart* findPart(const char* name, uint32_t index) const { return _parts.find(name, index); }
  uint32_t counterCount() const { return _counterCount; }
  iTesselRoutableRegistrar* registrar() const { return _registrar; }
  tEduLAB_DMM* dmm() const { return _dmm.get(); }
  // The board's routables in the registrar's order, each null until built
  // (a counter's is null on a simulated device).
  iRoutableResource* aiRoutable() const { return _aiRoutable.get(); }
  iRoutableResource* aoRoutable() const { return _aoRoutable.get(); }
  iRoutableResource* brdServicesRoutable() const { return _brdServicesRoutable.get(); }
  const tVector<iRoutableResource*>& counterRoutables() const { return _counterRoutables; }
  iRoutableResource* cdiRoutable() const { return _cdiRoutable.get(); }
  iRoutableResource* cdoRoutable() const { return _cdoRoutable.get(); }
  iRoutableResource* inTimerRoutable() const { return _inTimerRoutable.get(); }
  tBraidTriggersRoutable* triggersRoutable() const { return _triggersRoutable.get(); }
  const tEduLAB_AO_DACReservationStrategy& eduLabAOStrategy() const { return _eduLabAO; }

 private:
  // The stages; each does nothing on an error status.
  void createDevice(tStatus2& status);
  void createAIStage(tStatus2& status);
  void createAOStage(tStatus2& status);
  void createCounterStage(tStatus2& status);
  void createFilterStage(tStatus2& status);
  void createDigitalStage(tStatus2& status);
  void createPortResources(nVQTESSP100::tBraidQTM3DIOSubsystem* dio, tStatus2& status);
  void createPowerup(nVQTESSP100::tBraidQTM3DIOSubsystem* dio, tStatus2& status);
  void createCommRouting(nVQTESSP100::tBraidQTM3DIOSubsystem* dio, tStatus2& status);
  void createStorageStage(tStatus2& status);
  void createRoutables(tStatus2& status);
  void createEndpointStage(tStatus2& status);
  void createDMMStage(tStatus2& status);
  // A failure the load must not report: moved out of the status and held.
  void holdFailure(tStatus2& status);
  void destroyRoutables();

  // A counted pool of the kind, kept as a part parked under name and index.
  template <class tPool, class... tArgs>
  tPool* keepCounted(tBraidStage stage, const char* name, uint32_t index, const char* kind, tStatus2& status,
                     tArgs&&... args);
  template <class tPool, class... tArgs>
  void keepWrapped(tBraidStage stage, const char* name, uint32_t index, const char* kind, tStatus2& status,
                   tArgs&&... args);

  const tProductCapsRecord* product() const { return _driver.productRecord(); }
  bool isStudentDevice() const;
  bool hasCommRouting() const;
  nVQTESSP100::tBraidQTM3DIOSubsystem* dioBundle() const;

  tTesselDriver& _driver;
  iBraidFailureHolder& _holder;
  tBraidBoardLink _link;
  tModulePtr<tBraidTesselDevice> _device;
  tModulePtr<tEduLAB_DMM> _dmm;
  tDriverPartList<tBraidStage> _parts{kSource};
  uint32_t _hardwareFailed = 0;
  uint32_t _counterCount = 0;
  // Shared by every AO channel pool of the student device.
  tEduLAB_AO_DACReservationStrategy _eduLabAO;
  // What the comm-routing primitive is given at population (parts of the
  // digital stage).
  tQTM3DigLineReserver* _lineReserver = nullptr;
  tQTM3PFIDigReserver* _pfiReserver = nullptr;
  tModulePtr<iRoutableResource> _aiRoutable;
  tModulePtr<iRoutableResource> _aoRoutable;
  tModulePtr<iRoutableResource> _brdServicesRoutable;
  tVector<iRoutableResource*> _counterRoutables;  // owned; null entries on a simulated device
  tModulePtr<iRoutableResource> _cdiRoutable;
  tModulePtr<iRoutableResource> _cdoRoutable;
  tModulePtr<iRoutableResource> _inTimerRoutable;
  tModulePtr<tBraidTriggersRoutable> _triggersRoutable;
  tWatchdogTargetList _watchdogTargets;
  iTesselRoutableRegistrar* _registrar = nullptr;
  bool _populated = false;
};

}  // namespace nVQTESSL100
