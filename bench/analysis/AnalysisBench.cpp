// The answer grammar runs on every keystroke of the token editor, and a chorale of 100
// measures (400 four-voice sonorities) is labelled on every check: both should take well
// under a millisecond.

#include "analysis/AnalysisGrammar.h"
#include "analysis/Sonority.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <vector>

namespace
{
// Times two jobs: parsing a fixed list of typed answers, and labelling 400 linked sonorities with
// chords and figures. In the first, the form of a row picks the parser that its text goes to. In
// the second, the chord table and the sonorities are built once before the loop, so an iteration
// covers collecting pitches, stacking them above the bass, finding the chord and writing the
// figures. Both pass results to DoNotOptimize so that the compiler keeps the work.
enum class Form { interval, pitch, pitchClass, degree, chordSymbol, chordType };

struct Answer { Form form; const char* text; };

const Answer typicalAnswers[] = {
    { Form::interval, "M3" },        { Form::interval, "m6-" },      { Form::interval, "P15" },
    { Form::interval, "A4" },        { Form::interval, "P3" },       { Form::interval, "3M" },
    { Form::pitch, "F#4" },          { Form::pitch, "Bb2" },         { Form::pitch, "C10" },
    { Form::pitchClass, "Eb" },      { Form::pitchClass, "G#4" },    { Form::degree, "+4" },
    { Form::degree, "-7" },          { Form::degree, "5" },          { Form::degree, "8" },
    { Form::chordSymbol, "CMm7" },   { Form::chordSymbol, "Bbo7" },  { Form::chordSymbol, "F# m 6" },
    { Form::chordSymbol, "C7" },     { Form::chordType, "Mm65" },    { Form::chordType, "/o7" },
    { Form::chordType, "Ger65" },    { Form::chordType, "M64" },     { Form::chordType, "Mm53" },
    { Form::chordSymbol, "CFr43" },  { Form::chordSymbol, "EbSw" },
};

void BM_ParseTypicalAnswers (benchmark::State& state)
{
    // Converted before the timed loop so that building the strings is not measured. The order must
    // match typicalAnswers, since the loop pairs texts[i] with the form at the same index.
    std::vector<juce::String> texts;
    for (const Answer& a : typicalAnswers)
        texts.emplace_back (a.text);

    for (auto _ : state)
    {
        for (std::size_t i = 0; i < texts.size(); ++i)
        {
            AnalysisEntry entry;
            juce::String error;
            // Flags alternate by position, not by form: "M3" at index 0 is read as a student
            // entry, "m6-" at index 1 as a teacher entry. Inserting a row swaps the flags of those
            // after it and so changes what is measured.
            const std::uint32_t flags = (i % 2 == 0) ? ParseFlags::studentEntry : ParseFlags::teacherEntry;
            bool accepted = false;
            switch (typicalAnswers[i].form)
            {
                case Form::interval:    accepted = parseIntervalAnswer (entry, texts[i], flags, error); break;
                case Form::pitch:       accepted = parsePitchAnswer (entry, texts[i], true, error); break;
                case Form::pitchClass:  accepted = parsePitchAnswer (entry, texts[i], false, error); break;
                case Form::degree:      accepted = parseScaleDegreeAnswer (entry, texts[i], error); break;
                case Form::chordSymbol: accepted = parseChordSymbol (entry, texts[i], true, flags, error); break;
                case Form::chordType:   accepted = parseChordSymbol (entry, texts[i], false, flags, error); break;
            }
            // Acceptance is not checked, so a rejected text still counts as one item.
            benchmark::DoNotOptimize (accepted);
            benchmark::DoNotOptimize (entry);
        }
    }
    state.SetItemsProcessed (state.iterations() * static_cast<std::int64_t> (texts.size()));
}
BENCHMARK (BM_ParseTypicalAnswers)->Unit (benchmark::kMicrosecond);

// Four bars of a chorale in C major, repeated: voices from the bass up.
const char* const choraleBeats[] = {
    "C3 G3 E4 C5",  "A2 E3 C4 C5",  "F2 F3 C4 A4",  "G2 D3 B3 G4",
    "E3 G3 C4 G4",  "F3 A3 C4 F4",  "D3 A3 F4 D5",  "G2 B3 F4 D5",
    "C3 G3 E4 C5",  "B2 F3 D4 G4",  "C3 G3 E4 C5",  "D3 F3 B3 G4",
    "G2 E4 C5 G5",  "G2 F3 B3 D4",  "C3 E3 G3 C4",  "C3 G3 E4 C5",
};

std::vector<SonorityNotePtr> notesOf (const char* names)
{
    std::vector<SonorityNotePtr> notes;
    std::istringstream in (names);
    std::string name;
    while (in >> name)
    {
        auto n = std::make_shared<SonorityNote>();
        n->pitch = PitchWord::parse (name);
        // The size before the push is the voice number: in "C3 G3 E4 C5", C3 becomes voice 0 and
        // C5 voice 3.
        n->voice = static_cast<int> (notes.size());
        notes.push_back (n);
    }
    return notes;
}

void BM_LabelChorale (benchmark::State& state)
{
    ChordDefinitionTable table;
    buildChordRecognitionTable (table);
    table.addDyads (true);
    const KeyCodeValue key = KeyCode::fromPitchClassAndMode (2, Mode::major);

    constexpr int count = 400;
    std::vector<std::unique_ptr<Sonority>> chorale;
    for (int i = 0; i < count; ++i)
    {
        // The 16 beats are used 25 times over; i = 17 takes choraleBeats[1] with Ratio (17, 4).
        chorale.push_back (std::make_unique<Sonority> (i, Ratio (i, 4), notesOf (choraleBeats[i % 16]), false, 0));
        // The first sonority has no predecessor, so 400 sonorities get 399 links.
        if (i > 0)
            Sonority::connect (*chorale[static_cast<std::size_t> (i - 1)], *chorale.back());
    }

    // Kept outside the loops so that clear() can leave their capacity for the next sonority.
    std::vector<PitchWord> pitches, stack;
    for (auto _ : state)
    {
        std::size_t figures = 0;
        for (auto& s : chorale)
        {
            pitches.clear();
            stack.clear();
            s->collectPitches (pitches);
            closeStackAboveBass (pitches, stack);
            // Labels are assigned to the same sonorities in each iteration, so from the second one
            // on this call meets sonorities it has already handled.
            s->assignChord (table, stack, ChordCode());
            figures += s->figuredBassText (key).size();
        }
        benchmark::DoNotOptimize (figures);
    }
    state.SetItemsProcessed (state.iterations() * count);
}
BENCHMARK (BM_LabelChorale)->Unit (benchmark::kMicrosecond);
} // namespace
