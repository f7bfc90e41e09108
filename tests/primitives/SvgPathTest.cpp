/*
 * Checks how SVG path text turns into drawing steps. Tables pair a text with the steps it should
 * give; expectParse feeds each text to parseSvgPathData and compares the resulting path. The last
 * test goes one level lower and hands numbers to executeSvgCommand directly, to see when a command
 * accepts them and where it leaves the pen. The tests share no state, since each parse starts from
 * a new path.
 */
#include "primitives/SvgPath.h"

#include "primitives/PathExpectations.h"

#include <string>

using namespace pathtest;

namespace
{
struct Case
{
    const char* text;
    std::vector<Step> steps;
};

// A new path for each case keeps the steps of one text out of the next comparison. The trace
// carries the input text into failures raised inside the helpers, which know only the path.
void expectParse (const Case& c)
{
    SCOPED_TRACE (std::string ("input: ") + c.text);
    VectorPath path;
    parseSvgPathData (path, c.text);
    expectSteps (path, c.steps);
    expectFrameworkInStep (path);
}
} // namespace

TEST (SvgPathData, AbsoluteAndRelativeCommands)
{
    // A relative curve adds the pen at its start to its three points: from (1, 1), "c 1,2 3,2 4,0"
    // gives (2, 3), (4, 3) and (5, 1), so "l 1,0" then ends at (6, 1). Further pairs after a
    // moveto are lines, relative ones after "m".
    const Case cases[] = {
        { "M 0,0 L 10,0 L 10,10 Z", { move (0, 0), line (10, 0), line (10, 10), closeStep() } },
        // After Z the pen is back at the start of the subpath.
        { "M 4,4 L 10,4 L 10,10 Z l 1,1", { move (4, 4), line (10, 4), line (10, 10), closeStep(), move (4, 4), line (5, 5) } },
        { "M 0,0 10,0 10,10", { move (0, 0), line (10, 0), line (10, 10) } },
        { "m 1,1 2,0 0,2", { move (1, 1), line (3, 1), line (3, 3) } },
        { "M 0,0 l 5,5 h 5 v -5", { move (0, 0), line (5, 5), line (10, 5), line (10, 0) } },
        { "M 1,1 H 4 V 6", { move (1, 1), line (4, 1), line (4, 6) } },
        { "M 0,0 C 1,2 3,2 4,0", { move (0, 0), cubic (Vec2 (1, 2), Vec2 (3, 2), Vec2 (4, 0)) } },
        { "M 1,1 c 1,2 3,2 4,0 l 1,0", { move (1, 1), cubic (Vec2 (2, 3), Vec2 (4, 3), Vec2 (5, 1)), line (6, 1) } },
        { "M 0,0 L 1,0 z", { move (0, 0), line (1, 0), closeStep() } },
        { "M731.4,950 L731.4,207.8 L847.5,207.8", { move (731.4f, 950), line (731.4f, 207.8f), line (847.5f, 207.8f) } },
    };
    for (const auto& c : cases)
        expectParse (c);
}

TEST (SvgPathData, NumberSyntax)
{
    // With a huge exponent the zero mantissa must still give 0, where multiplying 0 by an infinite
    // power of ten would give NaN; 1e-999 underflows to 0.
    const Case cases[] = {
        { "M1,1 -2,3", { move (1, 1), line (-2, 3) } },
        { "M1,1-2,3", { move (1, 1), line (2, 3) } },   // a sign after a digit only separates
        { "M 1e2,5", { move (100, 5) } },
        { "M 1.5e-1,0", { move (0.15f, 0) } },
        { "M 2E+1,-.5", { move (20, -0.5f) } },
        { "M .25,+7.", { move (0.25f, 7) } },
        { "M 1.5.5,2", { move (1.5f, 2) } },   // a second point restarts the fraction
        { "M 0e999,1e-999", { move (0, 0) } },
    };
    for (const auto& c : cases)
        expectParse (c);
}

