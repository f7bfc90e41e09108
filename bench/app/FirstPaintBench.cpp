// What every start waits for before the user sees the window: the start-up's resources and
// settings, the main component with the welcome page in front, and its first paint.

#include "app/Globals.h"
#include "app/MainComponent.h"
#include "app/Pages.h"
#include "app/ui/IconCache.h"
#include "bench/app/AppBenchSupport.h"

#include <benchmark/benchmark.h>

namespace
{
// The document manager's shell with nothing behind it.
class BenchShell : public DocumentShell
{
public:
    std::unique_ptr<ViewBase> makeDocumentView (Document&) override { return nullptr; }
    std::optional<juce::File> browseForFileToOpen (const juce::String&, const juce::File&, const juce::String&) override { return std::nullopt; }
    std::optional<juce::File> browseForFileToSave (const juce::String&, const juce::File&, const juce::String&, bool) override { return std::nullopt; }
    void showAlert (AlertDialogRecord, std::function<void (int)>) override {}
    void addRecentFile (const juce::File&) override {}
    void updateTopBar (int) override {}
    std::unique_ptr<MainWindowBase> createMainWindow() override { return nullptr; }
    void giveKeyboardFocus (ViewBase&) override {}
    void setSavePromptOpen (bool) override {}
    void showAnnotationTip (const AnnotationTip&) override {}
    void hideAnnotationTip() override {}
};

constexpr int windowWidth = 1024, windowHeight = 702;

juce::Image paintOnce (MainComponent& main)
{
    return main.createComponentSnapshot (main.getLocalBounds(), true, 1.0f);
}

void startUpToFirstPaint (benchmark::State& state)
{
    appBenchFramework();
    juce::TemporaryFile settings;
    const auto working = juce::File::getCurrentWorkingDirectory();
    for (auto _ : state)
    {
        Globals globals (juce::File (VELTRANA_RESOURCES_DIR), nullptr, settings.getFile());
        globals.loadSettings();
        BenchShell shell;
        DocumentManager manager (shell, DocumentServices {});
        IconCache icons;
        MainComponent main (manager, &icons);
        main.setSize (windowWidth, windowHeight);
        manager.addView (std::make_unique<WelcomeComponent>(), true);
        const auto image = paintOnce (main);
        benchmark::DoNotOptimize (image.getPixelAt (500, 300));
        manager.closeAll();
        if (! globals.isUsable())
            state.SkipWithError ("the resources did not load");
    }
    working.setAsCurrentWorkingDirectory();
}
BENCHMARK (startUpToFirstPaint)->Unit (benchmark::kMillisecond)->UseRealTime();

void paintWelcomeWindow (benchmark::State& state)
{
    appBenchFramework();
    BenchShell shell;
    DocumentManager manager (shell, DocumentServices {});
    IconCache icons;
    MainComponent main (manager, &icons);
    main.setSize (windowWidth, windowHeight);
    manager.addView (std::make_unique<WelcomeComponent>(), true);
    for (auto _ : state)
    {
        const auto image = paintOnce (main);
        benchmark::DoNotOptimize (image.getPixelAt (500, 300));
    }
    manager.closeAll();
}
BENCHMARK (paintWelcomeWindow)->Unit (benchmark::kMillisecond);
} // namespace
