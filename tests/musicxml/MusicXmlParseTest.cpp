/*
 * Small MusicXML texts are built in memory, read, and the resulting messages and score compared
 * with expected ones. Two routes lead from text to result: parseText loads a document and parses
 * it, while importText goes through the full import, whose messages also come from the walk that
 * lines the parts up moment by moment. Both return a Parsed, in which a null score means the text
 * was refused. The constants in the unnamed namespace supply a complete, titled 4/4 measure in C
 * major, so a row of a table can vary one element and expect messages about that element alone.
 * Tests of header, key and part handling take the short route; tests of alignment, the summary and
 * tempo marks take the long one.
 */
#include "MusicXmlFixtures.h"

#include "musicxml/MusicXmlImport.h"
#include "musicxml/MusicXmlMomentWalker.h"

using namespace menc;
using namespace mxltest;

namespace
{
// Raw XML for one part, split because MusicXML stores it in two places: scorePart goes into the
// part list and measures into the part element. Neither string is escaped or checked here, so the
// markup has to be well formed already.
struct ParsePart
{
    std::string scorePart; // inside <score-part id="Pn">, after nothing: part-name etc.
    // Inner text of the measures in order, without the measure tags. Entry 0 becomes measure
    // number 1, so the expected text "in measure 2" refers to the second entry.
    std::vector<std::string> measures;
};

// A partwise score with the header text (work, identification ...) and the parts P1, P2 ...
std::string parseScoreText (const std::string& header, const std::vector<ParsePart>& parts)
{
    std::string text = doctype();
    // The header has to come before the part list, because the loader checks the text against the
    // grammar, which fixes the order of these elements.
    text += "<score-partwise version=\"3.0\">" + header + "<part-list>";
    // Ids count from 1, so parts[0] is P1. The loop over the part elements below has to form the
    // same ids, since a part is looked up by its id.
    for (std::size_t p = 0; p < parts.size(); ++p)
        text += "<score-part id=\"P" + std::to_string (p + 1) + "\">" + parts[p].scorePart + "</score-part>";
    text += "</part-list>";
    // A second pass is needed because the part list must be complete before the first part element
    // begins.
    for (std::size_t p = 0; p < parts.size(); ++p)
    {
        text += "<part id=\"P" + std::to_string (p + 1) + "\">";
        for (std::size_t m = 0; m < parts[p].measures.size(); ++m)
            text += "<measure number=\"" + std::to_string (m + 1) + "\">" + parts[p].measures[m] + "</measure>";
        text += "</part>";
    }
    return text + "</score-partwise>\n";
}

// Carries a mode on purpose: a key without one still gives a score but adds a warning, which would
// spoil rows that expect no messages.
const std::string cMajor = "<key><fifths>0</fifths><mode>major</mode></key>";

// Divisions of 1 make a quarter note one duration unit, so the notes built beside these attributes
// use 4 for a whole note, 2 for a half and 3 for a dotted half. The arguments follow the order the
// grammar wants: key, then time, then clef. To change a later one, the earlier ones must be passed
// too, which is why rows about meters or clefs repeat cMajor.
std::string attributesOf (const std::string& key = cMajor,
                          const std::string& time = "<time><beats>4</beats><beat-type>4</beat-type></time>",
                          const std::string& clef = "<clef><sign>G</sign><line>2</line></clef>")
{
    return "<attributes><divisions>1</divisions>" + key + time + clef + "</attributes>";
}

// With a work title present the reader has no reason to warn about the title, so rows that use
// this header can expect an empty message text.
const std::string titled = "<work><work-title>T</work-title></work>";
// Four quarters at one division each fill a 4/4 measure exactly, so no shift to the right takes
// place and the onset stays 0/1.
const std::string wholeNote = note ("C5", 4, "<type>whole</type>");
// The grammar requires a part name. This one also turns up in the expected messages as "in part
// Soprano", for the second part as well when both use it.
const std::string named = "<part-name>Soprano</part-name>";

// Holds what is left after the document object is gone. The score is owned here, and the messages
// are kept whether or not a score came out, so a failed assertion can print them.
struct Parsed
{
    std::unique_ptr<Score> score;
    std::string messages;
};

// Reads without the alignment walk, so misaligned parts bring no walker messages here. If loading
// fails, parse is not called, the score stays null and the messages are those of the loader.
Parsed parseText (const std::string& text)
{
    MusicXmlDocument doc;
    Parsed result;
    // The text holds UTF-8 bytes, for instance the umlaut in a composer's name, so it must be
    // converted explicitly; building a juce::String straight from the char pointer would not
    // decode them as UTF-8.
    if (doc.load (juce::String::fromUTF8 (text.c_str()), false))
        result.score = doc.parse();
    // Taken after both steps, so the text covers loading and parsing, and before the local
    // document is destroyed.
    result.messages = messagesText (doc);
    return result;
}

// Takes the route through importMusicXmlText, which adds the walk over all the voices to the
// parsing. Use this one when a test depends on how parts line up or on messages that begin with
// "Xml Score Walker".
Parsed importText (const std::string& text)
{
    MusicXmlDocument doc;
    Parsed result;
    result.score = importMusicXmlText (doc, juce::String::fromUTF8 (text.c_str()));
    result.messages = messagesText (doc);
    return result;
}
} // namespace

