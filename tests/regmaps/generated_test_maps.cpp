// The maps only these tests describe (tests/regmaps/maps/*.yaml) are
// generated with the module; their sources are compiled here.
#include "regmaps/testmaps/tSynthetic.cpp"
#include "regmaps/testmaps/tSyntheticHolder.cpp"
