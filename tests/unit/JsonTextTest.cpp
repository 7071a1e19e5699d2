// The texts written without the JSON writer must be the writer's own, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "JsonText.h"

namespace {

std::string ByTheWriter(const std::string& text) {
    // The text goes in with its length, so RapidJSON does not look for a terminator.
    return PrettyJson([&](JsonWriter& writer) { writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size())); });
}

// The prefix "start" shows that AppendJsonString adds to what is there, and the 5 taken off below
// is its length. The size predicted by JsonStringSize must include the quotes and escapes: q"uote
// has 6 characters and gives 6 + 1 backslash + 2 quotes = 9.
std::string ByHand(const std::string& text) {
    std::string out = "start";
    AppendJsonString(out, text.data(), text.size());
    EXPECT_EQ(out.size() - 5, JsonStringSize(text.data(), text.size())) << ::testing::PrintToString(text);
    return out.substr(5);
}

TEST(JsonText, EveryByteIsEscapedAsTheWriterDoes) {
    for (int c = 1; c < 256; ++c) {
        const std::string text = std::string("a") + static_cast<char>(c) + "b";
        EXPECT_EQ(ByHand(text), ByTheWriter(text)) << "byte " << c;
        // and at every place of a text long enough to be scanned by the word
        for (size_t at = 0; at < 19; ++at) {
            std::string longer(19, 'p');
            longer[at] = static_cast<char>(c);
            EXPECT_EQ(ByHand(longer), ByTheWriter(longer)) << "byte " << c << " at " << at;
        }
    }
}

TEST(JsonText, TextsOfManyKindsMatchTheWriter) {
    // The long cases cover growth and a late escape: 300 backslashes double to 600, and \x02 comes
    // after 1000 plain characters.
    const std::string cases[] = {
        "", "plain/path.txt", "C:\\dir\\a.txt", "q\"uote", "\"\"\\\\", "\x01\x1f\x7f", "tab\there\nnew\rline\f\b",
        "\xC3\xA9t\xC3\xA9 \xFF\x80", std::string(300, '\\'), std::string(1000, 'x') + "\x02",
    };
    for (const std::string& text : cases) EXPECT_EQ(ByHand(text), ByTheWriter(text)) << ::testing::PrintToString(text);
}

}  // namespace
