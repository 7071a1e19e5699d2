// What the Lua functions need of a local engine binding: set an option, scan a target, create
// the engine. Bindings are deleted through their own type, never through this interface.
#pragma once

#include <cstdint>
#include <string>

class IVirusScan {
public:
    virtual bool SetConfig(int32_t id, uint64_t value) = 0;
    virtual bool ScanFile(const char* target, std::string* json) = 0;
    virtual bool CreateEngine(const wchar_t* folder, const wchar_t* configuration) = 0;
};
