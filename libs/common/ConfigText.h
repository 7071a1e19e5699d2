// The settings files of the run-time libraries: "key = value" lines beside the library.
#pragma once

#include <map>
#include <string>

namespace VorConfig {

// Parses "key = value" lines ('#' starts a comment line, keys are case-blind); later keys win.
std::map<std::string, std::string> ParseConfig(const std::string& text);

// The most a settings file may hold: a few lines of settings, never a file read without end.
constexpr size_t kMaxConfigBytes = 64 * 1024;

enum class ConfigFile { kAbsent, kRead, kFailed };

// Reads the settings file at path into *text, as the host reads logpath.dat: a regular file
// only (links followed), opened without blocking, at most kMaxConfigBytes. kAbsent when there
// is none (a settings file is optional); kFailed, with the cause in *cause, for anything else
// that stands there or that cannot be read whole.
ConfigFile ReadConfigFile(const std::string& path, std::string* text, std::string* cause);

// The folder of the library that holds address (ending in '/'), or "" when it cannot be told.
std::string LibraryFolder(const void* address);

// The value of variable when set and not empty, else the one of key in file, else "".
std::string Pick(const char* variable, const std::map<std::string, std::string>& file, const char* key);

}  // namespace VorConfig
