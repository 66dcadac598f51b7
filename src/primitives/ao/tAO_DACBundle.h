// The part every AO bundle shares, whatever the board: the array of channel
// primitives it owns and hands out by index, and the notifier it answers
// through its timing controller. Each family's bundle derives from it and
// builds its own channels and block objects into it.
#pragma once

#include <cstdint>

#include "primitives/ao/iMultiAO_DACPrimitive.h"
#include "support/moduleNew.h"
#include "support/status.h"
#include "support/statusCodes.h"

namespace nVQTESSP100 {

class tAO_DACBundle : public tModuleObject, public iMultiAO_DACPrimitive {
 public:
  // The channel operations are the AO bundle's, and report as its.
  static constexpr const char* kSource = "tMultiAO_DACPrimitive";

  tAO_DACBundle() = default;
  // Deletes every channel primitive there is, then the array.
  ~tAO_DACBundle() override;
  tAO_DACBundle(const tAO_DACBundle&) = delete;
  tAO_DACBundle& operator=(const tAO_DACBundle&) = delete;

  iAO_DACPrimitive* getDAC(uint32_t index, tStatus2& status) const override { return getChannel(index, status); }
  nVQQTM3R100::iHardwareEventNotifier* getHardwareEventNotifier() const override;
  uint32_t channelCount() const override { return _count; }

  // The bundle takes the primitive (and deletes one it replaces). An index
  // at or past the count: kErrNotAllowed, and the primitive stays the caller's.
  void setChannel(iAO_DACPrimitive* primitive, uint32_t index, tStatus2& status);
  iAO_DACPrimitive* getChannel(uint32_t index, tStatus2& status) const;

 protected:
  // The array of `count` null entries (kErrOutOfMemory when it cannot be had).
  void allocateChannels(uint32_t count, tStatus2& status);
  void deleteChannels();
  // Takes a channel just made for index into the array: a null one is the
  // allocator's failure, reported under the bundle's `source`. One that is
  // not kept (an error in the status) is deleted; false then.
  template <class tChannel>
  bool holdChannel(tChannel* made, uint32_t index, const char* source, tStatus2& status) {
    tModulePtr<tChannel> channel;
    if (!holdNew(channel, made, status, source, __LINE__)) return false;
    setChannel(channel.get(), index, status);
    if (failed(status)) return false;
    channel.release();
    return true;
  }

  // The member built by `make` is kept only when it was built and reported
  // nothing; a failed one is deleted here and its pointer stays null. A
  // failure is reported under the bundle's own `source`.
  template <class T, class tMake>
  static void buildMember(tModulePtr<T>& member, const char* source, tStatus2& status, tMake make) {
    if (failed(status)) return;
    holdNew(member, make(), status, source, __LINE__);
  }

 private:
  uint32_t _count = 0;
  iAO_DACPrimitive** _items = nullptr;
};

}  // namespace nVQTESSP100
