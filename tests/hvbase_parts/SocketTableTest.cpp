// The reading of the kernel's socket tables, from a text: what the kernel prints while sockets
// come and go, which the live tables cannot be made to show on purpose.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "SocketTable.h"

namespace {

using HvBaseLib::SocketEntry;

const char kHeading[] =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

// One line as /proc/net/tcp prints it: 127.0.0.1 and 0.0.0.0 with the given ports.
std::string Line(int slot, const char* local, int localPort, const char* remote, int remotePort, const char* state,
                 unsigned long inode) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "%4d: %s:%04X %s:%04X %s 00000000:00000000 00:00000000 00000000  1000        0 %lu 1 "
                  "0000000000000000 100 0 0 10 0\n",
                  slot, local, localPort, remote, remotePort, state, inode);
    return line;
}

std::vector<std::string> Read(const std::string& text) {
    std::istringstream in(text);
    std::vector<SocketEntry> entries;
    HvBaseLib::SocketTable::ReadTable(in, "tcp", &entries);
    std::vector<std::string> shown;
    for (const SocketEntry& e : entries) {
        shown.push_back(e.localAddress + ":" + std::to_string(e.localPort) + " " + e.remoteAddress + ":" +
                        std::to_string(e.remotePort) + " " + std::to_string(e.state) + " " + std::to_string(e.inode));
    }
    return shown;
}

const char kLoop[] = "0100007F", kAny[] = "00000000";

TEST(SocketTable, ASocketListedTwiceInOneReadingIsListedOnce) {
    // A listener and a TIME_WAIT socket printed again after the kernel found its place anew,
    // beside sockets that only look alike: two listeners sharing a port (each its own inode),
    // and two TIME_WAIT sockets of the same local end.
    const std::string text = std::string(kHeading) +                              //
                             Line(0, kLoop, 8080, kAny, 0, "0A", 1001) +          //
                             Line(1, kAny, 8081, kAny, 0, "0A", 1002) +           //
                             Line(2, kAny, 8081, kAny, 0, "0A", 1003) +           //
                             Line(3, kLoop, 40000, kLoop, 8080, "06", 0) +        //
                             Line(4, kLoop, 40000, kLoop, 8081, "06", 0) +        //
                             Line(5, kLoop, 8080, kAny, 0, "0A", 1001) +          //
                             Line(6, kLoop, 40000, kLoop, 8080, "06", 0) +        //
                             Line(7, kLoop, 40001, kLoop, 8080, "01", 1004);
    const std::vector<std::string> expected = {
        "127.0.0.1:8080 0.0.0.0:0 10 1001",    "0.0.0.0:8081 0.0.0.0:0 10 1002",
        "0.0.0.0:8081 0.0.0.0:0 10 1003",      "127.0.0.1:40000 127.0.0.1:8080 6 0",
        "127.0.0.1:40000 127.0.0.1:8081 6 0",  "127.0.0.1:40001 127.0.0.1:8080 1 1004",
    };
    EXPECT_EQ(Read(text), expected);
}

TEST(SocketTable, LinesThatAreNoSocketAreLeftOutAndTheRestKept) {
    const std::string text = std::string(kHeading) + "   0: garbage\n" + Line(1, kLoop, 22, kAny, 0, "0A", 7) +
                             "\n" + Line(2, kLoop, 23, kAny, 0, "0A", 8);
    const std::vector<std::string> expected = {"127.0.0.1:22 0.0.0.0:0 10 7", "127.0.0.1:23 0.0.0.0:0 10 8"};
    EXPECT_EQ(Read(text), expected);
}

}  // namespace
