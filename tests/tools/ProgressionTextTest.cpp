/*
 * Reads progression texts into a score and compares what comes out with what the text says. A good
 * text is read, a voice is flattened back into short strings, and those strings are matched with a
 * written list; a bad text must fail with one exact message that carries the file name and line.
 * Two ways of reading are covered: by default the bar lines are those written, while with the
 * option set the meter places them and the last is a final one. Each test that looks at a voice
 * first asserts that the read succeeded.
 */
#include "tools/progression/ProgressionText.h"

#include <gtest/gtest.h>

namespace
{
// Reads on construction and keeps score, message and outcome together, so a failed read can still
// be asked for its error.
struct Read
{
    explicit Read (const juce::String& text, const progression::Options& options = {})
    {
        // The name "p.txt" is only a label for the messages, which is why expected errors begin
        // with it.
        ok = progression::read (text, "p.txt", score, error, options);
    }

    // The notes of voice v (1 to 4) as "pitch/duration" texts, "|" for bar lines.
    std::vector<std::string> voice (int v) const
    {
        std::vector<std::string> items;
        // Takes the first part unchecked, so call this only once ok is asserted. Voices count from
        // 1 here and from 0 in the score: soprano is v 1, index 0.
        const menc::VoiceData& data = *score.parts.front()->voices.at (std::size_t (v - 1));
        for (int i = 0; i < data.itemCount(); ++i)
        {
            const menc::ScoreData* item = data.itemAt (i);
            if (const auto* note = dynamic_cast<const menc::NoteData*> (item))
            {
                // After pitch and duration come "@" with the place in the measure, in whole notes,
                // and "s" with the staff. "B4/1/8@5/8s1" is an eighth B4, five eighths into its
                // measure, on staff 1. Items that are neither notes nor bar lines are left out.
                std::string text = (note->pitch().isRest() ? std::string ("r") : note->pitch().toString (2)) + "/"
                                 + note->duration().toString() + "@" + note->beat.toString() + "s"
                                 + std::to_string (note->staff);
                // A tie that begins adds "~", one that ends adds "<"; any other code shows as "?"
                // and so fails the comparison.
                for (TieCode tie : note->ties)
                    text += tie == Tie::tieBegin ? "~" : tie == Tie::tieEnd ? "<" : "?";
                items.push_back (text);
            }
            else if (const auto* barline = dynamic_cast<const menc::BarlineData*> (item))
                items.push_back (barline->type == Barline::finalDouble ? "||" : "|");
        }
        return items;
    }

    menc::Score score;
    juce::String error;
    bool ok = false;
};

// A bare note is a quarter and a dot adds half, so the soprano's first bar is 1/4 + 3/8 + 1/8 =
// 3/4. The alto's rest after F#4/2 is a quarter again: a value written with "/" does not carry to
// the next note.
const char* const cadence = "key: G major\nmeter: 3/4\n"
                            "S: B4 C5. B4/8 | A4/2.\n"
                            "A: G4 G4 G4 | F#4/2 r\n"
                            "T: D4 E4 D4 | D4/2.\n"
                            "B: G3 C3 D3 | D2/2.\n";
} // namespace

TEST (ProgressionText, ReadsFourVoicesOnTwoStaves)
{
    Read r (cadence);
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_EQ (r.score.beamStyle, 2);
    // The second argument is the mode: 1 for major here, 6 for the minor key further down.
    EXPECT_EQ (r.score.info.key, KeyCode::fromPitchClassAndMode (parsePitchClassText ("G"), 1));
    EXPECT_EQ (r.score.info.meter, MeterKind::threeFour);
    ASSERT_EQ (r.score.parts.size(), 1u);
    EXPECT_EQ (r.score.staffCount(), 2);
    EXPECT_EQ (r.voice (1), (std::vector<std::string> { "B4/1/4@0/1s1", "C5/3/8@1/4s1", "B4/1/8@5/8s1", "|", "A4/3/4@0/1s1" }));
    EXPECT_EQ (r.voice (2), (std::vector<std::string> { "G4/1/4@0/1s1", "G4/1/4@1/4s1", "G4/1/4@1/2s1", "|", "F#4/1/2@0/1s1",
                                                        "r/1/4@1/2s1" }));
    EXPECT_EQ (r.voice (4).front(), "G3/1/4@0/1s2");
}

