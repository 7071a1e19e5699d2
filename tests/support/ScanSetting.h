// Sets VORSCAN_THREADS, the number of workers of a scan, for one scope of a test.
#pragma once

#include <cstdlib>

class ScanSetting {
public:
    explicit ScanSetting(const char* value) { Set(value); }
    ~ScanSetting() { Set(nullptr); }
    ScanSetting(const ScanSetting&) = delete;
    ScanSetting& operator=(const ScanSetting&) = delete;

    // null unsets it.
    static void Set(const char* value) {
#if defined(_WIN32)
        _putenv_s("VORSCAN_THREADS", value == nullptr ? "" : value);
#else
        if (value == nullptr) {
            unsetenv("VORSCAN_THREADS");
        } else {
            setenv("VORSCAN_THREADS", value, 1);
        }
#endif
    }
};
