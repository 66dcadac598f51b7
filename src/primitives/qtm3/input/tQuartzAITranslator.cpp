/*
 * Chooses the board's FIFO word width from the FIFO settings, writes it to the board, then sets
 * the matching bit in the AI block. The closing bus read-back uses its own status, merged only
 * when the caller's holds no error, so the first error is kept.
 */
#include "primitives/qtm3/input/tQuartzAITranslator.h"

#include "primitives/input/inputSettingsData.h"
#include "support/status.h"

namespace nVQTESSP100 {

void tQuartzAITranslator::setSampleSize(const tInputFIFOSettingsData& fifo, tStatus2& status) {
  if (!usable(status)) return;
  if (_board == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  uint32_t words = 0;
  uint32_t wide = 0;
  if (fifo.field4 != 0) {
    words = kNarrowWords;
    wide = 1;
  } else if (fifo.field3 != 0 || fifo.sampleSize == 2) {
    // A sampleSize of 4 with field3 set and field4 clear stops here with 4 words and wide 0.
    words = kNarrowWords;
  } else if (fifo.sampleSize == 4) {
    words = kWideWords;
    wide = 1;
  }
  if (words == 0) {
    setStatus(status, kErrIndexOutOfRange, kSource, kSampleSizeLine);
  } else {
    _board->reg14.write(words, &status);
    ai()->reg28.setBit8(wide, &status);
    ai()->reg28.flush(&status, false);
  }
  // The read-back runs whatever happened before it.
  tStatus2 readBack;
  ai()->readBack(&readBack);
  if (!failed(status)) mergeStatus(status, readBack);
}

}  // namespace nVQTESSP100
