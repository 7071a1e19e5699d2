// The field rules of the row builders, on any line: every rule gives what a reference written
// from the rule vocabulary gives, and a field request carries its line through the escaping
// intact, so that answering the request and applying the rule agree.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "HvCallbacks.h"

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

// Column n (from 1): the n-th maximal run of characters other than blank and tab.
std::string Column(const std::string& line, size_t n) {
    size_t seen = 0;
    for (size_t i = 0; i < line.size();) {
        if (Blank(line[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < line.size() && !Blank(line[end])) ++end;
        if (++seen == n) return line.substr(i, end - i);
        i = end;
    }
    return std::string();
}

size_t ColumnCount(const std::string& line) {
    size_t count = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (!Blank(line[i]) && (i == 0 || Blank(line[i - 1]))) ++count;
    }
    return count;
}

// Piece k (from 1) of text cut at every separator; empty when there are fewer pieces.
std::string Piece(const std::string& text, char separator, size_t k) {
    if (text.empty()) return std::string();
    size_t start = 0;
    for (size_t i = 1; i < k; ++i) {
        size_t next = text.find(separator, start);
        if (next == std::string::npos) return std::string();
        start = next + 1;
    }
    return text.substr(start, text.find(separator, start) - start);
}

// An end point: cut at its last ':'; the address before it without one pair of enclosing
// square brackets, the port after it; without ':' all address and no port.
struct EndPoint {
    std::string address, port;
};
EndPoint Split(const std::string& column) {
    size_t colon = column.rfind(':');
    if (colon == std::string::npos) return {column, std::string()};
    std::string address = column.substr(0, colon);
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
        address = address.substr(1, address.size() - 2);
    }
    return {address, column.substr(colon + 1)};
}

// The process column of a UDP line: column 6 when the line has six columns or column 6 holds
// '/', else column 7.
std::string UdpProcess(const std::string& line) {
    std::string sixth = Column(line, 6);
    return ColumnCount(line) == 6 || sixth.find('/') != std::string::npos ? sixth : Column(line, 7);
}

std::string Reference(FieldRule rule, const std::string& line) {
    switch (rule) {
        case FieldRule::Column1: return Column(line, 1);
        case FieldRule::Column2: return Column(line, 2);
        case FieldRule::Column3: return Column(line, 3);
        case FieldRule::Column6: return Column(line, 6);
        case FieldRule::Column8: return Column(line, 8);
        case FieldRule::Columns8ToLast: {
            std::string joined;
            for (size_t n = 8; n <= ColumnCount(line); ++n) joined += Column(line, n) + " ";
            return joined;
        }
        case FieldRule::Column4Address: return Split(Column(line, 4)).address;
        case FieldRule::Column4Port: return Split(Column(line, 4)).port;
        case FieldRule::Column5Address: return Split(Column(line, 5)).address;
        case FieldRule::Column5Port: return Split(Column(line, 5)).port;
        case FieldRule::Column7Slash1: return Piece(Column(line, 7), '/', 1);
        case FieldRule::Column7Slash2: return Piece(Column(line, 7), '/', 2);
        case FieldRule::UdpProcessSlash1: return Piece(UdpProcess(line), '/', 1);
        case FieldRule::UdpProcessSlash2: return Piece(UdpProcess(line), '/', 2);
    }
    return "(no such rule)";
}

const FieldRule kRules[] = {
    FieldRule::Column1,       FieldRule::Column2,       FieldRule::Column3,         FieldRule::Column6,
    FieldRule::Column8,       FieldRule::Columns8ToLast, FieldRule::Column4Address,  FieldRule::Column4Port,
    FieldRule::Column5Address, FieldRule::Column5Port, FieldRule::Column7Slash1,   FieldRule::Column7Slash2,
    FieldRule::UdpProcessSlash1, FieldRule::UdpProcessSlash2,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    std::string escaped = line;
    ReplaceAll(escaped, "\"", "\\\"");
    HvCallbacks callbacks;
    for (FieldRule rule : kRules) {
        const std::string expected = Reference(rule, line);
        const std::string request = FieldRequest(rule, escaped);
        FUZZ_CHECK(ApplyRule(rule, line) == expected, request);
        std::string out = "(untouched)";
        FUZZ_CHECK(callbacks.RunCommand(request, &out), request);
        FUZZ_CHECK(out == expected, request + " answered " + Shown(out));
    }
    return 0;
}