TEST (ProgressionText, BadInputNamesTheLine)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // One-line texts fail on their own fault although other voices are missing too, so a line's
    // errors are reported before a missing voice. In the last case the alto lasts as long as the
    // soprano, 5/4, but lacks the bar line: voices are compared bar by bar, not by total length.
    const Case cases[] = {
        { "S: C5\nA: C4\nT: C4\n", "p.txt:3: voice B is missing" },
        { "S: C5\nS: C5\n", "p.txt:2: voice S given twice" },
        { "X: C5\n", "p.txt:1: unknown line label \"X\"" },
        { "just words\n", "p.txt:1: expected \"S:\", \"A:\", \"T:\", \"B:\", \"key:\" or \"meter:\"" },
        { "key: H major\n", "p.txt:1: unknown key \"H major\"" },
        { "meter: 5/4\n", "p.txt:1: unknown meter \"5/4\"" },
        { "S: C5/3\n", "p.txt:1: bad note value in \"C5/3\"" },
        { "S: C5/4x\n", "p.txt:1: bad note value in \"C5/4x\"" },
        { "S: C\n", "p.txt:1: note \"C\" needs an octave" },
        { "S: Q5\n", "p.txt:1: unknown pitch \"Q5\"" },
        { "S:\n", "p.txt:1: voice S has no notes" },
        { "S: C5/2 | C5\nA: C4/2 | C4\nT: C4/2 | C4\nB: C3/2 | C3\n", "p.txt:1: bar 1 does not fill the meter" },
        { "S: C5/1 | C5\nA: C4/1 | C4\nT: C4/1 | C4/2\nB: C3/1 | C3\n", "p.txt:3: voice T does not match the soprano's bars" },
        { "S: C5/1 | C5\nA: C4/1 C4\nT: C4/1 | C4\nB: C3/1 | C3\n", "p.txt:2: voice A does not match the soprano's bars" },
    };
    for (const Case& c : cases)
    {
        Read r (c.text);
        EXPECT_FALSE (r.ok) << c.text;
        EXPECT_EQ (r.error, c.error) << c.text;
    }
}

TEST (ProgressionText, CommentsAndBlankLinesAreSkipped)
{
    // Without key or meter the text still reads, and a last bar of one quarter is accepted.
    Read r ("# heading\n\nS: C5 # soprano\nA: G4\n  \nT: E4\nB: C3\n");
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_EQ (r.voice (1), (std::vector<std::string> { "C5/1/4@0/1s1" }));
}

// Bar lines need no spaces around them, tabs separate as spaces do, and a "#" inside a word
// is a sharp while one after a tab starts a comment.
TEST (ProgressionText, BarLinesAndTabsSeparateNotes)
{
    // A length after ":" does carry on, so F#5 is a half like the E5 before it. The alto's "G4/2"
    // matches the soprano's "E5:1/2": both notations may meet in one text.
    Read r ("S: E5\tD5 C5 D5|E5:1/2 F#5|C6:1/1|\t# end\nA: G4 G4 A4 G4 | G4/2 A4/2 | G4/1 |\n"
            "T: C4 B3 A3 B3 | C4/2 C4/2 | E4/1 |\nB: C3 G2 A2 G2 | C3/2 D3/2 | C3/1 |\n");
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_EQ (r.voice (1), (std::vector<std::string> { "E5/1/4@0/1s1", "D5/1/4@1/4s1", "C5/1/4@1/2s1", "D5/1/4@3/4s1", "|",
                                                        "E5/1/2@0/1s1", "F#5/1/2@1/2s1", "|", "C6/1/1@0/1s1", "|" }));
}

TEST (ProgressionText, AMissingFileIsAnError)
{
    menc::Score score;
    juce::String error;
    EXPECT_FALSE (progression::readFile (juce::File ("/nonexistent/progression.txt"), score, error));
    EXPECT_EQ (error, "/nonexistent/progression.txt:0: cannot read the file");
}

