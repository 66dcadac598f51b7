// The maps only these tests describe (tests/src/qtm3/engine/maps/*.yaml) are
// generated with the module; their sources are compiled here.
#include "regmaps/testmaps/tSynthetic.cpp"
#include "regmaps/testmaps/tSyntheticHolder.cpp"
