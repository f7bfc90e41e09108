// The one wiring of the application: every registry it fills is complete, a second call
// changes nothing, and the application started as main starts it holds the real objects.
#include "WiredApplication.h"
#include "app/AppServices.h"
#include "app/MainComponent.h"
#include "app/TopBar.h"
#include "app/ui/EditPanel.h"
#include "app/ui/PanelFactories.h"
#include "cloud/NetworkManager.h"
#include "playback/MediaLinks.h"
#include "playback/MidiManager.h"

#include <gtest/gtest.h>

namespace applicationwiringtest
{
// The panels of the layers above the shell, by how the shell asks for them.
const juce::Identifier contextualPanels[] = { panelIds::notationPanel, panelIds::tipPanel };
const juce::Identifier panelsAndDialogs[] = {
    panelIds::assignmentPanel,    panelIds::signInDialog,          panelIds::serverNotifications, panelIds::gradingScaleDialog,
    panelIds::scoreAssessmentDialog, panelIds::scoreChooserDialog, panelIds::musicXmlDialog,
};

// Every registry the wiring fills, checked entry by entry.
void expectRegistriesComplete()
{
    const auto& factories = getApplicationFactories();
    EXPECT_TRUE (factories.makeNetworkManager != nullptr);
    EXPECT_TRUE (factories.makeMidiManager != nullptr);
    EXPECT_TRUE (factories.makeDocumentView != nullptr);

    const auto& services = getPlaybackServices();
    EXPECT_TRUE (services.makeTransport != nullptr);
    EXPECT_TRUE (services.makeMediaPlayer != nullptr);
    EXPECT_TRUE (services.videoEmbedUrl != nullptr);
    EXPECT_TRUE (services.messagePage != nullptr);
    EXPECT_TRUE (services.createElementFromDroppedFile != nullptr);
    EXPECT_TRUE (services.readInternetShortcut != nullptr);

    const auto& panels = getPanelFactories();
    for (const auto& id : EditPanel::getHostedPanelIds())
        EXPECT_TRUE (panels.hasControlPanel (id)) << id.toString();
    for (const auto& id : contextualPanels)
        EXPECT_TRUE (panels.hasContextualPanel (id)) << id.toString();
    for (const auto& id : panelsAndDialogs)
        EXPECT_TRUE (panels.hasPanel (id)) << id.toString();
}

TEST (ApplicationWiring, FillsEveryRegistryAndASecondCallIsHarmless)
{
    wireApplication();
    expectRegistriesComplete();

    // A registry emptied since (as fixtures do) is filled again; the one-time steps do not
    // run twice.
    getPanelFactories().clear();
    getPlaybackServices() = {};
    EXPECT_FALSE (wireApplication());
    expectRegistriesComplete();
}

TEST (ApplicationWiring, ServicesMakeTheRealObjects)
{
    wireApplication();
    auto& services = getPlaybackServices();
    // The playback layer's own answers, not a stand-in's.
    for (const char* link : { "https://www.youtube.com/watch?v=abc", "https://vimeo.com/12345", "https://example.org/a.mp3" })
        EXPECT_EQ (services.videoEmbedUrl (link), makeVideoEmbedUrl (link).toString (true)) << link;
    // The player's message page, written where the browser can open it.
    const auto page = services.messagePage ("Title", "Text").getLocalFile();
    const auto text = page.loadFileAsString();
    EXPECT_TRUE (text.contains ("<h2>Title</h2>")) << text;
    EXPECT_TRUE (text.contains ("<p>Text</p>")) << text;
    page.deleteFile();
}

using ApplicationWiringWindow = WiredApplication;

// The application started as main starts it: its network manager, transport bar, MIDI
// manager and every inspector panel of the edit panel come from the wiring.
TEST_F (ApplicationWiringWindow, TheStartedApplicationHoldsEveryWiredObject)
{
    EXPECT_NE (dynamic_cast<NetworkManager*> (getNetworkManager()), nullptr);
    EXPECT_NE (dynamic_cast<MidiManager*> (getMidiManager()), nullptr);
    auto& editPanel = window->getMainComponent().getEditPanel();
    for (const auto& id : EditPanel::getHostedPanelIds())
        EXPECT_NE (editPanel.findControlPanel (id), nullptr) << id.toString();
    EXPECT_EQ (editPanel.getNumHostedPanels(), (int) EditPanel::getHostedPanelIds().size());
    // A previous-generation document opens through the application's import.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (juce::File (VELTRANA_SOURCE_DIR).getChildFile ("tools/examples/make-vl2/every-class.vlt").loadFileAsData (bytes));
    juce::MemoryInputStream in (bytes, false);
    testing::internal::CaptureStdout();
    auto [document, view] = getDocumentManager().openFromStream (in, "/old/every-class.vlt", false);
    testing::internal::GetCapturedStdout();
    ASSERT_NE (document, nullptr);
    EXPECT_FALSE (window->getMainComponent().hasOpenDialog());
}
} // namespace applicationwiringtest
