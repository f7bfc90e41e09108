/*
 * Builds the one-line trace of an entry by collecting "name: value" items in a fixed order and
 * joining them with commas. The helpers skip what is not set and take a suffix, so the same code
 * writes "key" for the first reading and "key2" for the second. The typed text comes last and is
 * joined outside the item list.
 */
#include "analysis/AnalysisEntry.h"
#include "analysis/ChordTables.h"
#include "analysis/ChordWords.h"

namespace
{
class ItemList
{
public:
    void add (const std::string& item)
    {
        // A separator goes in front of each item once there is text, so none is left at the end.
        if (! text.empty())
            text += ", ";
        text += item;
    }
    bool isEmpty() const noexcept { return text.empty(); }
    const std::string& get() const noexcept { return text; }

private:
    std::string text;
};

// Unlike keyCode(), this shows half a key too: a lone tonic C gives "tonic: C", or "tonic2: C"
// with the suffix "2", and a lone mode gives "mode". With neither, nothing is added.
void addKey (ItemList& items, PitchClass tonic, ModeCode mode, const char* suffix)
{
    const std::string s (suffix);
    if (tonic != PitchClasses::none)
    {
        if (mode != Mode::none)
            items.add ("key" + s + ": " + keyName (KeyCode::fromPitchClassAndMode (tonic, mode), TextStyles::words));
        else
            items.add ("tonic" + s + ": " + pitchClassToText (tonic, TextStyles::symbols));
    }
    else if (mode != Mode::none)
        items.add ("mode" + s + ": " + modeToText (mode, TextStyles::words));
}

void addChord (ItemList& items, const ChordCode& chord, const char* suffix)
{
    // Each part is tested by itself, so an incomplete chord still shows what it has. Inversion 0
    // means not given; root position has its own code and is listed.
    const std::string s (suffix);
    if (chord.triadQuality() != 0)
        items.add ("triad" + s + ": " + chordQualityToText (static_cast<ChordQualityCode> (chord.triadQuality()), TextStyles::letters));
    if (chord.seventhQuality() != 0)
        items.add ("seventh" + s + ": " + chordQualityToText (static_cast<ChordQualityCode> (chord.seventhQuality()), TextStyles::letters));
    if (chord.inversion() != 0)
        items.add ("inversion" + s + ": " + inversionWord (chord.inversion(), TextStyles::letters));
}

void addSecondDegree (ItemList& items, ScaleDegreeCode degree)
{
    if (degree != 0)
        items.add ("degree2: " + scaleDegreeToText (degree, TextStyles::words));
}
} // namespace

juce::String AnalysisEntry::dump (bool showEmptyText) const
{
    ItemList items;
    addKey (items, keyTonic, keyMode, "");
    if (pitch != PitchClasses::none)
        items.add ("pitch: " + pitchClassToText (pitch, TextStyles::symbols));
    if (octave != -1)
        items.add ("octave: " + octaveToText (octave));
    if (scaleDegree != 0)
        items.add ("degree: " + scaleDegreeToText (scaleDegree, TextStyles::words));
    addChord (items, chordType, "");

    if (isDirect())
        items.add ("direct=true");
    if (isPivot())
    {
        items.add (std::string ("pivot=") + (isPivotReinterpreted() ? "reinterpreted" : "true"));
        addKey (items, keyTonic2, keyMode2, "2");
        addSecondDegree (items, scaleDegree2);
        addChord (items, chordType2, "2");
    }
    // Not an else branch: an entry with both bits lists its second degree and chord twice. The
    // second key is shown only for a pivot.
    if (isSecondary())
    {
        items.add ("secondary=true");
        addSecondDegree (items, scaleDegree2);
        addChord (items, chordType2, "2");
    }

    if (chordFunction != 0)
        items.add ("function: " + harmonicFunctionToText (static_cast<HarmonicFunctionCode> (chordFunction), TextStyles::letters));
    if (chordUsage != 0)
        items.add ("usage: " + chordUsageWord (chordUsage, TextStyles::letters));
    if (metricStress != 0)
        items.add ("stress: " + std::to_string (metricStress));

    juce::String result = juce::String::fromUTF8 (items.get().c_str());
    // The comma is written only if items came before, so a lone typed V gives "inputText: 'V'".
    if (text.isNotEmpty())
        result += juce::String (items.isEmpty() ? "" : ", ") + "inputText: '" + text + "'";
    else if (showEmptyText)
        result += juce::String (items.isEmpty() ? "" : ", ") + "inputText: ''";

    // Reached with no text only if showEmptyText is false. Interval, points and errors have no
    // item here, so "Empty" does not imply isEmpty().
    return result.isEmpty() ? juce::String ("Empty") : result;
}
