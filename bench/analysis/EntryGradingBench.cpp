// Grading 10,000 analysis items of every answer kind, as when a class's assignments are
// graded for the grade report. The argument is the share of wrong answers in percent.

#include "analysis/EntryGrading.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Builds items that pair an authority's answer with a student's answer of the same kind and a
// point distribution, then times grading them all. makeItems cycles through the kinds and picks
// the wrong answers by a fixed formula, so every run grades the same data. answerOf fills both
// sides, with variant 0 for the authority. In the timed loop each answer is copied over its
// gradee, and grade sends it to the function for its kind, while the items stay unchanged.
enum class Kind { roman, chordSymbol, chordType, interval, pitch, pitchClass, scaleDegree, count };

struct Item
{
    Kind kind;
    AnalysisEntry authority;
    AnalysisEntry answer;
    PointDistribution distribution;
};

constexpr PitchClass pitchClassOf (LetterCode letter) { return PitchClasses::make (letter, Accidental::natural); }

AssessmentType assessmentOf (Kind kind)
{
    using namespace AssessmentTypes;
    switch (kind)
    {
        case Kind::roman:       return romanAnalysis;
        case Kind::chordSymbol: return chordSymbolAnalysis;
        case Kind::chordType:   return chordTypeAnalysis;
        case Kind::interval:    return intervalAnalysis;
        case Kind::pitch:       return pitchAnalysis;
        case Kind::pitchClass:  return pitchClassAnalysis;
        default:                return scaleDegreeAnalysis;
    }
}

// An answer of the kind; variant 0 is the authority's, other variants differ in one or
// more components.
AnalysisEntry answerOf (Kind kind, int variant)
{
    AnalysisEntry e;
    e.setText ("typed");
    const bool wrong = variant != 0;

    switch (kind)
    {
        case Kind::roman:
            // Variants 1 and 3 pass 2 as the second argument, variants 0 and 2 pass 1, so variant
            // 2 differs from the authority in chord type and degree but not here.
            e.setChordType (ChordCode (wrong ? ChordType::minorTriad : ChordType::majorTriad, 1 + variant % 2, 0));
            e.setScaleDegree (wrong ? 0x42 : 0x52);
            if (variant == 2)
            {
                e.addTonicization (AnalysisEntry::secondary);
                e.setChordType2 (ChordCode (ChordType::majorTriad, 1, 0));
                e.setScaleDegree2 (0x52);
            }
            // Must come after the setters, so that clear() acts on the filled entry, text
            // included.
            if (variant == 3)
                e.clear();
            break;
        case Kind::chordSymbol:
        case Kind::chordType:
            e.setChordType (ChordCode (wrong ? ChordType::dominantSeventh : ChordType::majorTriad, 1, 0));
            if (kind == Kind::chordSymbol)
                e.setPitch (pitchClassOf (wrong ? Letter::D : Letter::C));
            break;
        case Kind::interval:
            // Variant 1 changes only the quality, a minor instead of a major third; variants 2 and
            // 3 change the size to a sixth as well.
            e.interval = wrong ? IntervalWord (IntervalQuality::minor, variant == 1 ? 3 : 6, 0, true)
                               : IntervalWord (IntervalQuality::major, 3, 0, true);
            break;
        case Kind::pitch:
        case Kind::pitchClass:
            e.setPitch (pitchClassOf (wrong ? Letter::D : Letter::C));
            // The octave is 4 in every variant, so a wrong pitch differs only in its letter.
            if (kind == Kind::pitch)
                e.setOctave (4);
            break;
        default:
            e.setScaleDegree (wrong ? 0x43 : 0x52);
            break;
    }
    return e;
}

std::vector<Item> makeItems (int count, int wrongPercent)
{
    std::vector<Item> items;
    items.reserve (static_cast<size_t> (count));
    // Relies on the enumerators running from 0 without gaps and on count being last. A kind added
    // before count joins the cycle by itself, but until the switches name it, their default
    // branches treat it as a scale degree.
    const int kinds = static_cast<int> (Kind::count);

    for (int i = 0; i < count; ++i)
    {
        Item item;
        item.kind = static_cast<Kind> (i % kinds);
        item.distribution.setDefaultPointsAndErrors (assessmentOf (item.kind));
        item.authority = answerOf (item.kind, 0);
        item.authority.setPointsAndErrors (item.distribution);
        // i / kinds numbers the rounds of seven items, and a whole round is right or wrong
        // together. Because 37 and 100 share no factor, any 100 successive rounds give each
        // remainder once, so exactly wrongPercent of them are wrong, spread out rather than
        // bunched. At 25, round 1 gives 37 and is right; round 3 gives 111 % 100 = 11 and is
        // wrong, with variant 1 + 3 % 3 = 1.
        const bool wrong = (i / kinds * 37) % 100 < wrongPercent;
        item.answer = answerOf (item.kind, wrong ? 1 + (i / kinds) % 3 : 0);
        items.push_back (std::move (item));
    }
    return items;
}

void grade (AnalysisEntry& gradee, const Item& item)
{
    switch (item.kind)
    {
        case Kind::roman:       gradeRomanNumeral (gradee, item.authority, item.distribution, false); break;
        case Kind::chordSymbol: gradeChordSymbol (gradee, item.authority, item.distribution, true); break;
        case Kind::chordType:   gradeChordSymbol (gradee, item.authority, item.distribution, false); break;
        case Kind::interval:    gradeInterval (gradee, item.authority, item.distribution); break;
        case Kind::pitch:       gradePitch (gradee, item.authority, item.distribution, true, false); break;
        case Kind::pitchClass:  gradePitch (gradee, item.authority, item.distribution, false, false); break;
        default:                gradeScaleDegree (gradee, item.authority, item.distribution); break;
    }
}

void gradeTenThousandItems (benchmark::State& state)
{
    const auto items = makeItems (10000, static_cast<int> (state.range (0)));
    // Allocated once, so the loop assigns over existing entries; the cost of that copy is still
    // part of the measured time.
    std::vector<AnalysisEntry> gradees (items.size());
    // Runs on across iterations without a reset; it exists to make the points achieved a used
    // result, not to be reported.
    double total = 0.0;

    for (auto _ : state)
    {
        for (size_t i = 0; i < items.size(); ++i)
        {
            // The grading flow starts every item from the student's answer without points or errors.
            gradees[i] = items[i].answer;
            grade (gradees[i], items[i]);
            total += gradees[i].getPointsAndErrors().getPointsAchieved();
        }
        benchmark::DoNotOptimize (total);
    }
    state.SetItemsProcessed (state.iterations() * static_cast<int64_t> (items.size()));
}
} // namespace

// The Arg values arrive as state.range (0): no wrong answers, a quarter, and all wrong.
BENCHMARK (gradeTenThousandItems)->Arg (0)->Arg (25)->Arg (100)->Unit (benchmark::kMillisecond);
