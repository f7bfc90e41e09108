#pragma once

// The running program for journey tests: the local classroom service on loopback, the
// application with the registrations of its entry point and its own layout thread, and
// helpers that act as a person does (commands, clicks, keys, answers to alerts) and wait
// for what they await, with generous limits.

#include "app/AppServices.h"
#include "app/AppTestSupport.h"
#include "app/Commands.h"
#include "app/GradingCommands.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/ShellViewHost.h"
#include "app/Veltrana3.h"
#include "app/main/ApplicationWiring.h"
#include "app/ui/EditPanel.h"
#include "app/ui/PanelFactories.h"
#include "cloud/ClassroomService.h"
#include "cloud/CloudPanels.h"
#include "cloud/NetworkManager.h"
#include "cloud/SignInDialog.h"
#include "document/Document.h"
#include "document/DocumentManager.h"
#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "generators/GeneratorPanels.h"
#include "layout/BlockAreas.h"
#include "layout/DocumentView.h"
#include "layout/LayoutThread.h"
#include "layout/PageAreas.h"
#include "musicxml/dialogs/ScoreDialogs.h"
#include "panels/ElementPanels.h"
#include "panels/GradingScaleDialog.h"
#include "panels/MusicControls.h"
#include "panels/ScoreAssessmentDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

namespace journey
{
// The application; the system's file chooser (outside the program) answers with saveTo.
class JourneyApp : public Veltrana3WithImport
{
public:
    using Veltrana3WithImport::Veltrana3WithImport;
    std::optional<juce::File> browseForFileToSave (const juce::String&, const juce::File&, const juce::String&, bool) override
    {
        return saveTo;
    }
    std::optional<juce::File> saveTo;
};

// The entry point's start-up, without the desktop's secret store and the sound card.
struct TeacherJourneySteps : StartupSteps
{
    std::unique_ptr<PasswordStore> createPasswordStore() override { return nullptr; }
    void openAudioDevice (juce::AudioDeviceManager&, const juce::XmlElement*) override {}
};

class RunningApplication
{
public:
    RunningApplication() = default;
    RunningApplication (const RunningApplication&) = delete;
    RunningApplication& operator= (const RunningApplication&) = delete;

    ~RunningApplication()
    {
        if (application != nullptr)
        {
            for (auto* document : getDocumentManager().getDocuments())
                document->setModified (false);
            getCommandManager().setFirstCommandTarget (nullptr);
            application->shutdown();
            application = nullptr;
        }
        getPanelFactories().clear();
        getApplicationFactories().makeNetworkManager = nullptr;
        getApplicationFactories().makeDocumentView = nullptr;
        gui = nullptr;
        workFolder.deleteRecursively();
        if (previousCloudUrl.has_value())
            setenv ("VELTRANA_CLOUD_URL", previousCloudUrl->toRawUTF8(), 1);
        else
            unsetenv ("VELTRANA_CLOUD_URL");
    }

