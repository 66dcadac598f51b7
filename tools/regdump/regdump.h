// The field-by-field register printer: a map's registers with offset, width,
// kind, soft copy and dirty byte, and each field with its value.
#pragma once

#include <cstddef>
#include <cstdio>

class tRegisterMap;

// Builds the block's map over a window of plain memory, as it stands after
// reset, and prints it. Block names are those of registerMapBlockName (case
// does not matter; the map's class name works too). Non-zero when the block
// is unknown (1) or its map could not be built (2).
int printRegisterMap(const char* block, FILE* out);

size_t registerMapBlockCount();
// Null beyond the count.
const char* registerMapBlockName(size_t index);

// Prints any map as it stands now, its embedded blocks after it.
void printRegisterMapState(const tRegisterMap& map, FILE* out);