// Each case: a score and the messages of reading it; whether a score results follows from
// whether an error line is among them.
TEST (MusicXmlParse, MessagesOfTheHeaderPartListAndAttributes)
{
    struct Row
    {
        const char* name;
        std::string text;
        std::string messages;
    };
    // The plain good measure: a row that uses it in the first part puts its deviation in the
    // header or in another part.
    const std::string one = attributesOf() + wholeNote;
    // Messages are compared as a whole, so the rows also fix their number and order: a first
    // measure with only a note must report clef, key and meter in that order. Warnings leave the
    // score in place, errors do not. Fifths of -3 without a mode are worded as "3 flats", 1 as "1
    // sharp" and 0 as "no accidentals". The long part name of 5000 letters is expected as 99
    // letters plus a one-character ellipsis, written as three UTF-8 bytes, which makes 100
    // characters.
    const Row rows[] = {
        { "work title", parseScoreText (titled, { { named, { one } } }), "" },
        { "movement title", parseScoreText ("<movement-title>M</movement-title>", { { named, { one } } }), "" },
        { "credit words",
          parseScoreText ("<credit page=\"1\"><credit-words>Chorale</credit-words></credit>", { { named, { one } } }),
          "Warning: MusicXML: Used first credit-word element as the title. Titles should be provided using the "
          "work-title or movement-title elements before importing the score into Veltrana." },
        { "no title", parseScoreText ("", { { named, { one } } }),
          "Warning: MusicXML: Title is empty. Did not find a work-title or movement-title element. Titles should be "
          "provided using the work-title or movement-title elements before importing the score into Veltrana." },
        { "different meters",
          parseScoreText (titled, { { named, { one } },
                                    { named, { attributesOf (cMajor, "<time><beats>3</beats><beat-type>4</beat-type></time>")
                                               + note ("C4", 3, "<type>half</type><dot/>") } } }),
          "Error: MusicXML in part Soprano measure 1: Found non-identical meters four-four and three-four. Veltrana "
          "only imports scores with the same meter in all parts." },
        { "different keys",
          parseScoreText (titled, { { named, { one } },
                                    { named, { attributesOf ("<key><fifths>1</fifths><mode>major</mode></key>") + wholeNote } } }),
          "Error: MusicXML in part Soprano measure 1: Parts use different key signatures C-major and G-major. Veltrana "
          "will only import scores with the same key signature in all parts." },
        { "key without mode", parseScoreText (titled, { { named, { attributesOf ("<key><fifths>-3</fifths></key>") + wholeNote } } }),
          "Warning: MusicXML in part Soprano measure 1: A key-signature element with 3 flats does not have a mode. "
          "You must assign modes to all key-signature elements." },
        { "one sharp without mode", parseScoreText (titled, { { named, { attributesOf ("<key><fifths>1</fifths></key>") + wholeNote } } }),
          "Warning: MusicXML in part Soprano measure 1: A key-signature element with 1 sharp does not have a mode. "
          "You must assign modes to all key-signature elements." },
        { "no accidentals without mode", parseScoreText (titled, { { named, { attributesOf ("<key><fifths>0</fifths></key>") + wholeNote } } }),
          "Warning: MusicXML in part Soprano measure 1: A key-signature element with no accidentals does not have a mode. "
          "You must assign modes to all key-signature elements." },
        { "fifths out of range", parseScoreText (titled, { { named, { attributesOf ("<key><fifths>9</fifths><mode>major</mode></key>") + wholeNote } } }),
          "Error: MusicXML in part Soprano measure 1: Unrecognized key signature fifths 9." },
        { "fifths below range", parseScoreText (titled, { { named, { attributesOf ("<key><fifths>-8</fifths><mode>minor</mode></key>") + wholeNote } } }),
          "Error: MusicXML in part Soprano measure 1: Unrecognized key signature fifths -8." },
        { "cancel before fifths",
          parseScoreText (titled, { { named, { attributesOf ("<key><cancel>3</cancel><fifths>-1</fifths><mode>minor</mode></key>") + wholeNote } } }),
          "" },
        { "unknown mode", parseScoreText (titled, { { named, { attributesOf ("<key><fifths>0</fifths><mode>none</mode></key>") + wholeNote } } }),
          "Error: MusicXML in part Soprano measure 1: Unrecognized key signature mode none." },
        { "divisions 0", parseScoreText (titled, { { named, { "<attributes><divisions>0</divisions></attributes>" + one } } }),
          "Error: MusicXML in part Soprano measure 1: Unrecognized divisions value 0." },
        { "five-four", parseScoreText (titled, { { named, { attributesOf (cMajor, "<time><beats>5</beats><beat-type>4</beat-type></time>") + wholeNote } } }),
          "Error: MusicXML in part Soprano measure 1: Failed to import meter element 5/4." },
        // A part name of a file's length is cut in the messages.
        { "long part name",
          parseScoreText (titled, { { "<part-name>" + std::string (5000, 'S') + "</part-name>",
                                      { attributesOf (cMajor, "<time><beats>5</beats><beat-type>4</beat-type></time>") + wholeNote } } }),
          "Error: MusicXML in part " + std::string (99, 'S') + "\xE2\x80\xA6 measure 1: Failed to import meter element 5/4." },
        { "senza misura", parseScoreText (titled, { { named, { attributesOf (cMajor, "<time><senza-misura/></time>") + wholeNote } } }),
          "Error: MusicXML in part Soprano measure 1: Failed to import meter element senza-misura." },
        { "G clef on line 3", parseScoreText (titled, { { named, { attributesOf (cMajor, "<time><beats>4</beats><beat-type>4</beat-type></time>",
                                                                                "<clef><sign>G</sign><line>3</line></clef>") + wholeNote } } }),
          "Error: MusicXML in part Soprano measure 1: Failed to import G clef element on staff line 3" },
        { "F clef without line", parseScoreText (titled, { { named, { attributesOf (cMajor, "<time><beats>4</beats><beat-type>4</beat-type></time>",
                                                                                   "<clef><sign>F</sign></clef>") + wholeNote } } }),
          "Error: MusicXML in part Soprano measure 1: Failed to import F clef element on staff line " },
        { "percussion clef", parseScoreText (titled, { { named, { attributesOf (cMajor, "<time><beats>4</beats><beat-type>4</beat-type></time>",
                                                                               "<clef><sign>percussion</sign></clef>") + wholeNote } } }),
          "Error: MusicXML in part Soprano measure 1: Failed to import clef element sign percussion" },
        { "nothing in the first measure", parseScoreText (titled, { { named, { wholeNote } } }),
          "Error: MusicXML in part Soprano measure 1: First measure does not provide a clef element.\n"
          "Error: MusicXML in part Soprano measure 1: First measure does not provide a key-signature with mode element.\n"
          "Error: MusicXML in part Soprano measure 1: First measure does not provide a meter element." },
        { "no part-name", parseScoreText (titled, { { "<part-abbreviation>S</part-abbreviation>", { one } } }), "" },
    };
    for (const Row& row : rows)
    {
        // Adds the row's name to a failure report; without it a failed comparison inside the loop
        // would not tell which row it belongs to.
        SCOPED_TRACE (row.name);
        const Parsed parsed = parseText (row.text);
        // Handled apart because the row's empty message text would otherwise mean "no messages and
        // a score", the opposite of what is expected for it.
        if (std::string (row.name) == "no part-name")
        {
            // The grammar requires the name: the loader refuses before the reader runs.
            EXPECT_EQ (parsed.score, nullptr);
            // Checks merely that some error was reported, since the wording comes from the loader
            // and not from the reader under test.
            EXPECT_NE (parsed.messages.find ("Error: "), std::string::npos);
            continue;
        }
        EXPECT_EQ (parsed.messages, row.messages);
        // Ties the score to the messages in both directions: a score beside an error line fails,
        // and so does a missing score when there are only warnings or nothing at all.
        EXPECT_EQ (parsed.score != nullptr, row.messages.find ("Error:") == std::string::npos);
    }
}

