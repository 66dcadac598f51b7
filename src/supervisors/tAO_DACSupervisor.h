// The supervisor of one task's analog-output channels. For each channel
// entry of its settings it reserves one AO channel primitive from the
// board's AO_DAC leaf pools, hands it the entry's six settings, forwards the
// generic control codes to every channel in channel order, and publishes
// the array of reserved channels to the task's immediate AO transfer.
//
// While the channels are reserved, a new deploy may change the channels'
// settings but not which channels the task has: each reservation is given
// back under the identifier it was made with, so a deploy that named other
// resources would leave the old ones held or release the wrong ones.
#pragma once

#include <cstdint>

#include "primitives/ao/iAO_DACPrimitive.h"
#include "supervisors/entryReservers.h"
#include "supervisors/tAO_DACSettings.h"
#include "supervisors/tPrimitiveLeafPool.h"
#include "supervisors/tSupervisorFrame.h"
#include "support/moduleNew.h"
#include "toolbox/tMultiReserver.h"
#include "toolbox/tSingularReserver.h"

namespace nVQTESSL100 {

// The reserved channels in channel order, as the transfer primitive walks
// them. Owned by the AO DAC supervisor; the transfer only borrows it.
class tPointerArray : public tModuleObject {
 public:
  // Null with kErrOutOfMemory (kErrCountTooLarge past 32 bits).
  static tPointerArray* create(size_t count, tStatus2& status);
  ~tPointerArray() { _memDelete(items); }
  tPointerArray(const tPointerArray&) = delete;
  tPointerArray& operator=(const tPointerArray&) = delete;

  uint32_t count = 0;
  nVQTESSP100::iAO_DACPrimitive** items = nullptr;

 private:
  tPointerArray() = default;
};

// What the immediate AO transfer asks of the AO DAC supervisor it links to.
class iAO_DACSupervisor : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(iAO_DACSupervisor, tObject)
  // Null before reserveResource and after releaseResource.
  virtual tPointerArray* getChannelArray() = 0;
};

// The kind of the board's AO channel leaf pools (resource type "AO_DAC").
struct tAO_DACPoolKind;
using tAO_DACLeafPool =
    tPrimitiveLeafPool<nVQTESSP100::iAO_DACPrimitive, tExclusiveReservationStrategy, tAO_DACPoolKind>;

class tAO_DACSupervisor : public tSupervisorCore, public iAO_DACSupervisor {
 public:
  static constexpr uint32_t kSetBlockFlag = 257;
  static constexpr uint32_t kClearBlockFlag = 258;

  tAO_DACSupervisor() = default;
  ~tAO_DACSupervisor() override;
  tAO_DACSupervisor(const tAO_DACSupervisor&) = delete;
  tAO_DACSupervisor& operator=(const tAO_DACSupervisor&) = delete;

  void initialize(const iPrimitiveSettings& settings, iRuntimeFacade* facade, tStatus2& status) override;
  // Settings of another class: kErrWrongClass. While the channels are
  // reserved, settings that name other channels (another count, or an
  // entry whose identifier differs): kErrNotAllowed, nothing changed.
  void deploy(const iPrimitiveSettings& settings, tStatus2& status) override;
  void reserveResource(tStatus2& status) override;
  void releaseResource(tStatus2& status) override;
  // Every channel's requestCancel, in order.
  void requestCancel(tStatus2& status) override;

  tPointerArray* getChannelArray() override { return _channels.get(); }
  const tAORefactorDACSettings& getSettings() const { return _settings; }
  uint32_t reserverCount() const { return _reservers.count(); }
  size_t multiReserverSize() const { return _reservers.multi() ? _reservers.multi()->size() : 0; }

  VQ_OBJECT_CASTS(tAO_DACSupervisor, tSupervisorCore, iAO_DACSupervisor)

 protected:
  bool hasPrimitive() const override;
  bool runGenericCode(uint32_t code, tStatus2& status) override;
  bool controlOwnCode(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out,
                      tStatus2& status) override;

 private:
  bool sameChannels(const tAORefactorDACSettings& other, tStatus2& status) const;
  void pointReservers(tStatus2& status);

  tAORefactorDACSettings _settings;
  tEntryReservers<tAO_DACLeafPool> _reservers;
  tModulePtr<tPointerArray> _channels;
};

}  // namespace nVQTESSL100
