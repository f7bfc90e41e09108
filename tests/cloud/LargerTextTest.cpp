/*
 * Starts the real application in the test process and inspects live components, comparing
 * look-and-feel objects by address and layout by bounds. The panel factories are filled before the
 * app is initialised; the top bar, the assignment panel and the sign-in dialog are then reached or
 * shown through the main window's content. Teardown runs the other way: the app is shut down and
 * destroyed in the inner block, then the factories are cleared, and JUCE closes last.
 */
#include "app/AppTestSupport.h"
#include "app/Globals.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/TopBar.h"
#include "cloud/AssignmentPanel.h"
#include "cloud/CloudPanels.h"
#include "cloud/SignInDialog.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace largertext
{
// Lets the app start with no password store at all.
struct StepsWithoutSecretStore : StartupSteps
{
    std::unique_ptr<PasswordStore> createPasswordStore() override { return nullptr; }
};
} // namespace largertext

// The sign-in dialog's fields and buttons, the assignment browser's rows and the top bar show
// the larger text of Globals' look-and-feel, and everything still fits: each button's text
// inside the button, every control inside the dialog, no two controls of a row overlapping.
TEST (LargerText, TheSignInDialogTheBrowsersRowsAndTheTopBar)
{
    using namespace largertext;
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test scripts start Xvfb)";
    ScopedConfigHome config;
    // A factory being set makes JUCE treat the process as a standalone application; the app under
    // test is constructed directly below.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new Veltrana3(); };
    juce::ScopedJuceInitialiser_GUI gui;
    registerCloudPanels (getPanelFactories());
    {
        Veltrana3 app (std::make_unique<StepsWithoutSecretStore>());
        app.initialise ({});
        ASSERT_TRUE (app.isInitialised());
        auto* window = dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow());
        ASSERT_NE (window, nullptr);
        auto& content = window->getMainComponent();
        auto* larger = &getGlobals()->largerLookAndFeel;

        // getLookAndFeel falls back to the parents' setting, so this holds whether the object was
        // set here or inherited.
        EXPECT_EQ (&content.getTopBar().getLookAndFeel(), larger);
        for (auto* child : content.getTopBar().getChildren())
        {
            if (child->isVisible())
            {
                // A child's bounds are relative to its parent, hence the comparison with local
                // bounds.
                EXPECT_TRUE (content.getTopBar().getLocalBounds().contains (child->getBounds())) << child->getName();
            }
        }

        auto* browser = dynamic_cast<AssignmentPanel*> (content.getAssignmentPanel());
        ASSERT_NE (browser, nullptr);
        EXPECT_EQ (&browser->getTree().getLookAndFeel(), larger);

        auto panel = getPanelFactories().makePanel (panelIds::signInDialog);
        auto* dialog = dynamic_cast<SignInDialog*> (panel.get());
        ASSERT_NE (dialog, nullptr);
        // The panel keeps ownership until the cast has been checked; from here the pointer goes
        // straight into the one showDialog takes, and dialog stays as a plain observer.
        panel.release();
        content.showDialog (std::unique_ptr<Dialog> (dialog));
        EXPECT_EQ (&dialog->getEmailEditor().getLookAndFeel(), larger);
        EXPECT_EQ (&dialog->getPasswordEditor().getLookAndFeel(), larger);
        // Listed from left to right, which the overlap check below relies on.
        juce::TextButton* buttons[] = { &dialog->getClearButton(), &dialog->getGuestButton(), &dialog->getCancelButton(),
                                        &dialog->getSignInButton() };
        for (auto* button : buttons)
        {
            EXPECT_EQ (&button->getLookAndFeel(), larger) << button->getButtonText();
            const auto font = larger->getTextButtonFont (*button, button->getHeight());
            EXPECT_EQ (font.getHeight(), 18.0f);
            // Measures with the font the look-and-feel gives for this button's height, so the
            // width is that of the larger text.
            EXPECT_LE (font.getStringWidthFloat (button->getButtonText()), (float) button->getWidth()) << button->getButtonText();
            EXPECT_TRUE (dialog->getLocalBounds().contains (button->getBounds())) << button->getButtonText();
        }
        // Compares neighbours, three pairs for four buttons. Touching is allowed: a button at x 10
        // and 80 wide has its right edge at 90, where the next may begin.
        for (size_t i = 1; i < std::size (buttons); ++i)
            EXPECT_LE (buttons[i - 1]->getRight(), buttons[i]->getX()) << buttons[i]->getButtonText();
        app.shutdown();
    }
    getPanelFactories().clear();
}
