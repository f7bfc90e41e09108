// The score chooser's catalog tables: a header click on a 1,000-row catalog, and opening the
// chooser with the built-in catalog and an imported one.
#include "musicxml/dialogs/ScoreChooserDialog.h"
#include "musicxml/dialogs/XmlTableViewer.h"

#include <benchmark/benchmark.h>

namespace
{
// Both timings run on a generated catalog built before the loop: the sort hands its tree straight
// to a viewer that ignores row clicks, while the opening writes one to disk under the settings
// path that each new chooser is given.
struct BenchTableViewer : XmlTableViewer
{
    using XmlTableViewer::XmlTableViewer;
    void rowClicked (int, int, int) override {}
};

std::unique_ptr<juce::XmlElement> largeCatalog (int rows)
{
    auto root = std::make_unique<juce::XmlElement> ("xmltable");
    auto* columns = root->createNewChildElement ("xmlcolumns");
    for (auto* name : { "number", "title", "composer", "file" })
        columns->createNewChildElement ("column")->setAttribute ("name", name);
    auto* list = root->createNewChildElement ("xmlrows");
    // The fixed seed gives the same rows on each run, so timings stay comparable.
    juce::Random random (42);
    for (int i = 0; i < rows; ++i)
    {
        auto* row = list->createNewChildElement ("row");
        row->setAttribute ("number", juce::String (random.nextInt (100000)));
        row->setAttribute ("title", "Title " + juce::String (random.nextInt (100000)));
        // With 500 possible composers, 1,000 rows must repeat some, so that sort meets equal keys.
        row->setAttribute ("composer", "Composer " + juce::String (random.nextInt (500)));
        row->setAttribute ("file", juce::String (i) + ".xml");
    }
    return root;
}

void BM_SortThousandRowCatalog (benchmark::State& state)
{
    // Declared first so that it outlives the viewer, which needs JUCE running until it is
    // destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    BenchTableViewer viewer (largeCatalog (1000));
    viewer.setSize (600, 250);
    viewer.getTable().selectRow (500);
    bool forwards = true;
    int column = 1;
    for (auto _ : state)
    {
        // Column cycles 2, 3, 1 while the direction flips, so six passes sort the first three
        // columns both ways; "file" is left out.
        column = column % 3 + 1;
        forwards = ! forwards;
        viewer.sortOrderChanged (column, forwards);
        benchmark::DoNotOptimize (viewer.getLastRow());
    }
}
BENCHMARK (BM_SortThousandRowCatalog)->Unit (benchmark::kMillisecond);

void BM_OpenScoreChooser (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::TemporaryFile settings;
    const auto folder = settings.getFile().getChildFile ("Imported Scores");
    // The temporary path is only a name so far; this creates it as a directory along with the
    // subfolder.
    folder.createDirectory();
    largeCatalog (200)->writeTo (folder.getChildFile ("index.xml"));
    for (auto _ : state)
    {
        ScoreChooserDialog chooser (ScoreChooserDialog::Services { settings.getFile(), nullptr });
        benchmark::DoNotOptimize (chooser.getNumTables());
    }
    // The path is a non-empty directory by now, which TemporaryFile's own plain delete would not
    // remove.
    settings.getFile().deleteRecursively();
}
BENCHMARK (BM_OpenScoreChooser)->Unit (benchmark::kMillisecond);
} // namespace
