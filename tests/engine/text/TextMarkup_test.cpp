// The tag-content scanners of the text markup.
#include "engine/text/TextMarkup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads key/value pairs the way the renderer does until the content ends.
std::vector<std::pair<std::string, std::string>> Pairs(std::string_view content)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t position = 0;
    while (position < content.size()) {
        std::string_view key = ReadKey(content, position);
        // An empty key at the end means only separators were left, as in ";;;", and adds no pair.
        // A key such as "bold" that ends the content is not empty and still gets its empty value.
        if (key.empty() && position >= content.size())
            break;
        std::string_view value = ReadValue(content, position);
        // The views are copied into strings, so the pairs do not depend on the lifetime of
        // content.
        pairs.emplace_back(std::string(key), std::string(value));
    }
    return pairs;
}

TEST(TextMarkupScanners, SplitTagContentIntoKeysAndValues)
{
    using P = std::vector<std::pair<std::string, std::string>>;
    // Blanks before a key are dropped but those after a value stay, and repeated separators count
    // as one: "  c=255 ;;pitch==3" gives "255 " and "3".
    const struct
    {
        const char* content;
        P pairs;
    } cases[] = {
        {"size=12", P{{"size", "12"}}},
        {"bold", P{{"bold", ""}}},
        {"bold;size=12", P{{"bold", ""}, {"size", "12"}}},
        {"  c=255 ;;pitch==3", P{{"c", "255 "}, {"pitch", "3"}}},
        {"size =12", P{{"size ", "12"}}},  // blanks after a key belong to it
        {"rgb=1,2,3;/color", P{{"rgb", "1,2,3"}, {"/color", ""}}},
        {"fontname=\"x y\"", P{{"fontname", "\"x y\""}}},
        {";;;", P{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Pairs(c.content), c.pairs) << c.content;
}

TEST(TextMarkupScanners, FirstWordStopsAtTheStopCharacter)
{
    size_t position = 0;
    EXPECT_EQ(ReadWord("  script:run()", position, ':'), "script");
    // Two blanks and six letters were passed, so the position rests on the ':' itself and not
    // behind it.
    EXPECT_EQ(position, 8u);
    position = 0;
    // A blank inside the word does not end it; with no ':' present the word runs to the end of the
    // text.
    EXPECT_EQ(ReadWord("// note", position, ':'), "// note");
    position = 0;
    EXPECT_EQ(ReadWord("", position, ':'), "");
}

}  // namespace