TEST (MusicXmlParse, InfoNamesInstrumentsAndKey)
{
    // Contains near misses as well as the wanted fields: the creator type is written "Composer"
    // with a capital and must still be recognised, the lyricist must not replace the composer, and
    // the miscellaneous field named "other" must not add a second analysis although its value
    // looks like one.
    const std::string header = titled
        + "<movement-number>7</movement-number><identification><creator type=\"Composer\">J. Crüger</creator>"
          "<creator type=\"lyricist\">Someone</creator><rights>Public domain</rights>"
          "<miscellaneous><miscellaneous-field name=\"analysis-type\">RomanAnalysis</miscellaneous-field>"
          "<miscellaneous-field name=\"other\">Interval</miscellaneous-field></miscellaneous></identification>";
    const std::string m = attributesOf ("<key><fifths>-3</fifths><mode>minor</mode></key>") + wholeNote;
    // The third part has an empty name, which the grammar allows, unlike a missing one; it is
    // expected to take its id, P3, as its name. The last two parts both contain the word Flute,
    // once as instrument name and once as part name, and expect different instrument numbers, so
    // the two elements are not interchangeable.
    const Parsed parsed = parseText (parseScoreText (header, {
        { "<part-name>Violin</part-name>", { m } },
        { "<part-name>Descant</part-name>", { m } },
        { "<part-name></part-name>", { m } },
        { "<part-name>Melody</part-name><score-instrument id=\"I1\"><instrument-name>Flute</instrument-name></score-instrument>", { m } },
        { "<part-name>Flute</part-name><score-instrument id=\"I2\"><instrument-name>Recorder</instrument-name></score-instrument>", { m } },
    }));
    // The lines below dereference the score, so the test has to stop here when there is none; the
    // messages then say why.
    ASSERT_NE (parsed.score, nullptr) << parsed.messages;
    const ScoreInfo& info = parsed.score->info;
    EXPECT_EQ (info.title, "T");
    EXPECT_EQ (info.number, "7");
    EXPECT_EQ (info.composer, juce::String::fromUTF8 ("J. Crüger"));
    EXPECT_EQ (info.rights, "Public domain");
    EXPECT_EQ (info.partNames.joinIntoString ("|"), "Violin|Descant|P3|Melody|Flute");
    // One entry per part, in part order, so a part that names no known instrument still needs its
    // number here.
    EXPECT_EQ (info.instruments, (std::vector<std::int32_t> { 16, 64, 64, 32, 64 }));
    EXPECT_EQ (info.analyses, (std::vector<std::int32_t> { 1 }));
    EXPECT_EQ (keyName (info.key, TextStyles::words), "C-minor");
    EXPECT_EQ (info.meter, MeterKind::fourFour);
    EXPECT_EQ (parsed.score->beamStyle, 1);
    // Must be an ASSERT because the next line indexes the vector.
    ASSERT_EQ (parsed.score->parts.size(), 5u);
    EXPECT_EQ (parsed.score->parts[2]->name, "P3");
}

