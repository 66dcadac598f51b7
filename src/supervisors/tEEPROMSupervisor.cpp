/*
 * Turns numeric control codes into calls on the task's reserved EEPROM. A code passes the resource
 * check, then a table that says which blocks it needs, and only then are parameters read from the
 * in block. Codes with their own parameter layout are finished in the first switch; the rest share
 * an address-or-id and size layout and are finished in the second. Data that a call reads goes
 * through an out region, which is delivered to the out block after the call.
 */
#include "supervisors/tEEPROMSupervisor.h"

#include "supervisors/tParameterBlockValidateHelper.h"
#include "support/tPhysicalValue.h"

namespace nVQTESSL100 {

namespace {

constexpr const char* kSource = "tEEPROMSupervisor";
// The stores' addresses are u32.
constexpr uint64_t kAddressSpace = uint64_t{UINT32_MAX} + 1;

// Which blocks a code uses, checked before anything is read.
struct tCodeBlocks {
  uint32_t code;
  bool in;
  bool out;
};
// Codes 1 and 4 are absent because control() handles them before the lookup. A code added here
// also needs a case in control(): without one it drops into the two-value part and ends as
// readStringCached, which also dereferences the in and out blocks whether or not the entry had
// them checked.
constexpr tCodeBlocks kCodes[] = {
    {255, true, false},  {256, false, true},  {257, true, true},   {258, true, true},   {259, false, true},
    {260, true, true},   {261, false, false}, {262, false, false}, {263, false, false}, {264, true, false},
    {265, true, false},  {266, true, true},   {267, true, true},   {268, true, true},   {269, false, false},
    {270, false, false}, {271, false, false}, {273, true, false},  {274, true, false},  {275, true, true},
    {276, true, true},   {277, true, false},  {278, true, false},  {279, true, true},   {280, true, true},
    {281, true, false},  {282, true, false},  {283, true, true},   {284, true, true},   {285, false, false},
    {286, false, true},
};

// Returns null for an unknown code such as 272, which control() turns into kErrNotAllowed.
const tCodeBlocks* blocksOf(uint32_t code) {
  for (const tCodeBlocks& c : kCodes)
    if (c.code == code) return &c;
  return nullptr;
}

// The fixed head of the in block for codes 273 to 276, with its members in the order
// readDescriptor takes them from the block.
struct tFieldDescriptor {
  uint32_t key = 0;
  uint32_t table = 0;
  uint32_t secondKey = 0;
  tPhysicalValueRange range{};
  uint32_t thirdKey = 0;
  uint32_t byteCount = 0;
};

// A block shorter than the descriptor: kErrNotAllowed, nothing read.
bool readDescriptor(iControlParameterBlock& in, tFieldDescriptor& d, tStatus2& status) {
  if (in.getSize() < tBaseEEPROMSupervisor::kFieldDescriptorBytes) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return false;
  }
  // The reads run in block order and add up to kFieldDescriptorBytes: three u32 (12), two limits
  // of 4 + 2 + 2 bytes (16) and two u32 (8) make 36. Changing a read means changing that constant,
  // which is also the offset of the data that follows.
  tParameterBlockReads r(in);
  d.key = r.u32();
  d.table = r.u32();
  d.secondKey = r.u32();
  // Braced initializers are evaluated left to right, so the three reads of a limit stay in block
  // order; as plain function arguments their order would not be guaranteed.
  d.range.low = {r.i32(), r.i16(), r.u16()};
  d.range.high = {r.i32(), r.i16(), r.u16()};
  d.thirdKey = r.u32();
  d.byteCount = r.u32();
  r.check(status);
  return !failed(status);
}

// Does nothing once status has failed, so callers can pass on a getter's status unchecked and a
// failed call leaves the out block as it was.
void writeOut(iControlParameterBlock& out, std::initializer_list<uint32_t> values, tStatus2& status) {
  if (failed(status)) return;
  // The block reports into a plain int32_t, which checkReads then carries over into the tStatus2.
  int32_t scratch = 0;
  for (uint32_t v : values) out.setU32(v, scratch);
  tParameterBlockValidateHelper::checkReads(scratch, status);
}

}  // namespace

