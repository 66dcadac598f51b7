/*
 * Moves the four input settings records to and from their external form, using one field list for
 * both directions. A public writeExternal or readExternal goes through transfer, which builds a
 * tSettingsFieldWalk over the visitor and hands it to the walkFields overload for that record. As
 * reading and writing share each list, the two directions cannot drift apart. Data already stored
 * still depends on the order, so moving, adding or dropping a field changes the format.
 */
#include "primitives/input/inputSettingsData.h"

#include <type_traits>

namespace {

// The fields of each record in external order. A template over the record's
// constness: a write walks the caller's const record, a read fills it.
template <class tFIFO>
  requires std::is_same_v<std::remove_const_t<tFIFO>, tInputFIFOSettingsData>
void walkFields(tSettingsFieldWalk& walk, tFIFO& r) {
  // A field's declared type selects the operation that carries it, so changing a member from
  // int32_t to uint32_t alters the external form even when its place stays the same.
  walk(r.fifoMode)(r.sampleSize)(r.field3)(r.field4)(r.field5)(r.field6)(r.field7)(r.field8)(r.field9);
}

// Has to stay below the FIFO overload: the nested walkFields call finds only overloads declared
// before this template, because argument-dependent lookup does not search the unnamed namespace.
template <class tTiming>
  requires std::is_same_v<std::remove_const_t<tTiming>, tInputTimingSettingsData>
void walkFields(tSettingsFieldWalk& walk, tTiming& r) {
  walk(r.divideEnable)(r.auxiliaryEnable)(r.divideCount)(r.clockBFirstCount)(r.clockBReloadCount)(r.separateClockB);
  walk(r.timerBit24Enable)(r.sampleCount)(r.countMode)(r.secondCount)(r.repeatEnable)(r.clockAFirstCount);
  walk(r.clockAReloadCount)(r.startOnArm)(r.endMode)(r.countObserverArgument)(r.followPLL)(r.mirrorClockRoute);
  // The sub-record has no check of its own: the walk stops at no field.
  walkFields(walk, r.fifo);
  // These four follow the nested record: 18 fields come first, the FIFO's nine take places 19 to
  // 27, and scheduleTarget is the 28th.
  walk(r.scheduleTarget)(r.schedulerActionId)(r.scheduleTargetVariant)(r.lastWord);
}

template <class tTransfer>
  requires std::is_same_v<std::remove_const_t<tTransfer>, tInputImmediateTransferSettingsData>
void walkFields(tSettingsFieldWalk& walk, tTransfer& r) {
  // The interval is one member here but four words outside, so these ten members become 13
  // external values.
  walk(r.waitMode)(r.samplesPerScan)(r.bytesPerSample)(r.finite)(r.sampleLimit)(r.timed)(r.interval)(r.extraFlag);
  walk(r.minPeriodEnable)(r.minPeriod);
}

template <class tHWTSP>
  requires std::is_same_v<std::remove_const_t<tHWTSP>, tInputHWTSPSettingsData>
void walkFields(tSettingsFieldWalk& walk, tHWTSP& r) {
  walk(r.slotBytes)(r.sampleBytes)(r.samplesPerRecord)(r.lateLimit)(r.lateCheckEnable)(r.lateAsWarning);
  walk(r.compareMode)(r.copyMode)(r.interval)(r.waitForNew);
}

// The record type is deduced with its constness, so a const writeExternal cannot reach a walk that
// modifies it. A read fills the caller's record directly, with no scratch copy: one that fails
// midway leaves the earlier fields already replaced.
template <class tRecord>
void transfer(tRecord& record, const iValueVisitor& visitor, void* object, const tStatusRef& status) {
  if (failed(status)) return;
  tSettingsFieldWalk walk(visitor, object, status);
  walkFields(walk, record);
}

}  // namespace

// The visitor gets its target as a plain void*, so the visitor constant and the pointer type
// passed with it must change together.
#define VQ_INPUT_RECORD_FORMS(tRecord)                                                                   \
  void tRecord::writeExternal(const iValueVisitor& visitor, void* sink, const tStatusRef& status) const { \
    transfer(*this, visitor, sink, status);                                                              \
  }                                                                                                      \
  void tRecord::readExternal(const iValueVisitor& visitor, void* source, const tStatusRef& status) {     \
    transfer(*this, visitor, source, status);                                                            \
  }                                                                                                      \
  void tRecord::writeExternal(iValueWriter& writer, int32_t& status) const {                             \
    writeExternal(kObjectWriteVisitor, static_cast<iValueWriter*>(&writer), tStatusRef::of(status));     \
  }                                                                                                      \
  void tRecord::readExternal(iValueReader& reader, int32_t& status) {                                    \
    readExternal(kObjectReadVisitor, static_cast<iValueReader*>(&reader), tStatusRef::of(status));       \
  }

VQ_INPUT_RECORD_FORMS(tInputFIFOSettingsData)
VQ_INPUT_RECORD_FORMS(tInputTimingSettingsData)
VQ_INPUT_RECORD_FORMS(tInputImmediateTransferSettingsData)
VQ_INPUT_RECORD_FORMS(tInputHWTSPSettingsData)
#undef VQ_INPUT_RECORD_FORMS
