/*
 * Builds the channels of one AO block, then its FIFO and the timing controller that works on that
 * FIFO, and finally sends two initial requests. One status runs through all steps, so each depends
 * on the success of those before it. Destruction takes the timing controller first because it was
 * given the FIFO's plain pointer.
 */
#include "braid/ao/tBraidMultiAO_DACPrimitive.h"

#include "braid/output/tEduLAB_BraidQTM3OutputTimingControllerPrimitive.h"
#include "support/status.h"

using namespace nVQBXL100;

namespace nVQTESSP100 {

tBraidMultiAO_DACPrimitive::tBraidMultiAO_DACPrimitive(const tProductCapsRecord* product, const tGUID* deviceGuid,
                                                       iMessageDispatcher* transport, iEventDispatcher* events,
                                                       iBTIDPool* pool, uint32_t skipInitialProgramming,
                                                       nVQQTM3R100::iPLLPrimitive* pll, tStatus2& status) {
  // A missing product or missing AO capabilities return without setting an error, so the caller
  // sees an empty bundle and not a failure.
  if (failed(status) || product == nullptr || product->aoCaps == nullptr) return;
  const bool student = product->studentBlock != nullptr;
  const uint32_t count = product->aoCaps->channelCount;
  allocateChannels(count, status);
  for (uint32_t c = 0; c < count && !failed(status); ++c) {
    tBraidQTM3AO_DACPrimitive* made = student ? new tEduLAB_AO_DACPrimitive(transport, pool, product, c, status)
                                              : new tBraidQTM3AO_DACPrimitive(transport, pool, product, c, status);
    // A channel that is not kept ends the construction; those already held stay until the
    // destructor's deleteChannels.
    if (!holdChannel(made, c, kSource, status)) return;
  }
  buildMember(_fifo, kSource, status, [&] {
    return new tBraidQTM3OutputFIFOPrimitive(transport, events, pool, kBlockObject, product, status);
  });
  // _fifo.get() is read when the lambda runs, after the FIFO step, so the two steps cannot be
  // swapped. The return type is written out because the two returns have different pointer types,
  // which deduction would reject.
  buildMember(_timing, kSource, status, [&]() -> tBraidQTM3OutputTimingControllerPrimitive* {
    if (student)
      return new tEduLAB_BraidQTM3OutputTimingControllerPrimitive(product, transport, events, pool, _fifo.get(),
                                                                  deviceGuid, kBlockObject, pll, status);
    return new tBraidQTM3OutputTimingControllerPrimitive(product, transport, events, pool, _fifo.get(), deviceGuid,
                                                         kBlockObject, pll, status);
  });
  if (failed(status) || skipInitialProgramming != 0) return;
  // This request comes before the channel flag. With a channel count of 0 it is still sent, and
  // only the flag is left out.
  _timing->sendMethod8(0, status);
  // A refused request leaves no channel to be had from getChannel.
  if (failed(status) || channelCount() == 0) return;
  getChannel(0, status)->setBlockFlag(0, status);
}

tBraidMultiAO_DACPrimitive::~tBraidMultiAO_DACPrimitive() {
  _timing.reset();
  _fifo.reset();
  deleteChannels();
}

}  // namespace nVQTESSP100
