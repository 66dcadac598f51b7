// The register tables of the blocks that several board maps embed, written
// down from the blocks' documentation: the common blocks, the
// temperature-sensor interface and the single-chip I/O block. Offsets are
// within each block's window; reset values and dirty bytes are what the
// block's reset leaves after construction. On a failed status the getters
// of every board block answer 0xFFFFFFFF.
#pragma once

#include "boardMapFixtures.h"
#include "testkit/registerTable.h"

namespace nBoardMapTest {

using namespace nRegisterTable;

// Pulse bits are given as the mask the soft copy is ANDed with after every
// write; kWord ^ that mask is the pulse bits.
inline constexpr uint64_t kWord = 0xFFFFFFFF;

// Reset marks 0x0C dirty and leaves its soft copy as it is.
inline const tRegisterTable kCommonTable = {
    {0, 0x00, 32, kR, "tReg00", "1: 0-15, 2: 16-31", "", 0, false},
    {1, 0x04, 32, kR, "tReg04", "1: 0-31", "", 0, false},
    {2, 0x08, 32, kR, "tReg08", "1: 0-31", "", 0, false},
    {3, 0x0C, 32, kRW, "tReg0C", "1: 0-31", "", kKept, true},
};

inline const tRegisterTable kDirectDataTable = {
    {0, 0x4000, 16, kStrobe, "tReg4000", "1: 0-15", "", 0, false},
};

inline const tRegisterTable kFlashControlTable = {
    {0, 0x00, 32, kRW, "tReg00", "1: 0", "", kKept, true},
};

inline const tRegisterTable kPassFetsTable = {
    {0, 0x00, 32, kW, "tReg00W", "1: 0, 2: 1", "", kKept, true},
    {1, 0x00, 32, kR, "tReg00R", "1: 0", "", 0, false},
};

// Bits 24 and 25 are pulses.
inline const tRegisterTable kFpgaHealthTable = {
    {0, 0x00, 32, kRW, "tReg00", "1: 0-15, 2: 16-22, 4: 24, 5: 25, 7: 28", "3, 6", kKept, true, kWord ^ 0xFCFFFFFF},
};

// Two arrays of three, the write view in group 1 and the read view in
// group 2, over the same three words.
inline const tRegisterTable kTempSensorTable = {
    {0, 0x00, 32, kW, "tRegArray00W", "1: 0, 2: 1, 3: 2", "", kKept, true, 0, 1, 3, 4},
    {3, 0x00, 32, kR, "tRegArray00R", "1: 0-9, 2: 10", "", 0, false, 0, 2, 3, 4},
};

// Ids do not follow the offsets; many field ids name no field. Writable soft
// copies are only marked dirty by reset.
inline const tRegisterTable kSyeoTable = {
    {0, 0x00, 32, kW, "tReg00", "1: 0-4", "", kKept, true},
    {1, 0x04, 32, kW, "tReg04", "1: 0-1", "", kKept, true},
    {2, 0x04, 32, kR, "tReg04R",
     "1: 0-1, 4: 16-17, 5: 18-19, 6: 20-21, 7: 22-23, 8: 24-25, 9: 26-27, 10: 28-29, 11: 30-31", "2, 3", 0, false},
    {3, 0x08, 32, kW, "tReg08", "1: 0", "", kKept, true, kWord ^ 0xFFFFFFFE},
    {4, 0x0C, 32, kW, "tReg0C", "1: 0-3", "", kKept, true},
    {5, 0x0C, 32, kR, "tReg0CR", "1: 0-3, 3: 8", "2", 0, false},
    {6, 0x10, 32, kW, "tReg10",
     "1: 0, 3: 4, 4: 5, 6: 8, 7: 9-10, 9: 12, 10: 13, 11: 14, 12: 15, 14: 24, 15: 25, 17: 28, 18: 29",
     "2, 5, 8, 13, 16", kKept, true, kWord ^ 0xDEFFAEEE},
    {7, 0x10, 32, kR, "tStatusRegB", "1: 0, 2: 1, 4: 5, 7: 9-10, 9: 13, 11: 15, 14: 25, 16: 28",
     "3, 5, 6, 8, 10, 12, 13, 15", 0, false},
    {8, 0x14, 32, kW, "tReg14", "1: 0, 2: 1, 3: 2, 5: 4, 6: 5, 7: 6, 9: 8, 10: 9, 11: 10, 13: 12, 14: 13, 15: 14",
     "4, 8, 12", kKept, true, kWord ^ 0xFFFF8888},
    {9, 0x14, 32, kR, "tReg14R", "1: 0, 2: 1, 4: 4, 5: 5, 7: 8, 8: 9, 10: 12, 11: 13", "3, 6, 9", 0, false},
    {10, 0x18, 32, kW, "tReg18", "1: 0", "", kKept, true, kWord ^ 0xFFFFFFFE},
    {11, 0x20, 32, kW, "tReg20", "1: 0, 2: 1, 3: 2, 4: 3", "", kKept, true, kWord ^ 0xFFFFFFF0},
    {12, 0x20, 32, kR, "tStatusRegA", "1: 0, 3: 2", "2", 0, false},
    {13, 0x24, 32, kRW, "tReg24", "1: 0-3", "", kKept, true},
    {14, 0x40, 32, kR, "tReg40", "1: 0-7", "", 0, false},
    {15, 0x44, 32, kW, "tReg44", "1: 0", "", kKept, true},
    {16, 0x48, 32, kW, "tReg48", "1: 0, 3: 4, 5: 8, 7: 12", "2, 4, 6", kKept, true},
    {17, 0x30, 32, kR, "tReg30", "1: 0, 2: 1", "", 0, false},
    {18, 0x70, 32, kW, "tReg70", "1: 0-31", "", kKept, true},
    {19, 0x74, 32, kW, "tReg74", "1: 0-31", "", kKept, true},
};

}  // namespace nBoardMapTest
