// The top bar refreshes on every change code; with 20 views open each refresh must stay far
// below a millisecond (edits, role changes and view changes send them in bursts).

#include "app/TopBar.h"
#include "app/ui/Panels.h"
#include "document/ViewBase.h"

#include <benchmark/benchmark.h>

#include <map>

namespace
{
// A view with fixed answers: it reports an unfinished assignment timer with time left, so the bar
// is given timer state to show rather than the plain case.
struct TopBarBenchView : ViewBase
{
    explicit TopBarBenchView (int n) : name ("Assignment " + juce::String (n)) {}
    juce::Component* getComponent() override { return &component; }
    juce::String getViewName() override { return name; }
    bool hasAssignmentTimer() override { return true; }
    bool isAssignmentTimerUnfinished() override { return true; }
    int getAssignmentTimeLeft() override { return 1234; }
    juce::Component component;
    juce::String name;
};

// A host that answers from plain fields and ignores commands, dialogs and view changes, so a
// refresh is timed without an application behind it. getActiveView() takes the front of the list,
// so views must hold at least one entry before anything asks for it.
struct TopBarBenchHost : TopBarHost
{
    ViewBase* getActiveView() override { return views.front(); }
    DocumentFacts getDocumentFacts (ViewBase&) override { return { true, modified, 1, {} }; }
    std::vector<ViewBase*> getViews() override { return views; }
    void bringToFront (ViewBase&) override {}
    bool hasQueuedUploads() override { return true; }
    bool allViewsAllowQuit() override { return true; }
    juce::ValueTree getUserData() override { return user; }
    bool isSignedIn() override { return true; }
    void setUserRole (int role) override { user.setProperty ("role", role, nullptr); }
    int getIconButtonStyle() override { return 3; }
    bool isAssignmentPanelVisible() override { return true; }
    bool isEditPanelVisible() override { return false; }
    void invokeCommand (CommandId) override {}
    juce::Component* getCoverSheet() override { return nullptr; }
    void showDialog (std::unique_ptr<Dialog>) override {}
    const juce::Drawable* getIcon (int id) override
    {
        auto& icon = icons[id];
        if (icon == nullptr)
        {
            auto path = std::make_unique<juce::DrawablePath>();
            juce::Path p;
            p.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
            path->setPath (p);
            path->setFill (juce::Colours::white);
            icon = std::move (path);
        }
        return icon.get();
    }
    MidiManagerBase* getMidiManager() override { return nullptr; }

    std::vector<ViewBase*> views;
    bool modified = false;
    juce::ValueTree user { "UserData" };
    std::map<int, std::unique_ptr<juce::Drawable>> icons;
};

void topBarUpdate (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::vector<std::unique_ptr<TopBarBenchView>> views;
    TopBarBenchHost host;
    // The local vector owns the views and the host keeps raw pointers. Growing the vector moves
    // the owning pointers, not the views, so those raw pointers stay valid. At the end the bar
    // goes first, then the host, then the views, and the JUCE initialiser last.
    for (int i = 0; i < 20; ++i)
        host.views.push_back (views.emplace_back (std::make_unique<TopBarBenchView> (i)).get());
    host.user.setProperty ("role", 1, nullptr);
    host.user.setProperty ("permissions", 4, nullptr);
    host.user.setProperty ("firstName", "Ann", nullptr);
    host.user.setProperty ("lastName", "Lee", nullptr);
    TopBar bar (host);
    bar.setSize (1024, 96);
    // The benchmark's argument is the numeric change code, so each code is measured and reported
    // on its own.
    const auto change = TopBarChange (state.range (0));
    for (auto _ : state)
    {
        // The flag flips before each refresh: true in the first round, false in the second, and so
        // on. The facts handed to the bar therefore differ from those of the round before.
        host.modified = ! host.modified;
        bar.update (change);
        benchmark::DoNotOptimize (bar.documentControls.titleLabel.getText().length());
    }
}
// DenseRange includes both ends, so codes 1 to 11 give eleven separate results. A code added
// beyond 11 needs the range widened.
BENCHMARK (topBarUpdate)->DenseRange (1, 11)->Unit (benchmark::kMicrosecond);
} // namespace
