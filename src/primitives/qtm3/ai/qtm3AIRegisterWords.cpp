/*
 * Fills the soft copies of the AI block's registers and sends them to the bus. A word reaches the
 * hardware in one of three ways: packed from separate fields, stored ready-made, or scattered bit
 * by bit through a table. A further function only zeroes the soft copies and leaves the writing to
 * later flushes. All of them return at once on a status that has already failed, so callers can
 * chain them and test once.
 */
#include "primitives/qtm3/ai/qtm3AIRegisterWords.h"

#include <initializer_list>
#include <iterator>

#include "support/status.h"

namespace nVQTESSP100 {

namespace {

constexpr const char* kSource = "tBaseQTM3AIScanningFrontEndPrimitive";

// Where each bit of the single-entry word comes from: {field, bit of it}.
struct tEntryBit {
  uint8_t field;
  uint8_t bit;
};
// The position in the table is the destination bit, so the order of entries is the layout. Entry 6
// is {1, 3}: bit 6 of the word takes bit 3 of f[1].
constexpr tEntryBit kEntryBits[23] = {
    {0, 0}, {0, 1}, {0, 2},          // 2..0
    {1, 0}, {1, 1}, {1, 2}, {1, 3},  // 6..3
    {3, 0}, {3, 1}, {3, 2},          // 9..7
    {4, 0}, {4, 1}, {4, 2},          // 12..10
    {2, 0}, {2, 1},                  // 14..13
    {5, 0}, {5, 1}, {5, 2},          // 17..15
    {7, 0}, {7, 1}, {7, 2},          // 20..18
    {8, 0},                          // 21
    {6, 0},                          // 22
};
// Field k of the register is bit k - 1 for bits 0..22; field 25 is bit 31.
constexpr uint32_t kFieldOfBit31 = 25;

}  // namespace

void packOnyxConfigFIFOEntry(tAI& ai, bool a, bool b, bool c, uint16_t d, uint32_t e, uint32_t f, uint16_t g,
                             tStatus2& status) {
  if (failed(status)) return;
  // Tested before the first field is set, so a refused entry leaves the soft copy as it was.
  if (d > 7) {
    setStatus(status, kErrValueTooLarge, kSource, __LINE__);
    return;
  }
  tAI::tReg1E& reg = ai.reg1E;
  reg.setBits0to3(g, &status);
  reg.setBits4to5(f, &status);
  reg.setBits6to8(e, &status);
  reg.setBits9to11(d, &status);
  reg.setBit12(c ? 1 : 0, &status);
  reg.setBit13(b ? 1 : 0, &status);
  reg.setBit14(a ? 1 : 0, &status);
  // The forced write matters when two neighbouring channels pack to the same word: each still
  // needs its own FIFO entry.
  reg.flush(&status, true);
  ai.readBack(&status);
}

void writeAIConfigFIFOWord(tAI& ai, uint16_t word, tStatus2& status) {
  if (failed(status)) return;
  ai.reg1E.write(word, &status, true);
}

void packOnyxFrontEndEntry(tAI& ai, const tAISingleEntry& entry, tStatus2& status) {
  if (failed(status)) return;
  tAI::tReg00W& reg = ai.reg00W;
  for (uint32_t bit = 0; bit < std::size(kEntryBits); ++bit) {
    const tEntryBit& from = kEntryBits[bit];
    // Field numbers start at 1 here because field 0 stands for the whole register, as the clearing
    // below uses it. Bits of a value above those in the table are dropped.
    reg.setField(bit + 1, (entry.f[from.field] >> from.bit) & 1, &status);
  }
  reg.setField(kFieldOfBit31, 1, &status);
  reg.flush(&status, true);
  ai.readBack(&status);
}

void clearAIRegisterSoftCopies(tAI& ai, tStatus2& status) {
  if (failed(status)) return;
  tMapRegister* const order[] = {&ai.reg00W, &ai.reg04W, &ai.reg08W, &ai.reg0C, &ai.reg10, &ai.reg14,
                                 &ai.reg16,  &ai.reg18,  &ai.reg1A,  &ai.reg34, &ai.reg1E};
  for (tMapRegister* reg : order) reg->setField(0, 0, &status);
  for (tAI::tRegArray20& element : ai.regArray20) element.setField(0, 0, &status);
  // The casts give the braced list one element type; the array above states its type itself.
  for (tMapRegister* reg : {static_cast<tMapRegister*>(&ai.reg28), static_cast<tMapRegister*>(&ai.reg2C),
                            static_cast<tMapRegister*>(&ai.reg30)})
    reg->setField(0, 0, &status);
  ai.readBack(&status);
}

}  // namespace nVQTESSP100
