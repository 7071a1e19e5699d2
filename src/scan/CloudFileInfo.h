// What a cloud engine tells its service about one file, and the verdict it reads back.
#pragma once

#include <cstdint>
#include <string>

struct CloudFileInfo {
    // The whole 64-bit size: a 32-bit cut would turn a file of 2 GiB to 4 GiB into a negative
    // size and one of exactly 4 GiB into an empty file, and refuse them both.
    int64_t size = 0;
    std::string md5;   // 32 lower-case hexadecimal digits
    std::string sha1;  // 40 lower-case hexadecimal digits
    std::string path;  // the path in the external narrow form
};

struct CloudScanResult {
    int32_t fileLevel = -1;
    int32_t subLevel = -1;
    std::string virusName;
    std::string virusClass;
    std::string filePath;
};
