// The settings files of the run-time libraries: "key = value" lines beside the library.
#pragma once

#include <map>
#include <string>

namespace VorConfig {

// Parses "key = value" lines ('#' starts a comment line, keys are case-blind); later keys win.
std::map<std::string, std::string> ParseConfig(const std::string& text);

// The folder of the library that holds address (ending in '/'), or "" when it cannot be told.
std::string LibraryFolder(const void* address);

// The value of variable when set and not empty, else the one of key in file, else "".
std::string Pick(const char* variable, const std::map<std::string, std::string>& file, const char* key);

}  // namespace VorConfig
