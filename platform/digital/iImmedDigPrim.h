// Common digital module stand-in: the immediate-digital port as the
// immediate-digital supervisors and resources drive it, the line kinds of
// setLineKind and the line-state record of resetLines.
#pragma once

#include <cstdint>

#include "objects/tObject.h"
#include "status/tStatus2.h"

namespace nVQHUQ100 {

// The kind argument of setLineKind.
inline constexpr int32_t kLineKindInput = 0;
inline constexpr int32_t kLineKindOutput = 1;
// Sampled by the hardware-timed input path.
inline constexpr int32_t kLineKindCorrelatedInput = 6;
// Driven from the hardware-timed output FIFO.
inline constexpr int32_t kLineKindCorrelatedOutput = 7;

// One group of a line-state record. The first word is the supervisor's own;
// the ports do not read it.
struct tLineStateGroup {
  uint32_t first;
  uint32_t inputMask;     // lines that are inputs; the rest are driven
  uint32_t initialValue;  // the value the driven lines start with
};

// A line-state record as the supervisor hands it over: its groups and how
// many there are. A port reads the groups it needs and refuses a record
// that has fewer.
struct tLineStateRecord {
  const tLineStateGroup* groups;
  uint32_t groupCount;
};

// Every operation does nothing when the status already holds an error. The
// slots are in the order the common digital module calls them.
class iImmedDigPrim {
 public:
  // value := the levels of the mask's lines; 1 when done, 0 when not.
  virtual uint32_t readLines(uint32_t mask, uint32_t* value, tStatus2& status) = 0;
  // The mask's lines take the value's bits; 1 when written, 0 when not.
  virtual uint32_t writeLines(uint32_t mask, uint32_t value, tStatus2& status) = 0;
  virtual void setLineKind(uint32_t mask, int32_t kind, tStatus2& status) = 0;
  virtual ~iImmedDigPrim() = default;
  // This port as the class the token names, or null.
  virtual void* dynamicCast(tClassToken token) = 0;
  virtual const void* dynamicCast(tClassToken token) const = 0;
  // Establishes every line's kind and value from the record's groups (or the
  // port's default when useRecord is 0); the last read-back value.
  virtual uint32_t resetLines(const tLineStateRecord* record, uint32_t useRecord, tStatus2& status) = 0;
  // The sample width (bytes) and byte lane of a correlated kind.
  virtual void setCorrelatedFormat(uint32_t width, uint32_t lane, int32_t kind, tStatus2& status) = 0;
  virtual void resetCorrelatedOutput(tStatus2& status) = 0;
  // The port's picture of its output value follows the present levels.
  virtual void resyncOutputValue(tStatus2& status) = 0;
};

// The typed cast callers use: null when the port is null or not of T.
template <class T>
T* immedDigCast(iImmedDigPrim* port) {
  return port == nullptr ? nullptr : static_cast<T*>(port->dynamicCast(classTokenOf<T>()));
}

}  // namespace nVQHUQ100
