// The AO DAC supervisor of the student device: everything of
// tAO_DACSupervisor, except that it reserves from the device's own AO leaf
// pools and that every channel's reservation names the channel and its use.
// Each entry's identifier is copied and chained to a one-bit
// tMaskedIdentifier: bit c for channel c in mode 0, bit c + 4 in mode 5
// (the entry's s4). A mode other than 0 and 5, or a channel of 4 or more,
// is kErrIndexOutOfRange at deploy. While the channels are reserved, settings
// that change a channel's use count as other channels (kErrNotAllowed).
#pragma once

#include <cstdint>

#include "supervisors/tAO_DACSupervisor.h"
#include "supervisors/tEduLAB_AO_DACLeafPool.h"

namespace nVQTESSL100 {

class tEduLAB_AO_DACSupervisor final : public tAO_DACSupervisorOf<tEduLAB_AO_DACLeafPool> {
 public:
  static constexpr uint32_t kChannels = 4;

  tEduLAB_AO_DACSupervisor() = default;
  ~tEduLAB_AO_DACSupervisor() override;

  // The mask bit of an entry; 0 with kErrIndexOutOfRange for a mode other
  // than 0 and 5 or a channel of kChannels or more.
  static uint32_t maskOf(const tAO_DACChannelEntry& entry, tStatus2& status);

  VQ_OBJECT_CASTS(tEduLAB_AO_DACSupervisor, tAO_DACSupervisorOf<tEduLAB_AO_DACLeafPool>)

 protected:
  void prepareChannels(uint32_t count, tStatus2& status) override;
  const iResourceIdentifier* channelIdentifier(uint32_t i, const tAO_DACChannelEntry& entry) override;
  bool sameUse(uint32_t i, const tAO_DACChannelEntry& entry, const iResourceIdentifier& held,
               tStatus2& status) const override;

 private:
  struct tSelector : tModuleObject {
    tGeneralIdentifier channel;
    tMaskedIdentifier mask;
  };

  tSelector* _selectors = nullptr;
  uint32_t _selectorCount = 0;
};

}  // namespace nVQTESSL100
