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

// The AO DAC supervisor over the leaf-pool type its channels are parked in:
// the board drivers' AO_DAC pools, or the student device's, whose
// reservations also name the channel's use. The second only adds how a
// channel's reservation is named (channelIdentifier, prepareChannels) and
// which settings name other channels (sameUse).
template <class tLeafPool>
class tAO_DACSupervisorOf : public tSupervisorCore, public iAO_DACSupervisor {
 public:
  static constexpr uint32_t kSetBlockFlag = 257;
  static constexpr uint32_t kClearBlockFlag = 258;

  tAO_DACSupervisorOf(const tAO_DACSupervisorOf&) = delete;
  tAO_DACSupervisorOf& operator=(const tAO_DACSupervisorOf&) = delete;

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

  VQ_OBJECT_CASTS(tAO_DACSupervisorOf, tSupervisorCore, iAO_DACSupervisor)

 protected:
  tAO_DACSupervisorOf() = default;
  ~tAO_DACSupervisorOf() override;

  bool hasPrimitive() const override;
  bool runGenericCode(uint32_t code, tStatus2& status) override;
  bool controlOwnCode(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out,
                      tStatus2& status) override;

  // Before the reservers are pointed at the channels of new settings (the
  // settings copy holds them).
  virtual void prepareChannels(uint32_t, tStatus2&) {}
  // What channel i is reserved by: its entry's identifier unless the
  // supervisor names it otherwise.
  virtual const iResourceIdentifier* channelIdentifier(uint32_t, const tAO_DACChannelEntry& entry) {
    return &entry.identifier;
  }
  // Whether a held reservation (`held`, the chain it was made under) stands
  // for entry i of other settings beyond its identifier.
  virtual bool sameUse(uint32_t, const tAO_DACChannelEntry&, const iResourceIdentifier&, tStatus2&) const {
    return true;
  }

  tAORefactorDACSettings _settings;

 private:
  bool sameChannels(const tAORefactorDACSettings& other, tStatus2& status) const;
  void pointReservers(tStatus2& status);

  tEntryReservers<tLeafPool> _reservers;
  tModulePtr<tPointerArray> _channels;
};

class tAO_DACSupervisor final : public tAO_DACSupervisorOf<tAO_DACLeafPool> {
 public:
  tAO_DACSupervisor() = default;

  VQ_OBJECT_CASTS(tAO_DACSupervisor, tAO_DACSupervisorOf<tAO_DACLeafPool>)
};

}  // namespace nVQTESSL100
