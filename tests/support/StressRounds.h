// How many rounds a test that races the code runs: 10 in the everyday suite, 100 when the
// environment says VOR_STRESS=1 (`make test STRESS=1` runs the tests labelled stress so). A
// test whose round is short runs a multiple of it, as many more under stress.
#pragma once

#include <cstdlib>
#include <cstring>

inline int StressRounds() {
    const char* stress = std::getenv("VOR_STRESS");
    return stress != nullptr && std::strcmp(stress, "1") == 0 ? 100 : 10;
}
