/*
 * Turns an error found in a harmonic analysis into an English explanation, and puts chord
 * qualities and inversions into words. explainError picks a builder by error id; each builder
 * starts with the error's label and adds a rule, usually followed by what happened in the music.
 * The error's arguments are voice indexes for the voice-leading errors but select a sentence for
 * the chromatic chords, so their meaning depends on the id. Notes are read from the sonority p
 * and, where motion matters, from its neighbours. Nothing here checks again that the error is
 * true, so p must be the sonority the error was raised for.
 */
#include "analysis/ErrorExplanations.h"

#include "analysis/HarmonyAnalysis.h"
#include "analysis/Sonority.h"

namespace
{
juce::String pitchText (const PitchWord& pitch, TextStyle style)
{
    return juce::String (pitch.toString (style));
}

// A voice's pitch in symbol form; "R" for a rest or a voice outside the sonority.
juce::String symbolPitch (const Sonority& s, int voice)
{
    return pitchText (s.pitch (voice), TextStyles::symbols);
}

// A voice of p is named by the id of the score voice its note comes from, so that a voice
// that crosses another keeps its own name; a voice outside p is named through the voice list.
juce::String voiceText (const HarmonyAnalysis& analysis, const Sonority& p, int voice)
{
    if (const SonorityNote* note = p.note (voice))
        return "voice " + juce::String (note->voice);
    return "voice " + analysis.voiceName (voice);
}

// The motion of a voice from p to its next different note, with that note's pitch; the
// empty motion and a rest when the voice has no later different note.
struct Motion
{
    juce::String interval;
    PitchWord to = PitchWord::rest();
};

// Searches forward from p for a sonority where the voice has a different note, so repeated or held
// notes are skipped and the interval describes a real move. Each call follows one voice only, so
// two voices explained together may reach their targets in different sonorities.
Motion motionToNextDifferentNote (const Sonority& p, int voice)
{
    Motion motion;
    const Sonority* r = p.findNext (Sonority::otherNoteInVoice, voice);
    if (r == nullptr)
        return motion;
    motion.to = r->pitch (voice);
    const PitchWord from = p.pitch (voice);
    // A rest on either side leaves the interval empty, because there is no distance to measure,
    // while the target pitch is still handed back. The interval runs from the old note to the new
    // one; swapping the arguments would reverse the motion.
    if (! from.isRest() && ! motion.to.isRest())
        motion.interval = juce::String (IntervalWord::between (from, motion.to).describe (TextStyles::words));
    return motion;
}

// Each rule starts with a space because explainParallels appends it directly after a full stop. An
// id without a rule gives an empty string, so the sentence that follows still joins up correctly.
const char* parallelRule (int id)
{
    switch (id)
    {
        case 513: return " Parallel octaves occur when two voices, separated by an octave, move melodically by the same interval from one chord to the next.";
        case 514: return " Parallel fifths occur when two voices, separated by a perfect fifth, move melodically by the same interval from one chord to the next.";
        case 515: return " Parallel unisons occur when two voices, separated by a unison, move melodically by the same interval from one chord to the next.";
        case 516: return " Direct octaves occur when the soprano leaps and the bass moves in similar motion to an octave.";
        case 517: return " Direct fifths occur when the soprano leaps and the bass moves in similar motion to a perfect fifth.";
        case 518: return " Direct unisons occur when the soprano leaps and the bass moves in similar motion to a unison.";
        case 524: return " Contrary octaves occur when non-parallel motion between two voices produce consecutive octaves from one chord to the next.";
        case 525: return " Contrary fifths occur when non-parallel motion between two voices produce consecutive fifths from one chord to the next.";
        case 526: return " Contrary unisons occur when non-parallel motion between two voices produce consecutive unisons, or involve an octave and unison, from one chord to the next.";
        default:  return "";
    }
}

// Here a1 is not a voice: for ids 977, 979 and 523 it selects which sentence applies, and the
// other ids ignore it. An unknown id or selector gives an empty string, which leaves only the
// error's label in the explanation.
const char* chromaticSentence (int id, int a1)
{
    switch (id)
    {
        case 976: return ". The Neapolitan chord is a major chord built on the lowered second scale degree. This chord is typically found in first inversion, that is, with the fourth scale degree in the bass, and with that bass note doubled.";
        case 978: return " The Neapolitan sixth chord should not contain a doubled root because its proper resolution (typically by step downward to the first scale degee or by a diminished third to the leading tone) would then involve parallel octaves.";
        case 522: return ". The lowered second scale degree of the Neapolitan sixth chord must resolve downward.";
        case 977:
            switch (a1)
            {
                case 0: return ". The Augmented sixth chord must contain the interval of an augmented sixth between the lowest voice and one of the upper voice.";
                case 1: return ". The Augmented sixth chord should resolve to either a (tonic) six-four chord or a root-position dominant chord.";
                case 2: return ". The German Augmented sixth chord should not resolve directly to the dominant chord because proper voice leading would then involve parallel fifths between the bass and the note a perfect fifth above that";
                default: return "";
            }
        case 979:
            switch (a1)
            {
                case -1: return ". The lowest tone of the Augmented Sixth Chord should not be doubled because its proper resolution a half-step downward would then involve parallel octaves or unisons.";
                case 1:  return ". The augmented sixth tone in the Augmented Sixth Chord should not be doubled because its proper resolution a half-step up would then involve parallel octaves or unisons.";
                case 2:  return ". In the Italian Augmented Sixth Chord the third above the bass should be doubled.";
                default: return "";
            }
        // For selectors beyond 1 and -1, the sign tells where the chord goes: negative means the
        // tonic six-four chord, positive the dominant. So -2 and 2 are the Italian sixth moving to
        // each of them, while 5 and 6 are the French sixth going to the dominant. The German forms
        // have only negative selectors (-3, -4, -7 and -8), and 3 or 4 yields no sentence.
        case 523:
            switch (a1)
            {
                case -1: return ". The minor sixth scale degree in the Augmented Sixth chord should resolve down by half-step.";
                case 1:  return ". The raised fourth scale degree in the Augmented Sixth chord should resolve up by half-step.";
                case -2: return ". When the Italian Augmented Sixth chord moves to the tonic 64 chord, one of the doubled tonic tones should remain as a common tone and the other should move up to the third of the tonic 64 chord.";
                case 2:  return ". When the Italian Augmented Sixth chord moves to the dominant chord, one of the doubled (tonic) tones should descend by half-step to the third of the dominant chord and the other should move up a whole-step to the fifth of the dominant chord.";
                case -3: return ". When the German Augmented Sixth chord moves to the tonic 64 chord the third above the bass is a common tone and should be repeated in the same voice.";
                case -4: return ". When the German Augmented Sixth chord moves to the tonic 64 chord the fifth above the bass should become the third of the minor tonic chord or, less often, move an augmented unison up to become the third of the major tonic chord.";
                case -5: return ". When a French Augmented Sixth chord moves to the tonic 64 chord the third above the bass is a common tone and should be repeated in the same voice.";
                case -6: return ". When a French Augmented Sixth chord moves to the tonic 64 chord the augmented fourth above the bass should move up a step to the third of the tonic chord.";
                case 5:  return ". When a French Augmented Sixth chord moves to the dominant chord the third above the bass shuld descend by half-step to the third of the dominant chord.";
                case 6:  return ". When a French Augmented Sixth chord moves to the dominant chord the augmented fourth above the bass is a common tone and should be repeated in the same voice.";
                case -7: return ". When an enharmonically spelled German Augmented Sixth chord moves to the tonic 64 chord the third above the bass is a common tone and should be repeated in the same voice.";
                case -8: return ". When an enharmonically spelled German Augmented Sixth chord moves to the tonic 64 chord the fifth above the bass should move up a half-step to the third of the major tonic chord.";
                default: return "";
            }
        default: return "";
    }
}
} // namespace