TEST (SvgPathData, CommandsAfterAClose)
{
    // Drawing straight after a close first emits a move to the start of the closed subpath, and
    // that point also supplies the missing coordinate: "H 5" after a start at (2, 2) ends at (5,
    // 2). An explicit M takes the place of this extra move.
    const Case cases[] = {
        { "M 2,2 L 4,2 Z L 3,3", { move (2, 2), line (4, 2), closeStep(), move (2, 2), line (3, 3) } },
        { "M 2,2 L 4,2 Z H 5", { move (2, 2), line (4, 2), closeStep(), move (2, 2), line (5, 2) } },
        { "M 2,2 L 4,2 Z C 1,1 1,1 0,0",
          { move (2, 2), line (4, 2), closeStep(), move (2, 2), cubic (Vec2 (1, 1), Vec2 (1, 1), Vec2 (0, 0)) } },
        { "M 2,2 L 4,2 Z M 7,7 L 8,8", { move (2, 2), line (4, 2), closeStep(), move (7, 7), line (8, 8) } },
    };
    for (const auto& c : cases)
        expectParse (c);
}

TEST (SvgPathData, UnsupportedCommandsConsumeWithoutMovingThePen)
{
    // The numbers of these commands are used up, but the pen stays: after the arc to 5,5, "l 1,1"
    // ends at (1, 1), not at (6, 6).
    const Case cases[] = {
        { "M 0,0 A 1,1 0 0 1 5,5", { move (0, 0) } },
        { "M 0,0 A 1,1 0 0 1 5,5 l 1,1", { move (0, 0), line (1, 1) } },
        { "M 0,0 Q 1,1 2,2 T 3,3 S 4,4 5,5 l 1,0", { move (0, 0), line (1, 0) } },
        // An arc short of numbers is dropped by the next command letter.
        { "M 0,0 a 1,1 0 0 1 5 l 1,1 L 2,2", { move (0, 0), line (1, 1), line (2, 2) } },
    };
    for (const auto& c : cases)
        expectParse (c);
}

TEST (SvgPathData, TextEndsAtQuotesAndCommandsNeedASeparator)
{
    const Case cases[] = {
        { "M 0,0 L 5,5\" L 9,9", { move (0, 0), line (5, 5) } },
        { "M 0,0 L 5,5' L 9,9", { move (0, 0), line (5, 5) } },
        { "", {} },
        // L right after a digit is no command: its pair goes on to the moveto, as a line.
        { "M 0,0L 5,5", { move (0, 0), line (5, 5) } },
        { "1 2 M 3,4", { move (3, 4) } },
    };
    for (const auto& c : cases)
        expectParse (c);

    VectorPath path;
    parseSvgPathData (path, nullptr);
    EXPECT_EQ (path.instructionCount(), 0);
}

TEST (SvgPathData, NumbersBeyondWhatACommandHoldsAreIgnored)
{
    // Numbers that no command takes pile up; more than seven never overrun the store and the
    // next command starts afresh.
    const Case cases[] = {
        { "1 2 3 4 5 6 7 8 9 10 11 12 13 M 1,1 L 2,2", { move (1, 1), line (2, 2) } },
        { "M 0,0 X 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 L 1,1", { move (0, 0), line (1, 1) } },
        { "M 0,0 B-1-2-3-4-5-6-7-8-9-10-11-12 L 1,1", { move (0, 0), line (1, 1) } },
    };
    for (const auto& c : cases)
        expectParse (c);
}

TEST (SvgPathData, CommandWaitsForItsNumbers)
{
    VectorPath path;
    Vec2 current (1.0f, 1.0f);
    const double pending[7] = { 3, 4, 5, 6, 7, 8, 9 };

    // L needs two numbers and C six, so one and five are too few; a blank and an unknown letter
    // are refused even with seven. A refusal must leave both the path and the pen as they were.
    EXPECT_FALSE (executeSvgCommand (path, pending, 1, 1, 'L', current));
    EXPECT_FALSE (executeSvgCommand (path, pending, 5, 5, 'C', current));
    EXPECT_FALSE (executeSvgCommand (path, pending, 7, 7, ' ', current));
    EXPECT_FALSE (executeSvgCommand (path, pending, 7, 7, 'X', current));
    EXPECT_EQ (path.instructionCount(), 0);
    EXPECT_TRUE (near (current, Vec2 (1.0f, 1.0f)));

    // The relative move adds the first two numbers to the pen: (1, 1) + (3, 4) = (4, 5).
    EXPECT_TRUE (executeSvgCommand (path, pending, 2, 2, 'm', current));
    EXPECT_TRUE (near (current, Vec2 (4.0f, 5.0f)));
    // True here means only that the arc's seven numbers are used up: the pen stays at (4, 5) and
    // the path holds just the move.
    EXPECT_TRUE (executeSvgCommand (path, pending, 7, 7, 'A', current));
    EXPECT_TRUE (near (current, Vec2 (4.0f, 5.0f)));
    expectSteps (path, { move (4, 5) });
}