// Files number voices from 1 within each part, while the score numbers staves and voices through
// all the parts. The first part uses staff 1 and voices 1 and 2, so the second part's voice 1
// becomes voice 3 on staff 2.
TEST (MusicXmlParse, StavesAndVoicesAreNumberedAcrossParts)
{
    // The two halves move the time position to 4, and the backup of 4 brings it back to the start
    // of the measure, so the second voice sounds together with the first.
    const std::string first = attributesOf() + note ("E5", 2, voice (1) + "<type>half</type>")
                              + note ("E5", 2, voice (1) + "<type>half</type>") + backup (4)
                              + note ("C5", 4, voice (2) + "<type>whole</type>");
    const std::string second = attributesOf (cMajor, "<time><beats>4</beats><beat-type>4</beat-type></time>",
                                             "<clef><sign>F</sign><line>4</line></clef>")
                               + note ("C3", 4, voice (1) + "<type>whole</type>");
    const Parsed parsed = parseText (parseScoreText (titled, { { named, { first } }, { named, { second } } }));
    ASSERT_NE (parsed.score, nullptr) << parsed.messages;
    const auto& parts = parsed.score->parts;
    EXPECT_EQ (parts[0]->staffNumbers, (std::vector<std::int32_t> { 1 }));
    EXPECT_EQ (parts[0]->voiceNumbers, (std::vector<std::int32_t> { 1, 2 }));
    EXPECT_EQ (parts[1]->staffNumbers, (std::vector<std::int32_t> { 2 }));
    EXPECT_EQ (parts[1]->voiceNumbers, (std::vector<std::int32_t> { 3 }));
    // Each voice begins with the part's clef, key and meter; the bass part's clef is the F clef.
    EXPECT_EQ (itemsText (*parts[1]->voiceAt (0)),
               "<Clef type: bass-clef part: 2 staff: 2>\n"
               "<Key type: C-major part: 2 staff: 2>\n"
               "<Meter type: 4/4 part: 2 staff: 2>\n"
               "<Note beat: 0/1 dur: 1/1 note: C3 part: 2 staff: 2 voice: 3>\n"
               "<Barline type: standard-barline part: 2 staff: 2>\n");
}

TEST (MusicXmlParse, IncompleteMeasuresAlignToTheRightByTheFurthestVoice)
{
    // A measure shorter than its meter is moved so that it ends at the barline, as a pick-up does.
    // The rows give the expected onsets after that shift.
    struct Row
    {
        const char* name;
        std::string measure;
        std::vector<std::string> onsets; // of the first voice's notes, then the second's
    };
    // The shift is the length of the measure minus the furthest position reached in it. A lone
    // half note starts at 1 - 1/2 = 1/2 and a quarter at 3/4. In "last voice shorter" the first
    // voice reaches 3/4, so the shift is 1/4 for both voices: the first voice's notes land on 1/4
    // and 1/4 + 1/2 = 3/4, the second voice's on 1/4. A forward counts as time reached: 1 + 2
    // quarters again leave a shift of 1/4.
    const Row rows[] = {
        { "lone half note", note ("C5", 2, "<type>half</type>"), { "1/2" } },
        { "quarter pick-up", note ("C5", 1, "<type>quarter</type>"), { "3/4" } },
        { "full measure", wholeNote, { "0/1" } },
        // The last voice stops early; the measure is as long as its furthest voice.
        { "last voice shorter", note ("C5", 2, voice (1) + "<type>half</type>") + note ("D5", 1, voice (1) + "<type>quarter</type>")
                                    + backup (3) + note ("A4", 1, voice (2) + "<type>quarter</type>"),
          { "1/4", "3/4", "1/4" } },
        { "forward counts", note ("C5", 1, "<type>quarter</type>") + forward (2), { "1/4" } },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        const Parsed parsed = parseText (parseScoreText (titled, { { named, { attributesOf() + row.measure } } }));
        // A failed ASSERT leaves the whole test, so the rows after it are not run; the dereference
        // below leaves no other choice.
        ASSERT_NE (parsed.score, nullptr) << parsed.messages;
        std::vector<std::string> onsets;
        // Goes voice by voice, which gives the order the rows are written in. The cast yields null
        // for clefs, keys, meters and barlines, and rests are left out so that the lists name
        // sounding notes alone.
        for (const auto& v : parsed.score->parts[0]->voices)
            for (int i = 0; i < v->itemCount(); ++i)
                if (const auto* n = dynamic_cast<const NoteData*> (v->itemAt (i)); n != nullptr && ! n->pitch().isRest())
                    onsets.push_back (n->beat.toString());
        EXPECT_EQ (onsets, row.onsets);
    }
}