juce::String explainError (const HarmonyAnalysis& analysis, const AnalysisError& error, const Sonority& p)
{
    // The builders for several ids switch on the id again, so a new id needs a case here and also
    // its own text in the builder; with only the case here it would get that builder's default
    // wording.
    switch (error.id)
    {
        case 357: case 358:
            return explainCrossingOrOverlap (analysis, error, p);
        case 360:
            return explainSpacing (analysis, error, p);
        case 513: case 514: case 515: case 516: case 517: case 518: case 524: case 525: case 526:
            return explainParallels (analysis, error, p);
        case 519: case 520:
            return explainMelodic (analysis, error, p);
        case 521: case 969: case 970: case 971: case 972: case 973: case 974: case 975:
            return explainChordMembers (error, p);
        case 522: case 523: case 976: case 977: case 978: case 979:
            return explainChromaticChord (error);
        case 527:
            return explainOuterLeadingTone (error, p);
        default:
            return "Sorry, no explanation for " + getErrorLabel (error.id, false) + ".";
    }
}

juce::String explainCrossingOrOverlap (const HarmonyAnalysis& analysis, const AnalysisError& error, const Sonority& p)
{
    const int a1 = error.getArgument1(), a2 = error.getArgument2();
    juce::String text = getErrorLabel (error.id, false) + " between " + voiceText (analysis, p, a1) + " and "
                      + voiceText (analysis, p, a2) + ". ";
    if (error.id == 357)
    {
        // For a crossing both notes sound together in p, so the direction comes from comparing
        // their pitches, not from the order of the voices.
        const bool above = p.pitch (a1) > p.pitch (a2);
        return text + "Voice crossing occurs when a lower voice is higher than an upper voice, or vice versa."
             + " In this case the note " + symbolPitch (p, a1) + " in " + voiceText (analysis, p, a1) + " is "
             + (above ? "above" : "below") + " the note " + symbolPitch (p, a2) + " in " + voiceText (analysis, p, a2) + ".";
    }
    // An overlap compares a1's note in p with the note a2 had earlier, so the pitch quoted for a2
    // comes from a previous sonority. If no earlier different note exists, a2's note in p is
    // quoted instead.
    const Sonority* earlier = p.findPrevious (Sonority::otherNoteInVoice, a2);
    const juce::String other = earlier != nullptr ? symbolPitch (*earlier, a2) : symbolPitch (p, a2);
    // The direction comes from the voice indexes, which count upward from the bass at 0. With a1 =
    // 1 and a2 = 2, the lower voice has risen, so the text says "above"; with a1 = 3 and a2 = 2,
    // the upper voice has dropped, so it says "below".
    return text + "Voice overlap occurs when a lower voice moves above an upper voice from the previous chord, or vice versa."
         + " In this case the note " + symbolPitch (p, a1) + " in " + voiceText (analysis, p, a1) + " is "
         + (a2 < a1 ? "below" : "above") + " the note " + other + " in " + voiceText (analysis, p, a2) + ".";
}

