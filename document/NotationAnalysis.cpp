// The notation element's analysis run and the display of its results: annotations under
// the notes, error markup, highlights and the explanation line.

#include "analysis/AnswerLineParsers.h"
#include "analysis/HarmonyChecker.h"
#include "analysis/graph/AnalysisStorage.h"
#include "document/Document.h"
#include "document/Veltrana2DocumentProxy.h"
#include "document/Vl2NotationFlow.h"
#include "engraving/HouseMarkupSwitches.h"
#include "music/graph/NamedValues.h"

#include <iostream>

namespace
{
// Walks the parser over the music and makes the entries.
template <class Parser, class Result>
void parse (const menc::Music& music, Result& result, const graph::MarkupSwitches& switches)
{
    {
        // The parser is confined to this inner block, so it is destroyed before the result builds
        // its entries.
        Parser parser (music, result);
        parser.walk();
    }
    // The entries must exist before the next call, which reads them to store them on the graph.
    result.buildEntries();
    graph::storeAnalysisOnGraph (result.entries, result.sonorities, &switches);
}

std::vector<graph::AnalysisToken*> analysisTokensOf (const menc::Music& music)
{
    // The tokens are gathered into a list first, so a caller can delete what hangs on them without
    // disturbing a walk of the graph.
    std::vector<graph::AnalysisToken*> tokens;
    graph::collectAnalysisTokens (music.getTop(), tokens);
    return tokens;
}
} // namespace

// Runs the engine chosen by analysisType, stores its results on the graph and then refreshes the
// annotations from the house settings. It does nothing without music or when the type is 0, and it
// does not request a relayout itself.
void Vl2NotationFlow::runAnalysis()
{
    menc::Music* music = getMusic();
    if (music == nullptr || analysisType == 0)
        return;

    const modern::HouseMarkupSwitches switches (*house);
    // Masks the two non-harmonic-tone settings for this one refresh. The blank analysis clears it,
    // which hides them without changing the house's own values.
    bool labels = true;
    switch (analysisEngineFor (analysisType))
    {
        case AnalysisEngine::harmonyChecker:
        {
            HarmonyChecker checker (analysisSettings);
            checker.run (*music, static_cast<std::int16_t> (Type));
            graph::storeAnalysisOnGraph (checker.getEntries(), checker.getSonorities(), &switches);
            break;
        }
        case AnalysisEngine::chordSymbols:
        {
            mtw::ChordSymbolAnalysis result;
            parse<mtw::GraphToChordSymbolAnalysisParser> (*music, result, switches);
            // These writes to the house outlast the run: applyAnnotationSettings and annotateNote
            // read the same fields later.
            house->showNHTLabels = house->showNHTColor = false;
            break;
        }
        case AnalysisEngine::intervals:
        {
            mtw::IntervalAnalysis result;
            parse<mtw::GraphToIntervalAnalysisParser> (*music, result, switches);
            house->showNHTLabels = house->showNHTColor = house->showChordMembers = false;
            break;
        }
        case AnalysisEngine::blank:
        {
            mtw::BlankAnalysis result;
            parse<mtw::GraphToBlankAnalysisParser> (*music, result, switches);
            house->showChordMembers = false;
            labels = false;
            break;
        }
        case AnalysisEngine::notes:
        case AnalysisEngine::scaleDegrees:
        {
            // Two engines share this class; the flag is true for scale degrees and false for
            // notes.
            mtw::NoteAndDegreeAnalysis result (analysisEngineFor (analysisType) == AnalysisEngine::scaleDegrees);
            parse<mtw::GraphToNoteAndDegreeAnalysisParser> (*music, result, switches);
            house->showNHTLabels = house->showNHTColor = house->showChordMembers = false;
            break;
        }
        case AnalysisEngine::none:
        default:
            std::cout << "Unknown analysis type " << analysisType << "; no analysis was run." << std::endl;
            // Returning here skips the refresh below, so the annotations stay as they were.
            return;
    }

    graph::refreshAnnotations (dynamic_cast<graph::Island*> (music->getTop()), labels && house->showNHTLabels,
                               labels && house->showNHTColor, house->showChordMembers, house->nonHarmonicColor);
}