TEST (MusicXmlParse, KeysAndModes)
{
    struct Row
    {
        const char* key;
        const char* name;
    };
    // The tonic follows from fifths and mode together. Three flats give Eb in major but C in
    // minor; two sharps in dorian give E, the second degree of D major; one sharp in mixolydian
    // gives D, the fifth degree of G major. A missing mode counts as major, the capital in
    // "Dorian" makes no difference, and aeolian and ionian are named minor and major. Fifths of 7
    // and -7 are both accepted, whereas the header test expects -8 and 9 to be refused.
    const Row rows[] = {
        { "<key><fifths>-3</fifths></key>", "Eb-major" },
        { "<key><fifths>-3</fifths><mode>minor</mode></key>", "C-minor" },
        { "<key><fifths>2</fifths><mode>Dorian</mode></key>", "E-dorian" },
        { "<key><fifths>7</fifths><mode>major</mode></key>", "C#-major" },
        { "<key><fifths>-7</fifths><mode>major</mode></key>", "Cb-major" },
        { "<key><fifths>0</fifths><mode>aeolian</mode></key>", "A-minor" },
        { "<key><fifths>0</fifths><mode>ionian</mode></key>", "C-major" },
        { "<key><fifths>1</fifths><mode>mixolydian</mode></key>", "D-mixolydian" },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.key);
        const Parsed parsed = parseText (parseScoreText (titled, { { named, { attributesOf (row.key) + wholeNote } } }));
        // Checks for a score and not for empty messages, because the row without a mode brings a
        // warning along with its score.
        ASSERT_NE (parsed.score, nullptr) << parsed.messages;
        EXPECT_EQ (keyName (parsed.score->info.key, TextStyles::words), row.name);
    }
}

// Tests both sides of the limit: one part too many is refused with a single message, and exactly
// the limit is read. The figure 64 is written out in the expected values, so a change of
// maximumParts has to be followed here.
TEST (MusicXmlParse, TooManyPartsAreRefused)
{
    std::vector<ParsePart> parts (MusicXmlDocument::maximumParts + 1, ParsePart { named, { attributesOf() + wholeNote } });
    const Parsed parsed = parseText (parseScoreText (titled, parts));
    EXPECT_EQ (parsed.score, nullptr);
    EXPECT_EQ (parsed.messages, "Error: MusicXML: Found more than 64 parts. Veltrana will not import scores with more parts.");

    // Drops the one surplus part and leaves the others as they were, so the count is the only
    // difference between the two texts.
    parts.resize (MusicXmlDocument::maximumParts);
    const Parsed most = parseText (parseScoreText (titled, parts));
    ASSERT_NE (most.score, nullptr) << most.messages;
    EXPECT_EQ (most.score->parts.size(), 64u);
}

TEST (MusicXmlParse, PartsAreFoundByIdInPartListOrder)
{
    // The two parts differ in their note, C5 against E4, so the pitch shows which part element was
    // read for which entry of the part list.
    std::string text = parseScoreText (titled, { { "<part-name>Upper</part-name>", { attributesOf() + wholeNote } },
                                                 { "<part-name>Lower</part-name>", { attributesOf() + note ("E4", 4, "<type>whole</type>") } } });
    // The part elements stand in the other order; the part list decides.
    const auto p1 = text.find ("<part id=\"P1\">"), p2 = text.find ("<part id=\"P2\">"), end = text.find ("</score-partwise>");
    // Puts the text together again as head, P2, P1, tail. The search strings begin with "<part
    // id=", which does not match the "<score-part id=" entries, so the part list keeps its order.
    text = text.substr (0, p1) + text.substr (p2, end - p2) + text.substr (p1, p2 - p1) + text.substr (end);
    const Parsed parsed = parseText (text);
    ASSERT_NE (parsed.score, nullptr) << parsed.messages;
    // Items 0 to 2 of the first voice are clef, key and meter, so the first note is item 3. The
    // cast gives null if something else stands there, which the next line catches.
    const auto* upper = dynamic_cast<const NoteData*> (parsed.score->parts[0]->voiceAt (0)->itemAt (3));
    ASSERT_NE (upper, nullptr);
    EXPECT_EQ (upper->pitch().toString (TextStyles::letters), "C5");
}

