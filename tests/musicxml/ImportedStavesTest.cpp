// Piano scores as real files write them, in small fixtures of our own (tests/musicxml/fixtures/):
// chords whose tones lie on both staves, a bass clef given after the first note, and the same
// file with and without its document type declaration.

#include "MusicXmlFixtures.h"
#include "support/FileContext.h"

#include "analysis/GraphToScoreDataHandler.h"
#include "analysis/graph/AnalysisToken.h"
#include "engraving/EngravingContext.h"
#include "engraving/Piece.h"
#include "music/Music.h"
#include "music/graph/MusicGraph.h"
#include "musicxml/MusicXmlImport.h"

#include <map>

using namespace menc;
using namespace mxltest;

namespace
{
juce::File fixture (const char* name)
{
    return juce::File (VELTRANA_SOURCE_DIR).getChildFile ("tests/musicxml/fixtures").getChildFile (name);
}

struct Imported
{
    MusicXmlDocument doc;
    std::unique_ptr<Score> score;
};

std::unique_ptr<Imported> importFixture (const char* name)
{
    auto imported = std::make_unique<Imported>();
    testing::internal::CaptureStdout();
    imported->score = importMusicXml (imported->doc, fixture (name), *fileContext (std::uint64_t (juce::File (fixture (name)).getSize())));
    testing::internal::GetCapturedStdout();
    return imported;
}

std::unique_ptr<Music> musicOf (const Score& score, juce::String& printed)
{
    auto music = std::make_unique<Music> (graph::analysisNodeFactory());
    testing::internal::CaptureStdout();
    const bool walked = music->walk (score, true);
    printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE (walked) << printed;
    return music;
}

// The MIDI numbers of the file's notes, read with the framework's own XML reader: per
// voice, one sorted list per chord (a note and the chord tones after it), in file order.
std::map<int, std::vector<std::vector<int>>> chordsInTheFile (const juce::File& file)
{
    std::map<int, std::vector<std::vector<int>>> chords;
    const auto root = juce::XmlDocument::parse (file);
    EXPECT_NE (root, nullptr);
    if (root == nullptr)
        return chords;
    const int steps[] = { 9, 11, 0, 2, 4, 5, 7 }; // A B C D E F G
    int lastVoice = 0;
    for (auto* part : root->getChildWithTagNameIterator ("part"))
        for (auto* measure : part->getChildWithTagNameIterator ("measure"))
            for (auto* note : measure->getChildWithTagNameIterator ("note"))
            {
                const auto* pitch = note->getChildByName ("pitch");
                if (pitch == nullptr)
                    continue;
                const int step = steps[pitch->getChildElementAllSubText ("step", {})[0] - 'A'];
                const int midi = 12 * (pitch->getChildElementAllSubText ("octave", {}).getIntValue() + 1) + step
                                 + pitch->getChildElementAllSubText ("alter", "0").getIntValue();
                const bool chordTone = note->getChildByName ("chord") != nullptr;
                const int voice = chordTone ? lastVoice : note->getChildElementAllSubText ("voice", "1").getIntValue();
                lastVoice = voice;
                auto& list = chords[voice];
                if (! chordTone)
                    list.emplace_back();
                list.back().push_back (midi);
                std::sort (list.back().begin(), list.back().end());
            }
    return chords;
}

// The same read back from the music graph as playback reads it (each note through the clef
// of its staff), per voice index of the score (voices numbered as the file's in order).
std::map<int, std::vector<std::vector<int>>> chordsInTheGraph (Music& music)
{
    std::map<int, std::vector<std::vector<int>>> chords;
    std::vector<ClefCode> clefs;
    ScoreDataList items (true);
    for (graph::Node* column = music.getTop(); column != nullptr && column->kind == graph::NodeKind::Island;
         column = column->next (graph::PartWiseLink, graph::forward))
    {
        items.clear();
        GraphToScoreDataHandler::instantToScoreData (static_cast<graph::Island*> (column), clefs, items, true);
        std::map<int, std::vector<int>> byVoice;
        for (const ScoreData* item : items)
            if (const auto* note = dynamic_cast<const NoteData*> (item); note != nullptr && ! note->pitch().isRest())
                byVoice[note->voice].push_back (note->pitch().midiNumber());
        for (auto& [voice, midi] : byVoice)
        {
            std::sort (midi.begin(), midi.end());
            chords[voice].push_back (midi);
        }
    }
    return chords;
}

// Typesets the music (the piece takes it over) into systems of the given width (inches);
// per system, the clef code that leads it in each row (-1 where none does).
std::vector<std::vector<int>> leadingClefs (std::unique_ptr<Music> music, float inches)
{
    static modern::EngravingContext* context = []
    {
        auto* c = new modern::EngravingContext;
        if (! c->loadFonts (juce::File (VELTRANA_RESOURCES_DIR)))
            throw std::runtime_error ("glyph fonts missing from " VELTRANA_RESOURCES_DIR);
        return c;
    }();
    music->assignBeams (music->beamStyle, true);
    modern::Piece piece (music.release(), modern::House(), context);
    piece.engraveAll = true;
    std::vector<modern::System> systems;
    modern::SystemBreaks breaks;
    std::vector<float> widths;
    testing::internal::CaptureStdout();
    piece.layoutSystemsJustified (systems, inches, inches, breaks, widths);
    testing::internal::GetCapturedStdout();
    std::vector<std::vector<int>> result;
    for (const auto& system : systems)
    {
        std::vector<int> clefs (std::size_t (system.columns.empty() ? 0 : system.columns.front().rowCount()), -1);
        // The columns before the system's first chord lead it.
        for (const auto& column : system.columns)
        {
            if (column.holdsTokenOfKind (graph::NodeKind::ChordToken))
                break;
            for (int row = 0; row < int (clefs.size()); ++row)
            {
                graph::Island* island = modern::owningIsland (column.stampAt (row));
                graph::ClefToken* clef = nullptr;
                if (island != nullptr && island->findFirst (clef, graph::TokenLink, graph::forward))
                    clefs[std::size_t (row)] = clef->clef;
            }
        }
        result.push_back (clefs);
    }
    return result;
}
} // namespace

