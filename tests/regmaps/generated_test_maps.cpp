// The maps only these tests describe (tests/regmaps/maps/*.yaml) are
// generated with the module; their sources are compiled here.
#include "testmaps/tSynthetic.cpp"
#include "testmaps/tSyntheticHolder.cpp"