//==============================================================================
TEST (MusicXmlMomentWalker, AlignmentMessages)
{
    struct Row
    {
        const char* name;
        // The measures of part 1 and part 2. Each part has a single voice, so with numbering
        // across parts the lower one is called "part 2, voice 2" in the messages.
        std::vector<std::string> upper, lower;
        std::string messages;
    };
    const std::string a = attributesOf();
    // Holds a key and nothing else, so in measure 2 it adds exactly one item to the voice; the
    // meter and clef of measure 1 stay in force.
    const std::string keyChange = "<attributes><key><fifths>1</fifths><mode>major</mode></key></attributes>";
    const std::string otherKeyChange = "<attributes><key><fifths>2</fifths><mode>major</mode></key></attributes>";
    const std::string meterChange = "<attributes><time><beats>3</beats><beat-type>4</beat-type></time></attributes>";
    const std::string otherMeterChange = "<attributes><time><beats>6</beats><beat-type>8</beat-type></time></attributes>";
    // Three quarters fill a 3/4 and a 6/8 measure alike, so in "different meters" both measures
    // are complete and the meters themselves are the only disagreement.
    const std::string dotted = note ("C5", 3, "<type>half</type><dot/>");
    // Read as final-double-barline. A part without a barline element gets a standard-barline at
    // the end of the measure, which is what this one collides with.
    const std::string finalBar = "<barline location=\"right\"><bar-style>light-heavy</bar-style></barline>";
    // Two kinds of mismatch are told apart. When both parts have one attribute or barline at the
    // moment but the two disagree, one line reports it and the walk goes on, as the errors in
    // measures 1 and 3 of the last row show. When one part has a key or meter where the other
    // already has a note, three lines result and the walk counts as misaligned. Clefs that differ
    // are no error, since parts may well use different ones.
    const Row rows[] = {
        { "aligned", { a + wholeNote, wholeNote }, { a + wholeNote, wholeNote }, "" },
        { "different keys", { a + wholeNote, keyChange + wholeNote }, { a + wholeNote, otherKeyChange + wholeNote },
          "Error: Xml Score Walker: In measure 2: Key G-major is aligned with the different key D-major." },
        { "key beside a clef", { a + wholeNote, keyChange + wholeNote },
          { a + wholeNote, "<attributes><clef><sign>F</sign><line>4</line></clef></attributes>" + wholeNote },
          "Error: Xml Score Walker: In measure 2: Key G-major is aligned with non-key data." },
        { "clef beside a key", { a + wholeNote, "<attributes><clef><sign>F</sign><line>4</line></clef></attributes>" + wholeNote },
          { a + wholeNote, keyChange + wholeNote },
          "Error: Xml Score Walker: In measure 2: Clef bass-clef is aligned with non-clef data." },
        { "different clefs", { a + wholeNote, "<attributes><clef><sign>F</sign><line>4</line></clef></attributes>" + wholeNote },
          { a + wholeNote, "<attributes><clef><sign>C</sign><line>3</line></clef></attributes>" + wholeNote }, "" },
        { "key beside a note", { a + wholeNote, keyChange + wholeNote }, { a + wholeNote, wholeNote },
          "Error: Xml Score Walker: The parts do not line up in measure 2: part 2, voice 2 has notes where part 1, voice 1 "
          "has a key signature (the details list every item there).\n"
          "Error: Xml Score Walker: In measure 2: Key G-major is aligned with non-key data.\n"
          "Error: Xml Score Walker: Misaligned score data: In measure 2: the voices hold different kinds of data there." },
        { "meter beside a note", { a + wholeNote, wholeNote }, { a + wholeNote, meterChange + dotted },
          "Error: Xml Score Walker: The parts do not line up in measure 2: part 1, voice 1 has notes where part 2, voice 2 "
          "has a time signature (the details list every item there).\n"
          "Error: Xml Score Walker: In measure 2: Meter 3/4 is aligned with non-meter data.\n"
          "Error: Xml Score Walker: Misaligned score data: In measure 2: the voices hold different kinds of data there." },
        { "different meters", { a + wholeNote, meterChange + dotted }, { a + wholeNote, otherMeterChange + dotted },
          "Error: Xml Score Walker: In measure 2: Meter 3/4 is aligned with the different meter 6/8." },
        { "different barlines", { a + wholeNote + finalBar }, { a + wholeNote },
          "Error: Xml Score Walker: In measure 1: Barline final-double-barline is aligned with the different barline standard-barline." },
        // The count goes on after a mismatched barline.
        { "measure count after a mismatch", { a + wholeNote + finalBar, wholeNote, keyChange + wholeNote },
          { a + wholeNote, wholeNote, otherKeyChange + wholeNote },
          "Error: Xml Score Walker: In measure 1: Barline final-double-barline is aligned with the different barline standard-barline.\n"
          "Error: Xml Score Walker: In measure 3: Key G-major is aligned with the different key D-major." },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Needs the full import, as parsing alone does not compare the items of the parts. Both
        // parts have the same name, so the messages can tell them apart by number only.
        const Parsed parsed = importText (parseScoreText (titled, { { named, row.upper }, { named, row.lower } }));
        // A misaligned walk is one sentence, the walker's line on the item out of place and
        // the walk's heading; its items go into the document's details.
        EXPECT_EQ (parsed.messages, row.messages);
        // Any error line refuses the score, also when the walk itself went through.
        EXPECT_EQ (parsed.score != nullptr, row.messages.empty());
    }
}

