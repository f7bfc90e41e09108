// The notation element's analysis run over its score and the display of the results.

#include "document/Document.h"
#include "support/FileContext.h"
#include "document/NotationHost.h"
#include "document/Veltrana2DocumentProxy.h"
#include "document/Vl2NotationFlow.h"

#include "analysis/graph/AnalysisStorage.h"
#include "document/DocumentTestSupport.h"
#include "engraving/PieceFixtures.h"
#include "music/graph/NamedValues.h"
#include "RecordingNotationHost.h"

#include <gtest/gtest.h>

namespace document_notation_analysis_test
{

namespace
{
using Flow = Vl2NotationFlow;

// C3-G3 to D3-A3 in bass and tenor: parallel fifths, and octaves with the soprano.
const char* const fifths = "key: C major\nS: C5 D5 C5 B4 |\nA: E4 F4 E4 D4 |\nT: G3 A3 G3 G3 |\nB: C3 D3 C3 G2 |\n";

using RecordingHost = RecordingNotationHost;

// Keeps each tip it is asked to show, in order, so a test can read the latest one with
// tips.back(); hide requests carry no data and are only counted.
class TipManager : public doctest::FakeManager
{
public:
    void showAnnotationTip (const AnnotationTip& tip) override { tips.push_back (tip); }
    void hideAnnotationTip() override { ++hides; }
    std::vector<AnnotationTip> tips;
    int hides = 0;
};

// One flow with a recording host attached. The host is declared before the flow and so is
// destroyed after it, and the destructor clears hostArea as well, because the flow is reference
// counted and another holder could keep it alive beyond the host.
struct Element
{
    explicit Element (const char* progression = fifths, Veltrana2DocumentProxy* proxy = nullptr)
        : flow (new Flow (piecetest::context(), proxy, piecetest::musicOf (progression)))
    {
        flow->hostArea = &host;
        // All four severities are switched on so that no markup is filtered out unless a test
        // turns a switch off itself.
        flow->house->showErrors = flow->house->showWarnings = flow->house->showRemarks = flow->house->showComments = true;
    }
    ~Element() { flow->hostArea = nullptr; }

    // Every token of the analysis row (one per column: clefs, keys, meters, barlines too).
    std::vector<graph::AnalysisToken*> allTokens() const
    {
        // Collected from the tree on each call, so it also works before an analysis, when no token
        // has notes yet.
        std::vector<graph::AnalysisToken*> list;
        graph::collectAnalysisTokens (flow->getMusic()->getTop(), list);
        return list;
    }
    // The tokens of the instants with notes, after an analysis run.
    std::vector<graph::AnalysisToken*> tokens() const
    {
        std::vector<graph::AnalysisToken*> list;
        // A run is what fills noteNodes. Before one, or after a run with a type that analyses
        // nothing, this list is empty.
        for (auto* token : allTokens())
            if (! token->noteNodes.isEmpty())
                list.push_back (token);
        return list;
    }
    void run()
    {
        // GoogleTest allows one capture of standard output at a time, so run must not be called
        // inside another capture. The text of the latest run replaces that of the one before.
        testing::internal::CaptureStdout();
        flow->runAnalysis();
        output = testing::internal::GetCapturedStdout();
    }

