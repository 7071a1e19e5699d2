// One finding as the engine reported it: the signature's name and its identifier.
#pragma once

#include <cstdint>
#include <string>

struct VirusRecord {
    // A null name is kept as the empty text.
    VirusRecord(const char* name, uint32_t id) : nsname(name != nullptr ? name : ""), identifier(id) {}

    std::string nsname;
    uint32_t identifier;
};
