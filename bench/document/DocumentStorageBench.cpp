// Serialising and loading a 20-page assignment: 20,000 characters of styled text in 40
// text boxes, 20 multiple-choice questions, 20 scores (12 KB payload each) and 2 MB of
// pictures in 4 PNG resources. Serialising is what each autosave does on the message
// thread; loading is opening the file.

#include "document/Document.h"
#include "document/ElementTrees.h"
#include "document/storage/DocumentStorage.h"
#include "tools/common/OpaqueNotations.h"

#include <benchmark/benchmark.h>

namespace
{
// The fixed seed gives the same picture on every run, so results can be compared. The mask sets
// the alpha byte, which makes each random colour opaque.
juce::MemoryBlock noisePng (int width, int height, int seed)
{
    juce::Image image (juce::Image::RGB, width, height, false);
    juce::Random random (seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// Builds the document once and keeps it for both benchmarks. The document is given a pointer to
// notations, so notations is declared first and destroyed last.
struct Assignment
{
    OpaqueNotations notations;
    std::unique_ptr<Document> document;
    size_t imageBytes = 0;

    Assignment()
    {
        DocumentServices services;
        services.notations = &notations;
        document = std::make_unique<Document> (services);
        auto* top = document->getDocumentBuffer (true);
        auto style = makeGlyphTree();
        style.setProperty (DocumentKeys::fontSize, 12.0, nullptr);
        style.setProperty (DocumentKeys::color, (juce::int64) 0xff000000, nullptr);
        // insertText() records its insert in an undo manager. This one lasts only as long as the
        // constructor, so the history of building the text is not kept.
        juce::UndoManager scratch;

        // Each page adds five elements: two text boxes, a question, a score and a page break.
        // Twenty pages make 100, and the four pictures below bring the top buffer to 104.
        for (int page = 0; page < 20; ++page)
        {
            for (int box = 0; box < 2; ++box)
            {
                auto textBox = TextBoxElement::make();
                // The sentence has 20 characters with its trailing space, so 25 copies fill a box
                // with 500, and 40 boxes hold the 20,000.
                Element::getOrCreateTextBoxBuffer (textBox, false)
                    ->insertText (juce::String::repeatedString ("Harmonise the bass. ", 25), style, 0, scratch);
                top->push_back (std::make_unique<DocumentBufferElement> (textBox, true));
            }

            auto question = MultipleChoiceElement::make();
            MultipleChoice::setQuestionText (question, "Which chord?");
            for (auto* answer : { "I", "IV", "V", "vi" })
            {
                auto tree = MultipleChoiceAnswerElement::make();
                MultipleChoiceAnswer::setText (tree, answer);
                MultipleChoice::getAnswersTree (question).appendChild (tree, nullptr);
            }
            top->push_back (std::make_unique<DocumentBufferElement> (question, true));

            auto score = NotationElement::make();
            auto* notation = new OpaqueNotation();
            // The payload is 12,288 zero bytes per score.
            notation->payload.setSize (12 * 1024, true);
            document->setNotation (score, notation, nullptr);
            top->push_back (std::make_unique<DocumentBufferElement> (score, true));
            top->push_back (std::make_unique<DocumentBufferElement> (PageBreakElement::make(), true));
        }

        for (int i = 0; i < 4; ++i)
        {
            // A different seed for each picture makes four distinct resources rather than four
            // copies of one.
            auto png = noisePng (300, 300, i + 1); // about 270 KB each, noise does not compress
            while (png.getSize() < 500 * 1024) // pad the resource to half a megabyte
                png.append (png.getData(), juce::jmin (png.getSize(), (size_t) 500 * 1024 - png.getSize()));
            imageBytes += png.getSize();
            auto resource = ResourceElement::makeImageResource();
            ImageResourceElement::setMemoryBlock (resource, png);
            document->getResourceManagerTree().appendChild (resource, nullptr);
            auto image = ImageElement::make();
            // The image element receives only the resource's id; the picture's bytes go into the
            // document's resource tree. The resource is therefore filled before its id is read.
            ImageElement::setResourceHash (image, Resource::getId (resource), nullptr);
            top->push_back (std::make_unique<DocumentBufferElement> (image, true));
        }
    }

    // The magic goes first and the tree after it, the order in which the load benchmark reads them
    // back.
    juce::MemoryBlock file()
    {
        juce::MemoryOutputStream out;
        DocumentStorage::writeMagic (out);
        DocumentStorage::writeToStorage (document->getRoot(), out);
        return out.getMemoryBlock();
    }
};

// The static is built on the first call and then shared, so whichever benchmark runs first builds
// it, before its timed loop starts. Both only read the document; a benchmark that changed it would
// alter the other's input.
Assignment& assignment()
{
    static Assignment a;
    return a;
}

void BM_SerialiseAssignment (benchmark::State& state)
{
    auto& a = assignment();
    size_t bytes = 0;
    for (auto _ : state)
    {
        // A new block each round, so the cost of growing the output is part of the result, as it
        // is when a save starts from nothing.
        juce::MemoryBlock data;
        juce::MemoryOutputStream out (data, false);
        DocumentStorage::writeMagic (out);
        DocumentStorage::writeToStorage (a.document->getRoot(), out);
        // The stream grows its block ahead of what is written, and flush() trims it to the real
        // length. Read before that, getSize() would count the spare room too.
        out.flush();
        bytes = data.getSize();
        benchmark::DoNotOptimize (data.getData());
    }
    state.counters["fileBytes"] = (double) bytes;
    state.counters["imageBytes"] = (double) a.imageBytes;
}
BENCHMARK (BM_SerialiseAssignment)->Unit (benchmark::kMillisecond);

void BM_LoadAssignment (benchmark::State& state)
{
    auto& a = assignment();
    auto file = a.file();
    // Loading has its own notations and services, declared outside the loop so that they outlive
    // every document loaded with them.
    OpaqueNotations notations;
    DocumentServices services;
    services.notations = &notations;

    for (auto _ : state)
    {
        Document loaded (services);
        // The false makes the stream read from the block without copying it, so file must stay
        // alive and unchanged while the rounds run.
        juce::MemoryInputStream in (file, false);
        // The magic has to be consumed first: loadFromStream() carries on from the stream's
        // position, where the tree begins.
        DocumentStorage::readMagic (in);
        if (loaded.loadFromStream (in, Document::makeOpenContext ("test file", in.getTotalLength())).failed())
            state.SkipWithError ("load failed");
        benchmark::DoNotOptimize (loaded.getRoot().getNumChildren());
    }
}
BENCHMARK (BM_LoadAssignment)->Unit (benchmark::kMillisecond);
} // namespace