TEST (ProgressionText, LengthsInWholeNotesAreKeptUntilChanged)
{
    // The tenor has no written bar lines and the bass none after its pick-up; the meter supplies
    // them. The soprano's E5 starts at 3/4 - 1/4 = 1/2.
    Read r ("key: a minor\nmeter: 3/4\npickup: 1/4\n"
            "S: E5:1/4 | C5 D5 B4~ | B4:1/2 r:1/4\n"
            "A: A4:1/4 | A4:3/8 A4:1/8 G#4:1/4 | E4:1/2 r:1/4\n"
            "T: C4:1/4 C4:1/2 D4:1/4 E4:1/2 r:1/4 # a comment\n"
            "B: A2 A3 F3 E3 E2:1/2 Gx2:1/4\n",
            progression::Options { true });
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_EQ (r.score.info.key, KeyCode::fromPitchClassAndMode (parsePitchClassText ("A"), 6));
    // The pick-up starts a quarter before the end of measure 0; every measure ends with a bar
    // line, the last with a final one.
    EXPECT_EQ (r.voice (1), (std::vector<std::string> { "E5/1/4@1/2s1", "|", "C5/1/4@0/1s1", "D5/1/4@1/4s1",
                                                        "B4/1/4@1/2s1~", "|", "B4/1/2@0/1s1<", "r/1/4@1/2s1", "||" }));
    EXPECT_EQ (r.voice (3), (std::vector<std::string> { "C4/1/4@1/2s2", "|", "C4/1/2@0/1s2", "D4/1/4@1/2s2", "|",
                                                        "E4/1/2@0/1s2", "r/1/4@1/2s2", "||" }));
    EXPECT_EQ (r.voice (4).back(), "||");
    // The last item is the final bar line, so the last note is one before it; "x" in the text
    // reads as a double sharp.
    EXPECT_EQ (r.voice (4)[r.voice (4).size() - 2], "G##2/1/4@1/2s2");
}

TEST (ProgressionText, WrittenBarLinesStayWithoutMeterBarLines)
{
    // The pick-up starts at 2 - 1/2 = 3/2. No bar line is added at the end, since only the written
    // one is kept.
    Read r ("meter: 2/1\npickup: 1/2\nS: C5:1/2 | C5:1 C5\nA: C4:1/2 | C4:2\nT: C4:1/2 | C4:2\nB: C3:1/2 | C3:2\n");
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_EQ (r.score.info.meter, MeterKind::twoOne);
    EXPECT_EQ (r.voice (1), (std::vector<std::string> { "C5/1/2@3/2s1", "|", "C5/1/1@0/1s1", "C5/1/1@1/1s1" }));
}

TEST (ProgressionText, BadExercisesNameTheLine)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // In the first case D5 takes over the 3/4 of C5, and the two make 3/2 in a measure of 4/4. A
    // pick-up as long as the measure is refused too, not just a longer one.
    const Case cases[] = {
        { "S: C5:1/2 D5:1/2 | C5:3/4 D5\nA: C4:1\nT: C4:1\nB: C3:1 C3\n",
          "p.txt:1: a note of measure 2 crosses the bar line: split it and tie it with \"~\"" },
        { "S: C5:1/2 | C5:1/2\nA: C4:1\nT: C4:1\nB: C3:1\n",
          "p.txt:1: the bar line in measure 1 does not end a measure of the meter" },
        { "S: C5:1\nA: C4:1\nT: C4:1/2\nB: C3:1\n", "p.txt:3: voice T lasts 1/2, the soprano 1/1" },
        { "S: C5~ D5\n", "p.txt:1: a tie joins C5 to another pitch" },
        { "S: C5 C5~\n", "p.txt:1: the last note is tied to nothing" },
        { "S: r~ C5\n", "p.txt:1: a rest cannot be tied: \"r~\"" },
        { "S: C5:0\n", "p.txt:1: bad length in \"C5:0\" (whole notes, like 1/4 or 3/8)" },
        { "S: C5:1/x\n", "p.txt:1: bad length in \"C5:1/x\" (whole notes, like 1/4 or 3/8)" },
        { "S: c5\n", "p.txt:1: unknown pitch \"c5\": a pitch begins with an upper-case letter" },
        { "pickup: quarter\n", "p.txt:1: bad pick-up \"quarter\" (whole notes, like 1/4)" },
        { "meter: 3/4\npickup: 3/4\nS: C5:3/4\nA: C4:3/4\nT: C4:3/4\nB: C3:3/4\n",
          "p.txt:2: the pick-up must be shorter than a measure" },
        { "meter: 7/8\n", "p.txt:1: unknown meter \"7/8\"" },
    };
    for (const Case& c : cases)
    {
        Read r (c.text, progression::Options { true });
        EXPECT_FALSE (r.ok) << c.text;
        EXPECT_EQ (r.error, c.error) << c.text;
    }
}
