#include "musicxml/MusicXmlMomentWalker.h"

#include "musicxml/MusicXmlDocument.h"

namespace menc
{
namespace
{
juce::String clefText (ClefCode clef) { return juce::String (clefName (clef)); }
juce::String keyText (KeyCodeValue key) { return juce::String (keyName (key, TextStyles::words)); }
juce::String meterText (MeterKindCode meter) { return juce::String (MeterKind::getName (meter, TextStyles::letters)); }
juce::String barlineText (BarlineCode barline) { return juce::String (barlineName (barline)); }
} // namespace

void MusicXmlMomentWalker::reportError (const juce::String& text)
{
    juce::String line = "Error: Xml Score Walker: ";
    if (measureIndex >= 0)
        line << "In measure " << (measureIndex + 1) << ": ";
    document.addError (line + text);
}

void MusicXmlMomentWalker::begin (const Score&)
{
    measureIndex = 0;
    errorLogStart = errorLog.length();
}

void MusicXmlMomentWalker::moment (const Score&, Ratio, const ScoreDataList& items)
{
    const ScoreData* first = nullptr;
    int at = 0;
    for (; at < items.size() && first == nullptr; ++at)
        first = items[at];
    if (first == nullptr)
    {
        reportError ("Score moment has no data. This should not happen!");
        return;
    }

    if (const auto* clef = dynamic_cast<const ClefData*> (first))
    {
        for (int i = at; i < items.size(); ++i)
            if (items[i] != nullptr && dynamic_cast<const ClefData*> (items[i]) == nullptr)
            {
                reportError ("Clef " + clefText (clef->type) + " is aligned with non-clef data.");
                break;
            }
    }
    else if (const auto* key = dynamic_cast<const KeyData*> (first))
    {
        for (int i = at; i < items.size(); ++i)
        {
            if (items[i] == nullptr)
                continue;
            const auto* other = dynamic_cast<const KeyData*> (items[i]);
            if (other == nullptr)
            {
                reportError ("Key " + keyText (key->type) + " is aligned with non-key data.");
                break;
            }
            if (other->type != key->type)
            {
                reportError ("Key " + keyText (key->type) + " is aligned with the different key " + keyText (other->type) + ".");
                break;
            }
        }
    }
    else if (const auto* meter = dynamic_cast<const MeterData*> (first))
    {
        for (int i = at; i < items.size(); ++i)
        {
            if (items[i] == nullptr)
                continue;
            const auto* other = dynamic_cast<const MeterData*> (items[i]);
            if (other == nullptr)
            {
                reportError ("Meter " + meterText (meter->type) + " is aligned with non-meter data.");
                break;
            }
            if (other->type != meter->type)
            {
                reportError ("Meter " + meterText (meter->type) + " is aligned with the different meter "
                             + meterText (other->type) + ".");
                break;
            }
        }
    }
    else if (const auto* barline = dynamic_cast<const BarlineData*> (first))
    {
        for (int i = at; i < items.size(); ++i)
        {
            if (items[i] == nullptr)
                continue;
            const auto* other = dynamic_cast<const BarlineData*> (items[i]);
            if (other == nullptr)
            {
                reportError ("Barline " + barlineText (barline->type) + " is aligned with non-barline data.");
                break;
            }
            if (other->type != barline->type)
            {
                reportError ("Barline " + barlineText (barline->type) + " is aligned with the different barline "
                             + barlineText (other->type) + ".");
                break;
            }
        }
        measureIndex += 1;
    }
}

void MusicXmlMomentWalker::scoreWalkerFinalize (const Score&, bool failed)
{
    measureIndex = -1;
    if (failed)
    {
        // The walk's report spans lines (one per voice and item); the message keeps it on one.
        juce::StringArray lines;
        lines.addLines (errorLog.substring (errorLogStart));
        lines.trim();
        lines.removeEmptyStrings();
        reportError (lines.joinIntoString (" "));
    }
}
} // namespace menc
