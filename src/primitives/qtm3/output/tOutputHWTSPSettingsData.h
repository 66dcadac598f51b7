// The settings of a hardware-timed single-point output primitive, as the
// output single-point supervisor hands them over and as its settings class
// carries them in external form: the late-write limit and whether late
// writes are only a warning (both go to the bridge's single-point
// controller), the write mode, and the derived primitive's channel list.
// Fields 0 and 3 travel with the record for the supervisor; no primitive
// reads them.
//
// The channel list is a growable array whose failed allocation sets its
// failure flag; every user turns the flag into kErrOutOfMemory first.
#pragma once

#include <cstdint>

#include "objects/externalizable.h"
#include "support/tVector.h"

namespace nVQTESSP100 {

class tOutputHWTSPSettingsData final : public iExternalizable {
 public:
  // Write modes of the record (the bridge controller numbers its own).
  static constexpr int32_t kWriteModeEvent = 0;
  static constexpr int32_t kWriteModeSpin = 1;
  static constexpr int32_t kWriteModeYield = 2;
  static constexpr int32_t kWriteModeUnconfigurable = 3;

  tOutputHWTSPSettingsData() = default;
  tOutputHWTSPSettingsData(const tOutputHWTSPSettingsData& other) { *this = other; }
  // A list that cannot be allocated, or a source list that had failed,
  // leaves the failure flag set.
  tOutputHWTSPSettingsData& operator=(const tOutputHWTSPSettingsData& other);
  ~tOutputHWTSPSettingsData() = default;
  // Fields and list contents; the failure flags are not compared.
  bool operator==(const tOutputHWTSPSettingsData& other) const;

  bool failed() const { return channels.failed(); }

  // u32 field 0, u32 lateLimit, u32 allowLate, i32 field 3, i32 writeMode,
  // the list as a u32 count and its u32 elements. kErrOutOfMemory first when
  // the list has failed. A read takes elements only while the reader gives
  // them: it stops at the first reader error, and reserves no more ahead than a
  // short burst, so a count the bytes cannot back never drives an allocation.
  void writeExternal(iObjectWriter& writer, int32_t& status) const override;
  void readExternal(iObjectReader& reader, int32_t& status) override;

  uint32_t field0 = 4;
  uint32_t lateLimit = 100;
  uint32_t allowLate = 0;
  int32_t field3 = 1;
  int32_t writeMode = kWriteModeSpin;
  tVector<uint32_t> channels;
};

}  // namespace nVQTESSP100