// Covers the plural and the singular wording, and with them both outcomes for monophony.
TEST (MusicXmlImportSummary, CountsInWords)
{
    const std::string a = attributesOf();
    const Parsed four = importText (parseScoreText (titled, { { named, { a + wholeNote } }, { named, { a + wholeNote } },
                                                              { named, { a + wholeNote } }, { named, { a + wholeNote } } }));
    ASSERT_NE (four.score, nullptr) << four.messages;
    EXPECT_EQ (importSummary (*four.score), "Score is monophonic with 4 parts, 4 voices, and 4 staffs.");

    // The chord element makes E5 sound together with the C5 before it instead of after it. Both
    // notes stay in one voice, so the score counts one voice and is still non-monophonic.
    const Parsed chord = importText (parseScoreText (titled, { { named, { a + wholeNote + note ("E5", 4, "<type>whole</type>", "<chord/>") } } }));
    ASSERT_NE (chord.score, nullptr) << chord.messages;
    EXPECT_EQ (importSummary (*chord.score), "Score is non-monophonic with 1 part, 1 voice, and 1 staff.");
}

// Covers one part with two staves, where clefs can arrive at different places in the file. With
// divisions of 2 an eighth is one unit, so the 3/8 measure is 3 units long. The rest typed as
// whole also lasts 3 units and is expected as 3/8, not 1/1: its duration decides, not its written
// type.
TEST (MusicXmlParse, LaterStaffAttributesAndMeasureRests)
{
    // Two staves: after the backup the lower staff's clef joins the upper one's at the
    // measure's start (before the key and meter), and a whole rest fills its 3/8 measure.
    const std::string measure
        = "<attributes><divisions>2</divisions><key><fifths>-1</fifths><mode>major</mode></key>"
          "<time><beats>3</beats><beat-type>8</beat-type></time><staves>2</staves>"
          "<clef number=\"1\"><sign>G</sign><line>2</line></clef></attributes>"
        + note ("F5", 1, voice (1) + "<type>eighth</type><staff>1</staff>")
        + note ("E5", 1, voice (1) + "<type>eighth</type><staff>1</staff>")
        + note ("D5", 1, voice (1) + "<type>eighth</type><staff>1</staff>") + backup (3)
        + "<attributes><clef number=\"2\"><sign>F</sign><line>4</line></clef></attributes>"
        + note ("R", 3, voice (2) + "<type>whole</type><staff>2</staff>");
    // Without attributes of its own, so measure 2 relies on the divisions and meter set in measure
    // 1. The backup of 3 covers the whole measure and lets the lower staff start at its beginning.
    const std::string second = note ("C5", 3, voice (1) + "<type>quarter</type><dot/><staff>1</staff>") + backup (3)
                               + note ("R", 3, voice (2) + "<type>quarter</type><dot/><staff>2</staff>", "")
                               ;
    const Parsed parsed = importText (parseScoreText (titled, { { "<part-name>Piano</part-name>", { measure, second } } }));
    ASSERT_NE (parsed.score, nullptr) << parsed.messages;
    const auto& part = *parsed.score->parts[0];
    EXPECT_EQ (part.staffNumbers, (std::vector<std::int32_t> { 1, 2 }));
    // Looks at the lower voice, which must list both clefs even though the file gives them on
    // either side of the backup. Clefs, key, meter and barlines show staff 0 in this two-staff
    // part, while the rests keep staff 2. Beats start again at 0/1 after the barline.
    EXPECT_EQ (itemsText (*part.voiceAt (1)),
               "<Clef type: treble-clef part: 1 staff: 0>\n"
               "<Clef type: bass-clef part: 1 staff: 0>\n"
               "<Key type: F-major part: 1 staff: 0>\n"
               "<Meter type: 3/8 part: 1 staff: 0>\n"
               "<Note beat: 0/1 dur: 3/8 note: R part: 1 staff: 2 voice: 2>\n"
               "<Barline type: standard-barline part: 1 staff: 0>\n"
               "<Note beat: 0/1 dur: 3/8 note: R part: 1 staff: 2 voice: 2>\n"
               "<Barline type: standard-barline part: 1 staff: 0>\n");
}