// In one voice, the lower tones of each chord on the bass staff and the upper ones on the
// treble staff, as many on each: the chord is written on the staff of its first tone, and
// every tone keeps its pitch from the file to the score data, the graph and what playback
// reads.
TEST (ImportedStaves, ChordsAcrossTheStavesKeepEveryPitch)
{
    const auto imported = importFixture ("cross-staff-chords.musicxml");
    ASSERT_NE (imported->score, nullptr) << messagesText (imported->doc);
    EXPECT_EQ (messagesText (imported->doc),
               "Warning: MusicXML in part Piano measure 1: A chord has tones on two staves (the first at beat 0/1); "
               "each such chord is written on the staff of its voice, every tone at its own pitch.");

    const auto& part = *imported->score->parts[0];
    ASSERT_EQ (part.voiceCount(), 2);
    for (int v = 0; v < part.voiceCount(); ++v)
    {
        const auto& voice = *part.voiceAt (v);
        std::int32_t chordStaff = 0;
        for (int i = 0; i < voice.itemCount(); ++i)
            if (const auto* note = dynamic_cast<const NoteData*> (voice.itemAt (i)); note != nullptr && ! note->pitch().isRest())
            {
                if (! note->chord)
                    chordStaff = note->staff;
                EXPECT_EQ (note->staff, chordStaff) << note->toString();
            }
    }

    juce::String printed;
    auto music = musicOf (*imported->score, printed);
    EXPECT_FALSE (printed.contains ("two different staves")) << printed;
    const auto inFile = chordsInTheFile (fixture ("cross-staff-chords.musicxml"));
    const auto inGraph = chordsInTheGraph (*music);
    ASSERT_EQ (inGraph.size(), inFile.size());
    auto file = inFile.begin();
    for (auto graphVoice = inGraph.begin(); graphVoice != inGraph.end(); ++graphVoice, ++file)
        EXPECT_EQ (graphVoice->second, file->second) << "voice " << file->first;
}

// The bass clef of staff 2 comes after the first note of measure 1: it opens the staff, so
// that every system begins with it and the key signature is written under it.
TEST (ImportedStaves, ALateFirstClefOpensItsStaffInEverySystem)
{
    const auto imported = importFixture ("late-bass-clef.musicxml");
    ASSERT_NE (imported->score, nullptr) << messagesText (imported->doc);
    const auto& voice = *imported->score->parts[0]->voiceAt (0);
    ASSERT_GE (voice.itemCount(), 4);
    EXPECT_EQ (itemsText (voice).substr (0, itemsText (voice).find ("<Note")),
               "<Clef type: treble-clef part: 1 staff: 1>\n"
               "<Clef type: bass-clef part: 1 staff: 2>\n"
               "<Key type: F-major part: 1 staff: 1>\n"
               "<Meter type: 4/4 part: 1 staff: 1>\n");

    juce::String printed;
    const auto systems = leadingClefs (musicOf (*imported->score, printed), 4.0f);
    ASSERT_GE (systems.size(), 3u);
    for (std::size_t i = 0; i < systems.size(); ++i)
    {
        ASSERT_GE (systems[i].size(), 2u);
        EXPECT_EQ (systems[i][0], Clef::treble) << "system " << i + 1;
        EXPECT_EQ (systems[i][1], Clef::bass) << "system " << i + 1;
    }
}

// A file need not name its grammar: the same score with and without the line imports alike.
TEST (ImportedStaves, TheSameFileWithAndWithoutItsDoctypeImportsAlike)
{
    const auto named = importFixture ("late-bass-clef.musicxml");
    const auto unnamed = importFixture ("late-bass-clef-no-doctype.musicxml");
    ASSERT_NE (named->score, nullptr) << messagesText (named->doc);
    ASSERT_NE (unnamed->score, nullptr) << messagesText (unnamed->doc);
    EXPECT_EQ (messagesText (unnamed->doc), messagesText (named->doc));
    EXPECT_EQ (unnamed->score->info.title, named->score->info.title);
    EXPECT_EQ (unnamed->score->info.key, named->score->info.key);
    EXPECT_EQ (unnamed->score->info.meter, named->score->info.meter);
    ASSERT_EQ (unnamed->score->parts.size(), named->score->parts.size());
    for (std::size_t p = 0; p < named->score->parts.size(); ++p)
    {
        const auto& a = *named->score->parts[p];
        const auto& b = *unnamed->score->parts[p];
        ASSERT_EQ (b.voiceCount(), a.voiceCount());
        for (int v = 0; v < a.voiceCount(); ++v)
            EXPECT_EQ (itemsText (*b.voiceAt (v)), itemsText (*a.voiceAt (v)));
    }
    // The two fixtures differ by that line only.
    auto lines = juce::StringArray::fromLines (fixture ("late-bass-clef.musicxml").loadFileAsString());
    EXPECT_TRUE (lines[1].startsWith ("<!DOCTYPE score-partwise"));
    lines.remove (1);
    EXPECT_EQ (lines, juce::StringArray::fromLines (fixture ("late-bass-clef-no-doctype.musicxml").loadFileAsString()));
}
