#include "splitter/marker.h"

#include "cp1251_literals.h"

#include <gtest/gtest.h>

#include <string>

namespace splitter {
namespace {

using testing::cp1251;
using testing::dateMarker;

struct MarkerCase {
    const char* name;
    std::string line;
    bool found;
};

class MarkerSearch : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(MarkerSearch, FindsTheMarkerExactlyAnywhereInTheLine)
{
    EXPECT_EQ(Marker(dateMarker).foundIn(GetParam().line), GetParam().found);
}

// The first byte of the marker is the anchor of the search: the cases put it where a search
// could stop too early, too late or read past the line.
INSTANTIATE_TEST_SUITE_P(Lines, MarkerSearch,
    ::testing::Values(
        MarkerCase{"Empty", "", false},
        MarkerCase{"WholeLine", dateMarker, true},
        MarkerCase{"AtTheStart", dateMarker + "x", true},
        MarkerCase{"AtTheEnd", "x" + dateMarker, true},
        MarkerCase{"CutShortAtTheEnd", "x" + dateMarker.substr(0, dateMarker.size() - 1), false},
        MarkerCase{"OnlyTheFirstByte", dateMarker.substr(0, 1), false},
        MarkerCase{"FirstByteRepeatedBeforeIt", dateMarker.substr(0, 1) + dateMarker, true},
        MarkerCase{"PartialMarkerThenWholeOne", dateMarker.substr(0, 5) + dateMarker, true},
        MarkerCase{"ManyFalseStarts", std::string(1000, dateMarker.front()) + "x", false},
        MarkerCase{"LastByteDiffers", dateMarker.substr(0, dateMarker.size() - 1) + "x", false},
        MarkerCase{"OtherLetterCase", cp1251("ДАТА в Ми"), false},
        MarkerCase{"AfterANulByte", std::string("\0", 1) + dateMarker, true},
        MarkerCase{"FarIntoALongLine", std::string(100000, 'x') + dateMarker + std::string(100000, 'y'), true}),
    [](const auto& info) { return info.param.name; });

// A search bounded by the view, not by a terminating NUL: a marker right after the view's
// end must not count.
TEST(MarkerSearch, LooksNoFurtherThanTheView)
{
    const std::string text = "ab" + dateMarker;
    EXPECT_FALSE(Marker(dateMarker).foundIn(std::string_view(text).substr(0, text.size() - 1)));
    EXPECT_FALSE(Marker(dateMarker).foundIn(std::string_view(text).substr(0, 2)));
}

} // namespace
} // namespace splitter