juce::String explainSpacing (const HarmonyAnalysis& analysis, const AnalysisError& error, const Sonority& p)
{
    const int a1 = error.getArgument1(), a2 = error.getArgument2();
    // The label is the subject of this sentence, so its wording has to read well before "is more
    // than an octave". The distance itself is not measured here; it is taken from the error having
    // been raised.
    return getErrorLabel (error.id, false) + " is more than an octave between the note " + symbolPitch (p, a1) + " in "
         + voiceText (analysis, p, a1) + " and the note " + symbolPitch (p, a2) + " in " + voiceText (analysis, p, a2)
         + ". Intervals larger than an octave should only occur between the bass and tenor.";
}

juce::String explainParallels (const HarmonyAnalysis& analysis, const AnalysisError& error, const Sonority& p)
{
    const int a1 = error.getArgument1(), a2 = error.getArgument2();
    // The two motions are looked up separately because the voices may move by differently spelled
    // or directed intervals, as in the contrary cases, and the text quotes both.
    const Motion m1 = motionToNextDifferentNote (p, a1);
    const Motion m2 = motionToNextDifferentNote (p, a2);
    return getErrorLabel (error.id, false) + " between " + voiceText (analysis, p, a1) + " and " + voiceText (analysis, p, a2)
         + "." + parallelRule (error.id) + " In this case " + voiceText (analysis, p, a1) + " moves by " + m1.interval
         + " from " + symbolPitch (p, a1) + " to " + pitchText (m1.to, TextStyles::letters) + " and "
         + voiceText (analysis, p, a2) + " moves by " + m2.interval + " from " + symbolPitch (p, a2) + " to "
         + pitchText (m2.to, TextStyles::letters) + ".";
}

