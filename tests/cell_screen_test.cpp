// The cell screen: what its observer hears of a write.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/cell_screen.hpp"

namespace {

using quadrix::platform::CellScreen;

// One cells_changed call as its three arguments, kept so that a case can compare them as a whole.
struct Span {
    int row;
    int column;
    int count;
    friend bool operator==(const Span&, const Span&) = default;
};

// Keeps the changed spans in the order they arrive and ignores the other events, so a case that
// scrolled or moved the cursor would not show it here. The overrides can be private because the
// calls come through the base class.
class Recorder final : public quadrix::platform::ScreenObserver {
public:
    std::vector<Span> spans;

private:
    void cells_changed(int row, int column, int count) override { spans.push_back({row, column, count}); }
    void scrolled_up(int, int) override {}
    void cursor_changed() override {}
    void bell() override {}
};

// Writes on row 1 in every case, which is why each expected span has row 1.
void write(CellScreen& screen, int column, const std::string& text, std::uint8_t attribute = 0x07)
{
    screen.write(1, column, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, attribute);
}

TEST(CellScreen, AWriteTellsOnlyTheSpanThatChanged)
{
    const struct {
        const char* name;
        std::string again;
        std::uint8_t attribute;
        // The column is 2, where the text starts, plus the index of the first differing character:
        // the X of "abXdef" has index 2, so column 4.
        std::optional<Span> heard;
    } cases[] = {
        {"the same cells: nothing", "abcdef", 0x07, std::nullopt},
        {"one cell in the middle", "abXdef", 0x07, Span{1, 4, 1}},
        // The unchanged cells between two changes go with them: one span.
        {"from the first change to the last", "Xbcdeg", 0x07, Span{1, 2, 6}},
        {"the attribute is part of the cell", "abcdef", 0x70, Span{1, 2, 6}},
    };
    for (const auto& test : cases) {
        CellScreen screen(3, 10);
        // Written before the recorder is attached, so that only the second write is heard.
        write(screen, 2, "abcdef");
        Recorder recorder;
        screen.attach(&recorder);
        write(screen, 2, test.again, test.attribute);
        // An ASSERT, since spans[0] below needs an element to exist.
        ASSERT_EQ(recorder.spans.size(), test.heard ? 1U : 0U) << test.name;
        if (test.heard) {
            EXPECT_EQ(recorder.spans[0], *test.heard) << test.name;
        }
        // Column 3 holds the text's second character, index 1.
        EXPECT_EQ(screen.cell(1, 3).character, static_cast<std::uint8_t>(test.again[1])) << test.name;
        EXPECT_EQ(screen.cell(1, 3).attribute, test.attribute) << test.name;
    }
}

}  // namespace

// What a display tells of its size, and the grid each machine makes of it.
TEST(CellScreen, TheGridOfADisplayHoldsOneTo255OfEachAnd80By25WithoutAnAnswer)
{
    using quadrix::platform::DisplaySize;
    // Sizes above 255 are cut per dimension, but a zero or negative one discards both: 40 by 0
    // gives 25 by 80, not 40 by 80.
    const struct {
        int rows;
        int columns;
        int height;
        int width;
    } cases[] = {
        {25, 80, 25, 80},    {50, 132, 50, 132}, {1, 1, 1, 1},    {300, 80, 255, 80},
        {24, 1000, 24, 255}, {0, 80, 25, 80},    {40, 0, 25, 80}, {-1, -1, 25, 80},
    };
    for (const auto& test : cases) {
        const CellScreen screen(DisplaySize::answered(test.rows, test.columns));
        EXPECT_EQ(screen.height(), test.height) << test.rows << " x " << test.columns;
        EXPECT_EQ(screen.width(), test.width) << test.rows << " x " << test.columns;
    }
}