void tBaseEEPROMSupervisor::control(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out,
                                    tStatus2& status) {
  if (failed(status)) return;
  tEEPROM* eeprom = getEEPROM();
  if (eeprom == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // These two codes touch neither the device nor the blocks, yet they come after the resource
  // check, so they too fail without a reserved EEPROM.
  if (code == 1 || code == 4) {
    _state = code == 1 ? kStateCommitted : kStateResourceLinked;
    return;
  }
  const tCodeBlocks* blocks = blocksOf(code);
  if (blocks == nullptr) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  // The switches below dereference in and out without a test of their own and rely on these
  // checks, so the table's flags must match what each case uses.
  if (blocks->in) tParameterBlockValidateHelper::checkBlock(in, status);
  if (blocks->out) tParameterBlockValidateHelper::checkBlock(out, status);
  if (failed(status)) return;

  switch (code) {
    case 255: {
      tParameterBlockReads r(*in);
      const int32_t area = r.i32();
      r.check(status);
      eeprom->setActiveArea(static_cast<uint32_t>(area), status);
      return;
    }
    case 256: {
      const uint32_t area = eeprom->getActiveArea(status);
      if (failed(status)) return;
      int32_t scratch = 0;
      out->setI32(static_cast<int32_t>(area), scratch);
      tParameterBlockValidateHelper::checkReads(scratch, status);
      return;
    }
    case 257:
    case 258: {
      tParameterBlockReads r(*in);
      // The id arrives signed and is used unsigned, so -1 becomes 0xFFFFFFFF.
      const uint32_t key = static_cast<uint32_t>(r.i32());
      r.check(status);
      if (failed(status)) return;
      // The order in the out block is fixed here: size before address for 257, value B before
      // value A for 258.
      const uint32_t first = code == 257 ? eeprom->getAreaSize(key, status) : eeprom->getContentValueB(key, status);
      const uint32_t second =
          code == 257 ? eeprom->getAreaAddress(key, status) : eeprom->getContentValueA(key, status);
      writeOut(*out, {first, second}, status);
      return;
    }
    case 259: {
      const uint32_t value = eeprom->getAuxiliaryValue(status);
      writeOut(*out, {value}, status);
      return;
    }
    case 260: {
      tParameterBlockReads r(*in);
      const uint32_t count = r.u32();
      r.check(status);
      if (failed(status)) return;
      // The map receives a bare pointer and a count taken from the caller, so the block's size has
      // to be compared before the call.
      if (out->getSize() < count) {
        setStatus(status, kErrNotAllowed, kSource, __LINE__);
        return;
      }
      eeprom->putContentData(out->getData(), count, status);
      return;
    }
    case 261: eeprom->openForRead(status); return;
    case 262: eeprom->openForWrite(status); return;
    case 263: eeprom->close(status); return;
    case 269: eeprom->commit(status); return;
    case 270: eeprom->reload(status); return;
    case 271: eeprom->copyCalibrationArea(status); return;
    case 285: eeprom->initialize(status); return;
    case 286: {
      // Starts at zero so that a call which leaves it untouched still gives a defined value to
      // write out.
      uint32_t value = 0;
      eeprom->readAuxiliaryValue(value, status);
      writeOut(*out, {value}, status);
      return;
    }
    case 268: {
      tParameterBlockReads r(*in);
      const uint32_t address = r.u32();
      const uint32_t width = r.u32();
      const uint32_t count = r.u32();
      r.check(status);
      // Widened before multiplying: a width and count of 0x10000 each give 0x100000000, which
      // would be 0 in 32 bits and pass the size and address checks.
      const uint64_t bytes = uint64_t{width} * count;
      tParameterBlockOutRegion region(*out, bytes, status);
      // Element addresses past the 32-bit address space would wrap to the
      // store's start.
      if (!failed(status) && uint64_t{address} + bytes > kAddressSpace) {
        setStatus(status, kErrHardwareTimeout, kSource, __LINE__);
      }
      eeprom->readCachedArray(address, region.data(), width, count, status);
      region.deliver(status);
      return;
    }
    case 273:
    case 274:
    case 275:
    case 276: {
      tFieldDescriptor d;
      if (!readDescriptor(*in, d, status)) return;
      if (code == 273 || code == 274) {
        // The field's bytes start right behind the 36-byte descriptor, and byteCount says how many
        // are wanted.
        const uint8_t* data = tParameterBlockValidateHelper::dataAfter(*in, kFieldDescriptorBytes, d.byteCount, status);
        if (code == 273) eeprom->writeField(d.key, d.table, d.secondKey, &d.range, d.thirdKey, data, d.byteCount, status);
        if (code == 274)
          eeprom->writeFieldCached(d.key, d.table, d.secondKey, &d.range, d.thirdKey, data, d.byteCount, status);
        return;
      }
      tParameterBlockOutRegion region(*out, d.byteCount, status);
      if (code == 275)
        eeprom->readField(d.key, d.table, d.secondKey, &d.range, d.thirdKey, region.data(), d.byteCount, status);
      if (code == 276)
        eeprom->readFieldCached(d.key, d.table, d.secondKey, &d.range, d.thirdKey, region.data(), d.byteCount,
                                status);
      region.deliver(status);
      return;
    }
    default:
      break;
  }

  // The two-value codes: an address or id, a size, then data (writes) or
  // an out region of that size (reads).
  tParameterBlockReads r(*in);
  // Codes 264 to 267 and 277 to 284 arrive here, and the table marks the in block as used for each
  // of them, so dereferencing it holds.
  const uint32_t where = r.u32();
  const uint32_t size = r.u32();
  r.check(status);
  if (failed(status)) return;
  switch (code) {
    case 264:
    case 265:
    case 277:
    case 278:
    case 281:
    case 282: {
      // The data begins at offset 8, behind the two u32 values just read.
      const uint8_t* data = tParameterBlockValidateHelper::dataAfter(*in, 8, size, status);
      if (failed(status)) return;
      switch (code) {
        case 264: eeprom->write(where, data, size, status); break;
        case 265:
          // The accessor is reached without a map lookup: a range that
          // wraps the store's 32-bit address space is refused here.
          if (uint64_t{where} + size > kAddressSpace) {
            // The end may touch the limit but not pass it: 4 bytes at 0xFFFFFFFC end exactly at
            // 0x100000000 and are accepted, 5 bytes are refused.
            setStatus(status, kErrHardwareTimeout, kSource, __LINE__);
            return;
          }
          eeprom->writeCached(where, data, size, status);
          break;
        case 277: eeprom->writeArray(where, data, size, status); break;
        case 278: eeprom->writeArrayCached(where, data, size, status); break;
        case 281: eeprom->writeStringCommitted(where, data, size, status); break;
        // Only 282 is left at this point.
        default: eeprom->writeStringCached(where, data, size, status); break;
      }
      return;
    }
    default: {
      // The remaining codes 266, 267, 279, 280, 283 and 284 are reads, and the table has had their
      // out block checked.
      tParameterBlockOutRegion region(*out, size, status);
      if (failed(status)) return;
      switch (code) {
        case 266: eeprom->read(where, region.data(), size, status); break;
        case 267: eeprom->readCached(where, region.data(), size, status); break;
        case 279: eeprom->readArray(where, region.data(), size, status); break;
        case 280: eeprom->readArrayCached(where, region.data(), size, status); break;
        case 283: eeprom->readString(where, region.data(), size, status); break;
        // Only 284 is left at this point.
        default: eeprom->readStringCached(where, region.data(), size, status); break;
      }
      region.deliver(status);
      return;
    }
  }
}

}  // namespace nVQTESSL100