juce::String explainMelodic (const HarmonyAnalysis& analysis, const AnalysisError& error, const Sonority& p)
{
    const int a1 = error.getArgument1();
    const Motion m = motionToNextDifferentNote (p, a1);
    // The article is chosen from the id, not from the interval's text: id 519 takes "a", as before
    // "diminished fifth", and any other id takes "an", as before "augmented second". A new id sent
    // here needs its article checked.
    return getErrorLabel (error.id, false) + " in " + voiceText (analysis, p, a1) + "."
         + (error.id == 519 ? " In this case a " : " In this case an ") + m.interval + " is formed when "
         + voiceText (analysis, p, a1) + " moves from " + symbolPitch (p, a1) + " to "
         + pitchText (m.to, TextStyles::symbols) + ".";
}

// Works on the chord as a whole and names no voices, which is why it needs no analysis. The
// default is reached only when this is called directly with another id, since every id that
// explainError sends here has its own case.
juce::String explainChordMembers (const AnalysisError& error, const Sonority& p)
{
    const juce::String label = getErrorLabel (error.id, false);
    switch (error.id)
    {
        case 969:
        {
            // An unrecognised chord has no quality or inversion to describe, so the notes
            // themselves are listed.
            std::vector<PitchWord> pitches;
            p.collectPitches (pitches);
            return label + ". The notes " + juce::String (pitchListText (pitches)) + " are not recognized as a chord.";
        }
        // These four ids share one text; what sets them apart is the label, and the description of
        // the chord shows its quality, inversion and absent members.
        case 970: case 971: case 972: case 973:
            return label + " of chord. In this case the chord is a " + describeChordMembers (p.chord()) + ".";
        case 974:
            return label + " in chord.  Doubled leading tones may cause parallel octaves when resolved.";
        case 975:
            return label + " of chord. Seventh tones should not be doubled since their proper resolution would then involve parallel octaves.";
        case 521:
            return label + " of chord. Seventh tones typically resolve downward by step to the third or fifth of the next chord.";
        default:
            return "Sorry, no explanation for " + label + ".";
    }
}

juce::String explainChromaticChord (const AnalysisError& error)
{
    return getErrorLabel (error.id, false) + chromaticSentence (error.id, error.getArgument1());
}

juce::String explainOuterLeadingTone (const AnalysisError& error, const Sonority& p)
{
    const int a1 = error.getArgument1();
    // Voice index 0 is the bass and every other index is called the soprano, so only errors about
    // an outer voice make sense here.
    const juce::String w = a1 != 0 ? "soprano" : "bass";
    juce::String text = getErrorLabel (error.id, false) + " in the " + w
                      + " voice. A leading tone in an outer voice normally resolves up a minor second to the note of resolution";
    // Looks at the sonority directly after p, not at the voice's next different note. At the end
    // of the music there is none, so the clause is left out and the sentence closes after the
    // general rule.
    if (const Sonority* s = p.next())
        text += " but in this case the " + w + " moved to " + symbolPitch (*s, a1);
    return text + ".";
}

