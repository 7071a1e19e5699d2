// What the cloud-scan bridge tests share: the base double loaded as the module would load it,
// the cloud double beside the test program (its host folder), and views of the one record
// both write into.
#pragma once

#include <string>

#include "BridgeFixture.h"
#include "Printed.h"

class CloudTest : public BridgeTest {
protected:
    // The record lines that tell what happened, in order: the cloud library's calls, the log
    // writes and the lock operations of "CloudScanHelperLock", without level tests and
    // conversions.
    Calls Story() const {
        Calls story;
        for (const std::string& line : m_fake.Calls()) {
            if (line.rfind("VorCloudScan ", 0) == 0 || line.rfind("id.hv.log.info.001#3 ", 0) == 0 ||
                (line.rfind("id.rw.lock.0001#", 0) == 0 && line.find("CloudScanHelperLock") != std::string::npos)) {
                story.push_back(line);
            }
        }
        return story;
    }
    static std::string Info(const std::string& function, const std::string& text) {
        return "id.hv.log.info.001#3 2 VorBaseApi [" + function + "]" + text;
    }
    static std::string Error(const std::string& function, const std::string& text) {
        return "id.hv.log.info.001#3 5 VorBaseApi [" + function + "]" + text;
    }
};
