// Reading a previous-generation document of about 20 pages into its object model: ten
// 50-measure four-part scores, ten questions, text boxes and images (target well under
// 80 ms); and converting the same file, as opening it does, into a current document
// (target well under 100 ms: the teacher waits for it at every open).

#include "bench/EngravingContexts.h"
#include "support/FileContext.h"
#include "analysis/graph/AnalysisToken.h"
#include "document/Vl2NotationFlow.h"
#include "document/Document.h"
#include "legacy/Vl2Archive.h"
#include "legacy/Vl2Import.h"
#include "music/ScoreFixtures.h"

#include <benchmark/benchmark.h>

namespace
{
// Both benchmarks use this one context, for building the scores, for reading them back and for the
// import.
const modern::EngravingContext& context()
{
    return benchcontext::withoutFonts();
}

// Gives every character of the text its own Vl2Font entry holding its character code, so "Half"
// gets four entries and attributedText is as long as the text.
std::unique_ptr<Vl2TextBox> textBox (const juce::String& text)
{
    auto box = std::make_unique<Vl2TextBox>();
    box->text = text;
    for (auto c : text)
    {
        Vl2Font font;
        font.code = std::uint32_t (c);
        box->attributedText.push_back (font);
    }
    return box;
}

// Each of the ten rounds adds five flow objects: a text box, a score, a question, an image and a
// page break. That makes the 50 that the read benchmark checks for, so a kind added or dropped
// here changes the counts expected in both benchmarks.
juce::MemoryBlock twentyPages()
{
    Vl2Document document;
    document.flows = std::make_unique<Vl2FlowList>();
    document.resources = std::make_unique<Vl2ResourceList>();
    auto& objects = document.flows->objects;

    // The blank picture is encoded once, before the loop; each image resource then takes its own
    // copy of the JPEG bytes.
    juce::Image picture (juce::Image::RGB, 320, 240, true);
    juce::MemoryOutputStream jpeg;
    juce::JPEGImageFormat().writeImageToStream (picture, jpeg);

    for (int i = 0; i < 10; ++i)
    {
        objects.push_back (textBox ("Exercise " + juce::String (i + 1) + ": write the chorale's harmonic analysis "
                                    "below the bass and mark every cadence."));

        auto* music = new menc::Music (graph::analysisNodeFactory());
        music->walk (scoretest::chorale (50), true);
        objects.push_back (std::unique_ptr<Vl2FlowObject> (new Vl2NotationFlow (context(), nullptr, music)));

        auto question = std::make_unique<Vl2MultipleChoiceFlow>();
        question->text = "Which cadence ends the phrase?";
        for (const char* answer : { "Authentic", "Plagal", "Half", "Deceptive" })
        {
            auto item = std::make_unique<Vl2MultipleChoiceItem>();
            item->text = answer;
            question->items.push_back (std::move (item));
        }
        objects.push_back (std::move (question));

        auto image = std::make_unique<Vl2ImageResource>();
        image->data = std::make_unique<juce::MemoryBlock> (jpeg.getData(), jpeg.getDataSize());
        auto flow = std::make_unique<Vl2ImageFlow>();
        // The flow names its picture by uuid, not by pointer. The id has to be read here, before
        // the resource is moved into the document's list and the local pointer becomes null.
        flow->imageId = image->uuid;
        objects.push_back (std::move (flow));
        document.resources->resources.push_back (std::move (image));
        objects.push_back (std::make_unique<Vl2FlowPageBreak>());
    }

    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    if (! writeVl2Document (out, document))
        throw std::runtime_error ("the document could not be written");
    // The stream grows its block ahead of what is written. Flushing trims it to the written
    // length, which has to happen before the block is returned.
    out.flush();
    return bytes;
}

void readTwentyPageDocument (benchmark::State& state)
{
    // Made outside the loop, so building and writing the document are not timed.
    const juce::MemoryBlock bytes = twentyPages();
    NotationArchiveContext readingContext { &context(), nullptr };

    for (auto _ : state)
    {
        // A new document for each iteration starts the read from empty; freeing the object model
        // falls within the measured time.
        Vl2Document document;
        // With false the stream reads the block in place instead of copying it, so the block must
        // outlive the stream.
        juce::MemoryInputStream in (bytes, false);
        // The flow list is tested for null before its size is read, and 50 is ten rounds of five
        // objects.
        if (! readVl2Document (in, document, &readingContext, *fileContext (in)) || document.flows == nullptr
            || document.flows->objects.size() != 50)
            state.SkipWithError ("the document did not read back");
        benchmark::DoNotOptimize (document.flows.get());
    }

    state.counters["bytes"] = double (bytes.getSize());
}
BENCHMARK (readTwentyPageDocument)->Unit (benchmark::kMillisecond);
} // namespace

namespace
{
// Wraps the same twenty pages in the outer file format, with metadata describing one assessment
// worth 5 points.
juce::MemoryBlock twentyPageFile()
{
    Vl2DocumentFile file;
    file.version = 3;
    file.document = twentyPages();
    file.metaData = juce::parseXML ("<vl2 type=\"course-assignment\"><gradereport><assessments>"
                                    "<assessment type=\"1\" points-possible=\"5\"/></assessments></gradereport></vl2>");
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    if (! writeVl2DocumentFile (out, file))
        throw std::runtime_error ("the file could not be written");
    out.flush();
    return bytes;
}

void convertTwentyPageDocument (benchmark::State& state)
{
    const juce::MemoryBlock bytes = twentyPageFile();

    for (auto _ : state)
    {
        Document document;
        juce::MemoryInputStream in (bytes, false);
        // The converted buffer must hold 51 elements, one more than the 50 flow objects written to
        // the file.
        if (importVl2Document (document, in, context(), Document::makeOpenContext ("test file", in.getTotalLength())).failed()
            || document.getDocumentBuffer (true)->size() != 51)
            state.SkipWithError ("the document did not convert");
        benchmark::DoNotOptimize (document.getRoot());
    }

    // The size of the input file, reported beside the time so that the two can be compared between
    // runs.
    state.counters["bytes"] = double (bytes.getSize());
}
BENCHMARK (convertTwentyPageDocument)->Unit (benchmark::kMillisecond);
} // namespace