    // Starts the service and the application; false (with the reason) where it cannot run.
    bool start()
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return fail ("needs a display (the test scripts start Xvfb)");
        service = std::make_unique<LocalClassroomService>();
        if (! service->isRunning())
            return fail ("the local classroom service cannot start here (python3)");
        workFolder.createDirectory();
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        registerAsTheEntryPointDoes();
        application = std::make_unique<JourneyApp> (std::make_unique<TeacherJourneySteps>());
        application->initialise ({});
        if (! application->isInitialised())
            return fail ("the application did not start");
        window = dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow());
        if (window == nullptr)
            return fail ("no main window");
        // Other programs on the display may hold the focus: commands go to the window.
        getCommandManager().setFirstCommandTarget (window);
        return true;
    }
    const juce::String& whyNotStarted() const noexcept { return reason; }

    JourneyApp& app() { return *application; }
    MainComponent& content() { return window->getMainComponent(); }
    const juce::File& folder() const noexcept { return workFolder; }

    // Through the sign-in command and its dialog, as a person signs in.
    bool signIn (const juce::String& email, const juce::String& password)
    {
        if (! invoke (Commands::signIn))
            return false;
        auto* dialog = this->dialog<SignInDialog> (panelIds::signInDialog);
        if (dialog == nullptr)
            return false;
        dialog->getEmailEditor().setText (email, false);
        dialog->getPasswordEditor().setText (password, false);
        dialog->clickSignIn();
        return waitFor ([this] { return this->dialog<SignInDialog> (panelIds::signInDialog) == nullptr; })
               && waitFor ([this] { return application->getUserRole() != 0; });
    }

    // Runs a menu command as the menu does; false when it is disabled or unknown.
    bool invoke (Commands::Id id, int subIndex = 0)
    {
        juce::ApplicationCommandInfo info (0);
        const auto command = makeCommandId (id, subIndex);
        if (! getCommandManager().getTargetForCommand (command, info) || (info.flags & juce::ApplicationCommandInfo::isDisabled) != 0)
            return false;
        const bool done = getCommandManager().invokeDirectly (command, false);
        settle();
        return done;
    }

    DocumentView* frontView() { return dynamic_cast<DocumentView*> (getDocumentManager().getActiveView()); }

    // Until the layout thread has nothing left of the view and its messages have arrived.
    bool waitForLayout (DocumentView& view)
    {
        const bool done = waitFor ([&view] {
            ScopedLayoutLock lock;
            const auto& queue = getLayoutThread().getQueue();
            return std::find (queue.begin(), queue.end(), view.getLayoutEngine()) == queue.end();
        });
        settle();
        return done;
    }

    bool waitFor (const std::function<bool()>& condition, int milliseconds = 30000)
    {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > until)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        return true;
    }

    // Lets what was posted (and what that posts) arrive.
    static void settle() { deliverPostedMessages(); }

    // Mouse presses and releases on the view at a point in layout units.
    void clickAt (DocumentView& view, float x, float y)
    {
        view.pressAt (x, y, {});
        view.releaseAt (x, y, {});
        settle();
    }
    // In the middle of the first area that shows the element.
    void clickOn (DocumentView& view, const juce::ValueTree& element)
    {
        if (auto box = boxOf (view, [&element] (AreaBase& a) { return a.showsBufferElement() && a.getElementTree() == element; }))
            clickAt (view, (box->minX + box->maxX) / 2, (box->minY + box->maxY) / 2);
        else
            ADD_FAILURE() << "no area shows the element";
    }
    // On the first character of a container's text (a text box).
    void clickInto (DocumentView& view, const juce::ValueTree& container)
    {
        auto* buffer = Element::getBuffer (container);
        if (buffer == nullptr || buffer->size() == 0)
        {
            ADD_FAILURE() << "the container has no text";
            return;
        }
        clickOn (view, buffer->getElementTree (0));
    }
    // On the text of an answer, right of its check box.
    void clickOnAnswerText (DocumentView& view, const juce::ValueTree& answer)
    {
        auto box = boxOf (view, [&answer] (AreaBase& a) {
            return dynamic_cast<Veltrana2MCAnswerArea*> (&a) != nullptr && a.getElementTree() == answer;
        });
        if (! box)
        {
            ADD_FAILURE() << "no area shows the answer";
            return;
        }
        clickAt (view, box->minX + Veltrana2MCAnswerArea::markerStrip + 10.0f, (box->minY + box->maxY) / 2);
    }
    // On the first page, below every element: the caret goes to the end of the document.
    void clickBelowEverything (DocumentView& view)
    {
        float bottom = 0.0f;
        std::optional<AreaBox> page;
        {
            ScopedLayoutLock lock (view.getLayoutEngine());
            for (auto* a = view.getLayoutEngine()->getRoot(); a != nullptr; a = a->nextInLayoutOrder())
            {
                if (dynamic_cast<PageArea*> (a) != nullptr && ! page)
                    page = a->getBounds();
                if (a->showsBufferElement() && a->getBuffer() == Element::getBuffer (view.getDocument()->getDocumentTree())
                    && a->getBounds().isIndexable())
                    bottom = std::max (bottom, a->getBounds().maxY);
            }
        }
        if (! page)
        {
            ADD_FAILURE() << "no page";
            return;
        }
        clickAt (view, (page->minX + page->maxX) / 2, std::min (bottom + 20.0f, page->maxY - 120.0f));
    }
    // Key presses, one per character, as the keyboard sends them.
    void type (DocumentView& view, const juce::String& text)
    {
        for (auto c : text)
            view.keyPressed (juce::KeyPress ((int) c, {}, c));
        settle();
    }

    // A click as the mouse makes it, and the click's arrival.
    bool press (juce::Button& button)
    {
        const bool done = clickAndWaitForTheClick (button);
        settle();
        return done;
    }

    template <typename Panel>
    Panel* panel (const juce::Identifier& id)
    {
        return dynamic_cast<Panel*> (content().getEditPanel().findControlPanel (id));
    }
    template <typename D>
    D* dialog (const juce::Identifier& id)
    {
        return dynamic_cast<D*> (content().findDialog (id));
    }

    // Presses the button of the top alert with the title; false when there is none.
    bool answerAlert (const juce::String& title, const juce::String& button)
    {
        if (! waitFor ([&] { return topAlert (title) != nullptr; }))
            return false;
        auto* alert = topAlert (title);
        for (int i = 0; i < alert->getNumButtons(); ++i)
            if (alert->getButton (i).getButtonText() == button)
                return press (alert->getButton (i));
        return false;
    }

    // The width of the view's first page, in layout units.
    float pageWidth (DocumentView& view)
    {
        auto box = boxOf (view, [] (AreaBase& a) { return dynamic_cast<PageArea*> (&a) != nullptr; });
        return box ? box->width() : 0.0f;
    }

private:
    bool fail (const juce::String& why)
    {
        reason = why;
        return false;
    }

    AlertDialog* topAlert (const juce::String& title)
    {
        for (int i = content().getNumDialogs(); --i >= 0;)
            if (auto* alert = dynamic_cast<AlertDialog*> (content().getDialog (i)); alert != nullptr && alert->getTitleLabel().getText() == title)
                return alert;
        return nullptr;
    }

    template <typename Match>
    std::optional<AreaBox> boxOf (DocumentView& view, Match&& match)
    {
        ScopedLayoutLock lock (view.getLayoutEngine());
        for (auto* a = view.getLayoutEngine()->getRoot(); a != nullptr; a = a->nextInLayoutOrder())
            if (a->isPlaced() && a->getBounds().isIndexable() && match (*a))
                return a->getBounds();
        return std::nullopt;
    }

    // The application wired as its entry point wires it; the cloud client finds the local
    // service through the variable the entry point reads.
    void registerAsTheEntryPointDoes()
    {
        if (const char* previous = std::getenv ("VELTRANA_CLOUD_URL"))
            previousCloudUrl = juce::String (previous);
        setenv ("VELTRANA_CLOUD_URL", service->getBase().toRawUTF8(), 1);
        wireApplication();
    }

    ScopedConfigHome config;
    juce::File workFolder { juce::File::createTempFile ("journey") };
    std::unique_ptr<LocalClassroomService> service;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<JourneyApp> application;
    MainWindow* window = nullptr;
    juce::String reason;
    std::optional<juce::String> previousCloudUrl;
};
} // namespace journey
