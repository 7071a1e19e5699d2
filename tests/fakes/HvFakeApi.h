// Control interface of the recording test double of the base library. The double exports
// these beside CreateObject/ReleaseObject/InitVorBase; tests and the Lua control module find
// them by name in the loaded double.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
// Calls sink once per record line, oldest first.
typedef void (*HvFakeSink)(void* context, const char* line);
typedef void (*HvFakeCallsFn)(HvFakeSink sink, void* context);
// Makes something fail from now on: "create:<id>" fails that creation, "op:<id>#<position>"
// makes that operation answer false, "init" makes InitVorBase answer false.
typedef void (*HvFakeFailFn)(const char* what);
// Sets a named setting of the double (see FakeComponents.cpp); value may hold zero bytes.
typedef void (*HvFakeSetFn)(const char* key, const char* value, size_t length);
// Copies a setting into buffer (at most size bytes) and answers its length; (size_t)-1 when
// the setting does not exist.
typedef size_t (*HvFakeGetFn)(const char* key, char* buffer, size_t size);
// Forgets the record, every failure and every setting.
typedef void (*HvFakeResetFn)();
// Appends a line of the test's own to the record (to order events).
typedef void (*HvFakeNoteFn)(const char* text);
// Appends a line as it stands: the cloud library's double records its calls here, so that one
// record orders them among the base library's.
typedef void (*HvFakeRecordFn)(const char* line);
}

#define HVFAKE_CALLS "HvFake_Calls"
#define HVFAKE_FAIL "HvFake_Fail"
#define HVFAKE_SET "HvFake_Set"
#define HVFAKE_GET "HvFake_Get"
#define HVFAKE_RESET "HvFake_Reset"
#define HVFAKE_NOTE "HvFake_Note"
#define HVFAKE_RECORD "HvFake_Record"
// Environment variable naming a file that receives every record line as it happens, so that
// what happens at unload can be checked after the process has ended.
#define HVFAKE_RECORD_ENV "HVFAKE_RECORD"

namespace HvFake {
// Appends a line to the file HVFAKE_RECORD_ENV names, when it is set: the double's record
// lines, and the control module's own when no double is there to take them.
inline void AppendRecordFile(const std::string& line) {
    if (const char* file = std::getenv(HVFAKE_RECORD_ENV)) {
        if (FILE* out = std::fopen(file, "ab")) {
            std::fprintf(out, "%s\n", line.c_str());
            std::fclose(out);
        }
    }
}
}  // namespace HvFake
