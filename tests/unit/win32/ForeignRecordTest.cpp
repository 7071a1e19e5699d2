// The web-service record as the foreign base double writes it, byte for byte, and the module's
// reading of those bytes: a text object or a field at another offset on either side fails here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "ForeignRecords.h"
#include "WebServiceRecord.h"

namespace {

std::string Dump(const uint8_t* bytes, size_t from, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = from; i < from + count; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

}  // namespace

TEST(ForeignRecord, WebServiceRecordBytesStandAtTheirOffsets) {
    const std::string value[] = {"nginx", "", "http", "0123456789abcde", "a text of more than 15", "/"};
    const std::string* texts[6] = {&value[0], &value[1], &value[2], &value[3], &value[4], &value[5]};
    alignas(8) uint8_t record[Foreign::WebRecord::kSize];
    Foreign::WebRecord::Build(record, 0x01020304u, texts);

    EXPECT_EQ(Dump(record, 0, 4), "04030201");
    // text 1: "nginx" inline, length 5, capacity 15
    EXPECT_EQ(Dump(record, 4, 24), "6e67696e780000000000000000000000" "05000000" "0f000000");
    // text 2: empty
    EXPECT_EQ(Dump(record, 28, 24), "00000000000000000000000000000000" "00000000" "0f000000");
    // text 4: fifteen characters still inline, the terminator in the sixteenth byte
    EXPECT_EQ(Dump(record, 76, 24), "30313233343536373839616263646500" "0f000000" "0f000000");
    // text 5: a pointer to the characters, then length and capacity 22
    const char* pointer = nullptr;
    std::memcpy(&pointer, record + 100, sizeof pointer);
    EXPECT_EQ(pointer, value[4].c_str());
    EXPECT_EQ(Dump(record, 116, 8), "1600000016000000");
    EXPECT_EQ(Dump(record, 124, 24), "2f000000000000000000000000000000" "01000000" "0f000000");

    // The module reads the same bytes as the same record.
    const auto* read = reinterpret_cast<const WebServiceRecord*>(record);
    EXPECT_EQ(read->value, 0x01020304u);
    const WebServiceText* fields[6] = {&read->text1, &read->text2, &read->text3, &read->text4, &read->text5, &read->text6};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(fields[i]->Read(), value[i]) << "text " << i + 1;
}