    RecordingHost host;
    Flow::Ptr flow;
    std::string output;
};

TEST (NotationAnalysis, HarmonicAnalysisStoresEntriesNotesAndMarkup)
{
    Element e;
    e.run();
    const auto tokens = e.tokens();
    // The progression has four chords in one bar, so four tokens have notes; those of the clef,
    // key, meter and barlines are filtered out.
    ASSERT_EQ (tokens.size(), 4u);
    for (auto* token : tokens)
    {
        EXPECT_EQ (token->noteNodes.size(), 4);
        EXPECT_EQ (token->codes.size(), 4);
        EXPECT_NE (token->automaticAnalysis.getChordType().code(), 0) << "every instant is a chord";
    }
    // The parallels from the first instant mark the first two instants' notes.
    graph::MarkupTokenContainer* container = tokens[0]->markupContainer();
    ASSERT_NE (container, nullptr);
    // The flag is needed because the loop below checks nothing when no markup has an id in the
    // range, and would then pass without a parallel having been found.
    bool parallels = false;
    for (auto* markup : container->markupTokens)
        if (markup->annotation.id >= 513 && markup->annotation.id <= 518)
        {
            parallels = true;
            ASSERT_EQ (markup->notes.size(), 4);
            // The markup belongs to the first instant but refers to notes of both. The
            // annotation's first argument is a voice index into noteNodes, and that voice's note
            // in the first chord comes before its note in the second.
            EXPECT_EQ (markup->notes[0], tokens[0]->noteNodes[markup->annotation.getArgument1()]);
            EXPECT_EQ (markup->notes[1], tokens[1]->noteNodes[markup->annotation.getArgument1()]);
        }
    EXPECT_TRUE (parallels);
}

TEST (NotationAnalysis, TypeZeroAndUnknownTypesLeaveTheTokens)
{
    for (std::int16_t type : { std::int16_t (0), std::int16_t (7), std::int16_t (-3) })
    {
        Element e;
        e.flow->analysisType = type;
        // The number is planted before the run in each token, those without notes too, so that any
        // token the run writes to would no longer read 77.
        for (auto* token : e.allTokens())
            token->automaticAnalysis.setSonorityNumber (77);
        e.run();
        for (auto* token : e.allTokens())
        {
            EXPECT_EQ (token->automaticAnalysis.getSonorityNumber(), 77);
            EXPECT_EQ (token->noteNodes.size(), 0);
        }
        // Type 0 means no analysis and is silent, while a type outside the known ones, such as 7
        // or -3, prints something and likewise leaves the score alone.
        EXPECT_EQ (e.output.empty(), type == 0) << e.output;
    }
}

TEST (NotationAnalysis, SwitchesTheTypeTurnsOffPersistInTheElement)
{
    struct Case
    {
        std::int16_t type;
        bool labels, colour, chordMembers;
    };
    // The three flags are what is left of switches that all start on: type 1 keeps the three, type
    // 2 keeps only the chord members, type 4 turns off only those, and types 3, 5 and 6 turn off
    // all three.
    for (const Case c : { Case { 1, true, true, true }, Case { 2, false, false, true }, Case { 3, false, false, false },
                          Case { 4, true, true, false }, Case { 5, false, false, false }, Case { 6, false, false, false } })
    {
        Element e;
        e.flow->analysisType = c.type;
        e.flow->house->showNHTLabels = e.flow->house->showNHTColor = e.flow->house->showChordMembers = true;
        e.run();
        EXPECT_EQ (e.flow->house->showNHTLabels, c.labels) << c.type;
        EXPECT_EQ (e.flow->house->showNHTColor, c.colour) << c.type;
        EXPECT_EQ (e.flow->house->showChordMembers, c.chordMembers) << c.type;
        EXPECT_EQ (e.tokens().size(), 4u) << c.type;
    }

    // The stored element keeps the switch off.
    Element e;
    // Type 3 turns the chord members off during the run, so the false read back below was written
    // by the run and not by the test.
    e.flow->analysisType = 3;
    e.flow->house->showChordMembers = true;
    e.run();
    juce::MemoryOutputStream out;
    ASSERT_TRUE (writeNotationPayload (out, e.flow.get()));
    Flow::Ptr loaded (new Flow (piecetest::context(), nullptr));
    // The stream reads the bytes in place without copying them, so out has to stay alive and
    // unchanged until the payload is read.
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    NotationArchiveContext context { &piecetest::context(), nullptr };
    testing::internal::CaptureStdout();
    ASSERT_TRUE (readNotationPayload (in, *loaded, &context, *fileContext (in)));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE (loaded->house->showChordMembers);
    EXPECT_EQ (loaded->analysisType, 3);

    // A loaded score keeps its notes but not their words: annotating gives no labels and
    // reads nothing past the empty word list.
    std::vector<graph::AnalysisToken*> tokens, all;
    graph::collectAnalysisTokens (loaded->getMusic()->getTop(), all);
    for (auto* token : all)
        if (! token->noteNodes.isEmpty())
            tokens.push_back (token);
    ASSERT_EQ (tokens.size(), 4u);
    EXPECT_EQ (tokens[0]->noteNodes.size(), 4);
    EXPECT_EQ (tokens[0]->codes.size(), 0);
    // Both switches are turned on again, since with them off an empty annotation would say nothing
    // about the missing words.
    loaded->house->showNHTLabels = loaded->house->showChordMembers = true;
    loaded->applyAnnotationSettings (false);
    EXPECT_EQ (graph::lookupNamedValue2 (*tokens[0]->noteNodes[0], "Annotation"), "");
}

TEST (NotationAnalysis, BlankAnalysisClearsEveryAnnotation)
{
    Element e;
    e.run(); // harmonic analysis first: chord members labelled
    e.flow->house->showChordMembers = true;
    e.flow->applyAnnotationSettings (false);
    auto* note = e.tokens()[0]->noteNodes[0];
    // Proves that there is a label to remove; otherwise the empty annotations expected below could
    // come from a note that had none to begin with.
    ASSERT_NE (graph::lookupNamedValue2 (*note, "Annotation"), "");

    e.flow->analysisType = 4;
    // Type 4 leaves these two switches on, so the empty annotations and default colours come from
    // the analysis and not from switches that are off.
    e.flow->house->showNHTLabels = e.flow->house->showNHTColor = true;
    e.run();
    for (auto* token : e.tokens())
        for (auto* n : token->noteNodes)
        {
            EXPECT_EQ (graph::lookupNamedValue2 (*n, "Annotation"), "");
            EXPECT_EQ (n->colour, ColourRGBA());
        }
}

TEST (NotationAnalysis, AnnotateNoteFollowsItsCustomText)
{
    Element e;
    e.flow->house->showChordMembers = e.flow->house->showNHTLabels = true;
    e.run();
    auto* note = e.tokens()[2]->noteNodes[1];
    // lookupNamedValue gives a reference that can be assigned to, while lookupNamedValue2 is used
    // for reading and gives an empty text where there is no value.
    graph::lookupNamedValue (*note, "CustomAnnotation") = "mine";
    e.flow->annotateNote (note);
    EXPECT_EQ (graph::lookupNamedValue2 (*note, "Annotation"), "mine");
    // The word is recognised in any mixture of cases and suppresses the label instead of being
    // shown as text.
    graph::lookupNamedValue (*note, "CustomAnnotation") = "nOnE";
    e.flow->annotateNote (note);
    EXPECT_EQ (graph::lookupNamedValue2 (*note, "Annotation"), "");
    // The host has been attached since before the run, so neither the analysis nor annotateNote
    // asks it for a new layout.
    EXPECT_EQ (e.host.restarts, 0);
}

TEST (NotationAnalysis, ErrorMarkupFollowsTheSeveritySwitches)
{
    Element e;
    e.run();
    auto tokens = e.tokens();
    // Removes what the run itself found, so that the container built below is the only one and its
    // indices are known.
    e.flow->clearAnalysisMarkup();
    // A warning and an error on the second instant.
    auto* container = new graph::MarkupTokenContainer;
    container->setParentAnalysisToken (tokens[1]);
    for (ErrorSeverity severity : { ErrorSeverity (3), ErrorSeverity (4) })
    {
        auto* markup = new graph::MarkupToken;
        markup->annotation = AnalysisError (600, severity, 0, 0);
        graph::addMarkupToken (container, markup);
    }
    ASSERT_EQ (tokens[1]->markupContainer(), container);
    e.flow->refreshErrorMarkup();
    // validIndecies holds positions in markupTokens, not the tokens themselves. With both switches
    // on, the warning at 0 and the error at 1 are listed.
    EXPECT_EQ (container->validIndecies.size(), 2);

    e.flow->house->showWarnings = false;
    e.flow->refreshErrorMarkup();
    for (auto* token : e.tokens())
    {
        if (auto* c = token->markupContainer())
        {
            for (auto index : c->validIndecies)
                EXPECT_NE (c->markupTokens[index]->annotation.severity, 3);
        }
    }
    ASSERT_EQ (container->validIndecies.size(), 1);
    // The warning stays in markupTokens and only its index is dropped, so the error keeps position
    // 1 and does not move to 0.
    EXPECT_EQ (container->validIndecies[0], 1);
}

TEST (NotationAnalysis, ClearHighlightsAndMarkup)
{
    Element e;
    e.run();
    for (auto* token : e.tokens())
        graph::lookupNamedValue (*token, "Highlighted") = "1";
    e.flow->clearHighlights();
    for (auto* token : e.tokens())
        EXPECT_EQ (graph::lookupNamedValue2 (*token, "Highlighted"), "");
    // The highlights of all four tokens are cleared with a single request to the host, not one for
    // each token.
    EXPECT_EQ (e.host.restarts, 1);

    ASSERT_NE (e.tokens()[0]->markupContainer(), nullptr);
    e.flow->clearAnalysisMarkup();
    for (auto* token : e.tokens())
        EXPECT_EQ (token->markupContainer(), nullptr);
    EXPECT_EQ (e.host.restarts, 2);
    e.flow->clearAnalysisMarkup();
    EXPECT_EQ (e.host.restarts, 2) << "nothing removed, no relayout";
}

TEST (NotationAnalysis, IncompleteItemsOnlyForAnalysisAssessments)
{
    struct Case
    {
        AssessmentType type;
        bool incomplete;
    };
    // In this table the rows that can be incomplete are those with the lowest bit set, 0x11 and
    // 0x13; 0, 2 and 0x12 lack it.
    for (const Case c : { Case { 0, false }, Case { 0x11, true }, Case { 0x12, false }, Case { 0x13, true }, Case { 2, false } })
    {
        Element e;
        e.flow->Type = c.type;
        e.run();
        EXPECT_EQ (e.flow->hasIncompleteItems(), c.incomplete) << c.type;
        EXPECT_EQ (e.flow->hasEmptyGradableEntry(), c.incomplete) << c.type;
        // Answered or skipped everywhere: nothing is incomplete.
        for (auto* token : e.tokens())
            token->studentAnalysis.setInactive (true);
        // Marking the tokens that have notes is enough, so the tokens of clefs, barlines and the
        // like are not counted as unanswered.
        EXPECT_FALSE (e.flow->hasIncompleteItems()) << c.type;
    }
}

TEST (NotationAnalysis, ShowAnnotationColoursAndPrefix)
{
    // The order of these locals matters: the services point to the manager and the flow refers to
    // the document's proxy, so the element goes first, then the document, then the manager and the
    // fakes.
    doctest::Fakes fakes;
    TipManager manager;
    auto services = fakes.services();
    services.manager = &manager;
    Document document (services);
    Element e (fifths, &document.getDocumentProxy());
    const modern::House& h = *e.flow->house;

    struct Case
    {
        int severity;
        ColourRGBA colour;
    };
    // Severities 4, 3 and 2 take their colours from the element's own house style; 1 and 0 have
    // none there and are shown in white.
    for (const Case c : { Case { 4, h.errorColor }, Case { 3, h.warningColor }, Case { 2, h.remarkColor },
                          Case { 1, colours::white }, Case { 0, colours::white } })
    {
        e.flow->showAnnotation (c.severity, "Parallel fifths.");
        ASSERT_FALSE (manager.tips.empty());
        EXPECT_EQ (manager.tips.back().severity, c.severity);
        EXPECT_EQ (manager.tips.back().colour, c.colour);
        EXPECT_EQ (manager.tips.back().text, "Parallel fifths.");
    }

    juce::ValueTree report ("GradeReport");
    report.setProperty ("letterGrade", "B", nullptr);
    // The proxy is notified directly, without the report being part of the document. From here on
    // errors get a prefix, though the same call gave the bare text above.
    document.getDocumentProxy().valueTreePropertyChanged (report, "letterGrade");
    e.flow->showAnnotation (4, "Parallel fifths.");
    EXPECT_EQ (manager.tips.back().text, "Error: Parallel fifths.");
    // A text that already starts with the prefix is not given a second one.
    e.flow->showAnnotation (4, "Error: Parallel fifths.");
    EXPECT_EQ (manager.tips.back().text, "Error: Parallel fifths.");
    // Only severity 4 is prefixed; a warning keeps its text even with a grade present.
    e.flow->showAnnotation (3, "Hidden fifths.");
    EXPECT_EQ (manager.tips.back().text, "Hidden fifths.");

    e.flow->hideAnnotation();
    EXPECT_EQ (manager.hides, 1);
}
} // namespace

} // namespace document_notation_analysis_test