//==============================================================================
juce::String chordQualityName (const ChordCode& chord)
{
    const juce::String triadWord = chordQualityToText (static_cast<ChordQualityCode> (chord.triadQuality()), TextStyles::words);
    // The size class is tested by bit: 4 marks a triad and 8 a seventh chord. A chord with neither
    // falls through to an empty name.
    if ((chord.sizeClass() & 4) != 0)
        return triadWord + " triad";
    if ((chord.sizeClass() & 8) != 0)
    {
        // These chords have a customary short name, so the general form, which gives triad and
        // seventh quality separately, is kept for the rest. A major triad with a minor seventh
        // becomes "major/minor seventh", while majorSeventh is just "major seventh" instead of
        // naming the quality twice.
        switch (chord.code())
        {
            case ChordType::majorSeventh: case ChordType::minorSeventh: case ChordType::diminishedSeventh:
                return triadWord + " seventh";
            case ChordType::halfDiminishedSeventh:
                return "half-diminished seventh";
            case ChordType::germanSixth: case ChordType::swissSixth: case ChordType::frenchSixth:
                return "augmented sixth";
            default:
                return triadWord + "/"
                     + chordQualityToText (static_cast<ChordQualityCode> (chord.seventhQuality()), TextStyles::words)
                     + " seventh";
        }
    }
    return {};
}

juce::String inversionName (const ChordCode& chord, TextStyle style)
{
    // Augmented sixth chords get no inversion name in either style, so this test must come before
    // the size class is looked at.
    if (chord.isAugmentedSixthChord())
        return {};
    // Only the form bits of the style are compared, so other flags combined with it do not turn
    // words into figures. Any form other than words gives figured-bass numbers.
    const bool words = (style & TextStyles::formMask) == TextStyles::words;
    if ((chord.sizeClass() & 4) != 0)
    {
        // Inversion codes count from 1 for root position, so 2 is the first inversion. For triads
        // every code not listed counts as root position, whose figure is empty; an empty figure
        // therefore does not prove that the inversion is unknown.
        switch (chord.inversion())
        {
            case 2:  return words ? "first inversion" : "6";
            case 3:  return words ? "second inversion" : "64";
            case 15: return "5*";
            default: return words ? "root position" : "";
        }
    }
    if ((chord.sizeClass() & 8) != 0)
    {
        // Unlike triads, seventh chords list root position explicitly, with the figure 7, and an
        // unlisted code gives an empty result.
        switch (chord.inversion())
        {
            case 1:  return words ? "root position" : "7";
            case 2:  return words ? "first inversion" : "65";
            case 3:  return words ? "second inversion" : "43";
            case 4:  return words ? "third inversion" : "42";
            case 15: return "7*";
            default: return {};
        }
    }
    return {};
}

// Builds a phrase that fits after "the chord is a". A minor triad with inversion code 2 and
// missing mask 4 becomes "minor triad in first inversion without a fifth".
juce::String describeChordMembers (const ChordCode& chord)
{
    juce::String text = chordQualityName (chord);
    const juce::String inversion = inversionName (chord, TextStyles::words);
    // The inversion can be empty, as for augmented sixth chords, and then the word "in" must be
    // dropped too.
    if (inversion.isNotEmpty())
        text += " in " + inversion;
    if (chord.missingMembers() != 0)
    {
        // The order is fixed by the mask: bit 0 is the root and bit 3 the seventh. A mask of 5 has
        // bits 0 and 2 set and so reads "without a root and fifth".
        static const char* const names[] = { "root", "third", "fifth", "seventh" };
        juce::StringArray missing;
        for (int m = 0; m < 4; ++m)
            if ((chord.missingMembers() & (1 << m)) != 0)
                missing.add (names[m]);
        text += " without a " + missing.joinIntoString (" and ");
    }
    return text;
}
