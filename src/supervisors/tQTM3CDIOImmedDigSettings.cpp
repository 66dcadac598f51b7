/*
 * Copies the six words and moves them to and from the external form, where position alone tells
 * one word from another.
 */
#include "supervisors/tQTM3CDIOImmedDigSettings.h"

#include <initializer_list>

namespace nVQTESSL100 {

tQTM3CDIOImmedDigSettings& tQTM3CDIOImmedDigSettings::operator=(const tQTM3CDIOImmedDigSettings& other) {
  correlatedWidth = other.correlatedWidth;
  correlatedLane = other.correlatedLane;
  lineMask = other.lineMask;
  fourth = other.fourth;
  fifth = other.fifth;
  sixth = other.sixth;
  // The common digital part is copied only by this call; without it the target would keep its old
  // port identifier.
  tSettingsFrame::operator=(other);
  return *this;
}

void tQTM3CDIOImmedDigSettings::writeFields(iObjectWriter& writer, int32_t& status) const {
  for (uint32_t word : {correlatedWidth, correlatedLane, lineMask, fourth, fifth, sixth})
    writer.writeU32(word, status);
}

void tQTM3CDIOImmedDigSettings::readFields(iObjectReader& reader, int32_t& status) {
  for (uint32_t* word : {&correlatedWidth, &correlatedLane, &lineMask, &fourth, &fifth, &sixth})
    *word = reader.readU32(status);
}

}  // namespace nVQTESSL100