// A tempo given in some parts only applies to the whole score: the parts that lack it get a
// copy at the same measure and position, and the score walks. Each row: the two parts'
// measures and, per voice, the items that are tempo marks (their text forms in voice order).
TEST (MusicXmlParse, TempoMarksOfOnePartApplyToEveryPart)
{
    // Gives the tempo both a word and a number, so the mark reads as 76 with the marking
    // 'Andante'.
    const std::string andante = "<direction><direction-type><words>Andante</words></direction-type><sound tempo=\"76\"/></direction>";
    // A bare sound element directly in the measure also makes a tempo mark; having no words, its
    // marking is empty.
    const std::string faster = "<sound tempo=\"96\"/>";
    const std::string halves = note ("C5", 2, "<type>half</type>") + note ("D5", 2, "<type>half</type>");
    const std::string bassHalves = note ("C3", 2, "<type>half</type>") + note ("G2", 2, "<type>half</type>");
    // The backup of 4 returns to the start of the measure, so the second voice begins at the
    // moment of a tempo mark placed in front of this text.
    const std::string twoVoices = note ("E5", 2, voice (1) + "<type>half</type>") + note ("D5", 2, voice (1) + "<type>half</type>")
                                  + backup (4) + note ("C5", 4, voice (2) + "<type>whole</type>");
    struct Row
    {
        const char* name;
        std::vector<std::string> upper, lower;
        std::vector<std::string> tempi; // per voice: its tempo marks, joined by "|"
        // Left out by the rows that succeed; a row sets it to false when the tempo cannot be
        // placed in the other part.
        bool walks = true;
    };
    // These texts stop before the staff number, because it differs by voice: rows complete them
    // with "1>", "2>" or, for the second voice of the two-voice part, "0>".
    const std::string a1 = "<Tempo type: 76 marking: 'Andante' part: 1 staff: ";
    const std::string a2 = "<Tempo type: 76 marking: 'Andante' part: 2 staff: ";
    const std::string f1 = "<Tempo type: 96 marking: '' part: 1 staff: ";
    const std::string f2 = "<Tempo type: 96 marking: '' part: 2 staff: ";
    // A mark can be copied where the other part has a boundary between items. In "in the middle of
    // a later measure" it falls at 1/2, just where the bass moves from C3 to G2. In the last row a
    // whole note runs from 0 to 1 across that same point, so there is no gap for it. If a part
    // that has the mark were given a copy as well, its entry would hold two texts joined by "|"
    // and the third row would fail.
    const Row rows[] = {
        { "top part at the start", { attributesOf() + andante + halves }, { attributesOf() + bassHalves },
          { a1 + "1>", a2 + "2>" } },
        { "bottom part at the start", { attributesOf() + halves }, { attributesOf() + andante + bassHalves },
          { a1 + "1>", a2 + "2>" } },
        { "both parts: no second copy", { attributesOf() + andante + halves }, { attributesOf() + andante + bassHalves },
          { a1 + "1>", a2 + "2>" } },
        { "in the middle of a later measure", { attributesOf() + halves, note ("E5", 2, "<type>half</type>") + faster + note ("F5", 2, "<type>half</type>") },
          { attributesOf() + bassHalves, bassHalves }, { f1 + "1>", f2 + "2>" } },
        { "two voices in the upper part", { attributesOf() + andante + twoVoices }, { attributesOf() + bassHalves },
          { a1 + "1>", a1 + "0>", a2 + "2>" } },
        // A shorter part ends before the mark; the walk goes on in the longer one.
        { "a part without that measure gets none", { attributesOf() + halves, faster + halves }, { attributesOf() + bassHalves },
          { f1 + "1>", "" } },
        // The bass holds a whole note across the tempo: no place to put it, and the score
        // stays misaligned as before.
        { "the other part sustains across the mark", { attributesOf() + note ("E5", 2, "<type>half</type>") + faster + note ("F5", 2, "<type>half</type>") },
          { attributesOf() + note ("C3", 4, "<type>whole</type>") }, {}, false },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        const Parsed parsed = importText (parseScoreText (titled, { { named, row.upper }, { "<part-name>Bass</part-name>", row.lower } }));
        // Must come before the tempo checks: this row's list is empty, and calling front() on it
        // further down would be undefined.
        if (! row.walks)
        {
            EXPECT_EQ (parsed.score, nullptr);
            EXPECT_NE (parsed.messages.find ("The parts do not line up in measure 1"), std::string::npos) << parsed.messages;
            continue;
        }
        ASSERT_NE (parsed.score, nullptr) << parsed.messages;
        // Stricter than asking for a score: a row that walks must not leave a warning behind
        // either.
        EXPECT_EQ (parsed.messages, "");
        std::vector<std::string> tempi;
        for (const auto& part : parsed.score->parts)
            for (const auto& v : part->voices)
            {
                std::string marks;
                for (int i = 0; i < v->itemCount(); ++i)
                    if (dynamic_cast<const TempoData*> (v->itemAt (i)) != nullptr)
                        marks += (marks.empty() ? "" : "|") + v->itemAt (i)->toString().toStdString();
                // Also appends the empty text of a voice without tempo marks, so the position in
                // the list identifies the voice; the part that ends early is expected as "".
                tempi.push_back (marks);
            }
        EXPECT_EQ (tempi, row.tempi);
        // The tempo of the whole score must match the mark. The first voice's text is enough to
        // choose the number, since in the rows that get this far that voice has a mark, either
        // original or copied.
        EXPECT_EQ (parsed.score->info.tempo, row.tempi.front().find ("76") != std::string::npos ? 76 : 96);
    }
}
