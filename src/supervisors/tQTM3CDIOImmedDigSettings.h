// The settings of a static port-0 task on a QTM3 board whose lines are
// shared with the correlated digital I/O: the correlated format the port is
// handed (width and lane), the task's lines of port 0 (the mask its
// reservation names), and three words it carries along; then the common
// digital part (the port's identifier, line kind, initial states).
#pragma once

#include <cstdint>

#include "digital/immedDig.h"
#include "supervisors/tSettingsFrame.h"

namespace nVQTESSL100 {

class tQTM3CDIOImmedDigSettings
    : public tSettingsFrame<tQTM3CDIOImmedDigSettings, nVQHUV110::tImmedDigSettings> {
 public:
  tQTM3CDIOImmedDigSettings() = default;
  tQTM3CDIOImmedDigSettings(const tQTM3CDIOImmedDigSettings& other) = default;
  tQTM3CDIOImmedDigSettings& operator=(const tQTM3CDIOImmedDigSettings& other);

  uint32_t correlatedWidth = 0;
  uint32_t correlatedLane = 0;
  // The lines the static-digital identifier names (the reservation's).
  uint32_t lineMask = 0;
  uint32_t fourth = 0xFFFFFFFF;
  uint32_t fifth = 0;
  uint32_t sixth = 0;

  // The six words in order, each a u32.
  void writeFields(iObjectWriter& writer, int32_t& status) const;
  void readFields(iObjectReader& reader, int32_t& status);

  VQ_OBJECT_CASTS(tQTM3CDIOImmedDigSettings,
                  tSettingsFrame<tQTM3CDIOImmedDigSettings, nVQHUV110::tImmedDigSettings>)
};

}  // namespace nVQTESSL100