// Shows changed house settings on results already stored, without running an analysis. With
// relayout false, no layout is requested here.
void Vl2NotationFlow::applyAnnotationSettings (bool relayout)
{
    if (menc::Music* music = getMusic())
        graph::refreshAnnotations (dynamic_cast<graph::Island*> (music->getTop()), house->showNHTLabels,
                                   house->showNHTColor, house->showChordMembers, house->nonHarmonicColor);
    if (relayout)
        requestRelayout (false, nullptr);
}

// Does the same for a single note, and leaves any relayout to the caller.
void Vl2NotationFlow::annotateNote (graph::NoteNode* note)
{
    graph::refreshAnnotations (note, house->showNHTLabels, house->showNHTColor, house->showChordMembers,
                               house->nonHarmonicColor);
}

// Chooses again which markup of each container is visible under the house's current switches; the
// markup itself is kept and no layout is requested.
void Vl2NotationFlow::refreshErrorMarkup()
{
    const menc::Music* music = getMusic();
    if (music == nullptr)
        return;
    const modern::HouseMarkupSwitches switches (*house);
    for (graph::AnalysisToken* token : analysisTokensOf (*music))
        if (graph::MarkupTokenContainer* container = token->markupContainer())
            graph::MarkupTokenContainer::selectVisibleMarkup (container, &switches);
}

void Vl2NotationFlow::clearHighlights()
{
    if (const menc::Music* music = getMusic())
        for (graph::AnalysisToken* token : analysisTokensOf (*music))
            graph::lookupNamedValue (*token, "Highlighted") = juce::String();
    // Requested even when there is no music and nothing was cleared.
    requestRelayout (false, nullptr);
}

void Vl2NotationFlow::clearAnalysisMarkup()
{
    const menc::Music* music = getMusic();
    if (music == nullptr)
        return;
    bool removed = false;
    for (graph::AnalysisToken* token : analysisTokensOf (*music))
        if (graph::MarkupTokenContainer* container = token->markupContainer())
        {
            // The markup is cleared while the container still exists; after the delete the pointer
            // must not be used again.
            container->clearMarkup();
            delete container; // its links go with it
            removed = true;
        }
    // A score that had no markup containers is not laid out again.
    if (removed)
        requestRelayout (false, nullptr);
}

bool Vl2NotationFlow::hasIncompleteItems() const
{
    // Keeps the low four bits, of which just the values 1 and 3 go on to the check. A Type of 19
    // (16 + 3) gives 3 and is checked; 18 gives 2 and returns false.
    const int side = Type & 15;
    const menc::Music* music = getMusic();
    if ((side != 1 && side != 3) || music == nullptr)
        return false;
    for (const graph::AnalysisToken* token : analysisTokensOf (*music))
    {
        // Tokens of columns without a sonority (clefs, barlines) ask for no answer.
        if (token->automaticAnalysisNumber() < 0)
            continue;
        const AnalysisEntry& shown = token->analysisForDisplay();
        // An item is incomplete when it can be graded, was not skipped and is still empty; the
        // first one found settles the answer.
        if (token->isGradable() && ! shown.isSkipped() && shown.isEmpty())
            return true;
    }
    return false;
}

// Builds a tip coloured by severity and hands it to the document's manager. Severities other than
// 2, 3 and 4 come out white, and without a proxy or a manager the tip is dropped silently.
void Vl2NotationFlow::showAnnotation (int severity, const juce::String& text)
{
    AnnotationTip tip;
    tip.severity = severity;
    tip.text = text;
    switch (severity)
    {
        case 4:  tip.colour = house->errorColor; break;
        case 3:  tip.colour = house->warningColor; break;
        case 2:  tip.colour = house->remarkColor; break;
        default: tip.colour = colours::white; break;
    }
    // The prefix is added for severity 4 in documents with a letter grade. The last test keeps it
    // from doubling: "Wrong note" becomes "Error: Wrong note", while a text that already starts
    // with the prefix stays as it is.
    if (severity == 4 && documentProxy != nullptr && documentProxy->hasLetterGrade() && ! text.startsWith ("Error: "))
        tip.text = "Error: " + text;

    if (documentProxy != nullptr)
        if (auto* manager = documentProxy->getDocument().getManager())
            manager->showAnnotationTip (tip);
}

void Vl2NotationFlow::hideAnnotation()
{
    // The same two null checks as in showAnnotation, so hiding is harmless when no tip could have
    // been shown.
    if (documentProxy != nullptr)
        if (auto* manager = documentProxy->getDocument().getManager())
            manager->hideAnnotationTip();
}
