// try-score: starts the application's window, signed out, on a new document holding the
// exercise of a progression text, optionally made an assessment; pressing the score shows
// the music inspector. With --screenshot it shows the inspector at once, writes the window's
// content as a PNG and exits.

#include "analysis/AssessmentType.h"
#include "analysis/graph/AnalysisToken.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/ShellViewHost.h"
#include "app/Veltrana3.h"
#include "app/main/ApplicationWiring.h"
#include "panels/MusicControls.h"
#include "app/ui/EditPanel.h"
#include "app/ui/PanelFactories.h"
#include "document/Document.h"
#include "document/Vl2NotationFlow.h"
#include "music/Music.h"
#include "tools/progression/ProgressionText.h"

#include <cstdlib>
#include <iostream>

namespace
{
const char* const usage =
    "usage: try-score EXERCISE.txt [--assess CODE] [--tab Notation|Analysis|Assessment]\n"
    "                 [--select-note] [--screenshot OUT.png]\n"
    "Starts the application's window, signed out, on a new document holding the exercise\n"
    "(a progression text as check-progression reads it), inserted at the caret. --assess makes\n"
    "it an assessment of the code (a number such as 273, or a name such as \"Roman Analysis\").\n"
    "Pressing the score shows its inspector, \"Music\". With --screenshot the inspector is shown\n"
    "at once on the chosen tab (--select-note first selects the soprano's first note), the\n"
    "window's content is written as a PNG and the program exits.\n"
    "Settings are read from and written to a temporary folder, never the user's.\n"
    "\n"
    "Example:\n"
    "  try-score cadence.txt --assess 273 --tab Assessment --screenshot roman.png\n"
    "Exits 0 on success, 2 on bad arguments or an exercise that cannot be read (naming the\n"
    "file and line).\n";

// Returns the exit code 2 so that callers can pass it on. Until the application starts, main
// returns it directly; afterwards it goes into code, so that the shutdown and the removal of the
// temporary folder still run.
int fail (const juce::String& message)
{
    std::cerr << "try-score: " << message << "\n";
    return 2;
}

// Startup steps for a trial run: no password store is made, and the audio device stays unopened
// because its step has an empty body.
class TrySteps : public StartupSteps
{
public:
    std::unique_ptr<PasswordStore> createPasswordStore() override { return nullptr; }
    std::unique_ptr<Globals> createGlobals (PasswordStore* passwords) override
    {
        return std::make_unique<Globals> (juce::File (VELTRANA_RESOURCES_DIR), passwords);
    }
    void openAudioDevice (juce::AudioDeviceManager&, const juce::XmlElement*) override {}
};

// Keeps messages and repaints going while main waits, in slices of 10 ms. The clock is read before
// each slice, so the wait can overrun a little, and 0 returns at once.
void pump (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

// Finds the chord that starts voice 1: one with notes and no voice link leading backward. If the
// starting chord has no notes, the next one is not taken instead, because it has a backward link,
// and the result can be null. The caller holds the score's lock.
graph::NoteNode* sopranoFirstNote (Vl2NotationFlow& score)
{
    std::vector<graph::Node*> nodes;
    std::vector<graph::Link*> links;
    score.getMusic()->collectNodesAndLinks (nodes, links, nullptr, 0, -1);
    for (auto* node : nodes)
        if (auto* chord = dynamic_cast<graph::ChordToken*> (node); chord != nullptr && chord->cachedVoiceId == 1)
            if (! chord->noteNodes().empty() && chord->next (graph::VoiceLink, graph::backward) == nullptr)
                return chord->noteNodes().front();
    return nullptr;
}
} // namespace

int main (int argc, char** argv)
{
    juce::String exercise, screenshot, tab = "Notation";
    AssessmentType assessment = 0;
    bool selectNote = false;
    // Taken before the application starts and used for both the exercise and the screenshot, so a
    // later change of working folder moves neither path.
    const auto startFolder = juce::File::getCurrentWorkingDirectory();
    for (int i = 1; i < argc; ++i)
    {
        const auto arg = juce::String::fromUTF8 (argv[i]);
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h")
        {
            std::cout << usage;
            return 0;
        }
        // Tested before a value is read, which keeps argv[++i] below in range. The next word is
        // the value even if it looks like an option: "--tab --select-note" fails as an unknown
        // tab.
        if ((arg == "--assess" || arg == "--screenshot" || arg == "--tab") && ! hasValue)
            return fail (arg + " needs a value");
        if (arg == "--assess")
        {
            const auto value = juce::String::fromUTF8 (argv[++i]);
            // Digits make a number, so "273" becomes 273; other text is looked up as a name. 0
            // means no assessment in this program, so an explicit 0 is refused below, like a code
            // without a name.
            assessment = value.containsOnly ("0123456789") ? AssessmentType (value.getIntValue())
                                                           : getAssessmentTypeFromName (value);
            if (assessment == 0 || getAssessmentTypeName (assessment).isEmpty())
                return fail ("--assess: unknown assessment type '" + value + "'");
        }
        else if (arg == "--screenshot")
            screenshot = juce::String::fromUTF8 (argv[++i]);
        else if (arg == "--tab")
        {
            tab = juce::String::fromUTF8 (argv[++i]);
            // Checked here because the choice of panel below treats any name but Notation and
            // Analysis as Assessment.
            if (tab != "Notation" && tab != "Analysis" && tab != "Assessment")
                return fail ("--tab: unknown tab '" + tab + "' (Notation, Analysis or Assessment)");
        }
        else if (arg == "--select-note")
            selectNote = true;
        else if (arg.startsWith ("-"))
            return fail ("argument " + juce::String (i) + ": unknown option '" + arg + "'\n" + usage);
        else if (exercise.isEmpty())
            exercise = arg;
        else
            return fail ("argument " + juce::String (i) + ": one exercise only");
    }
    if (exercise.isEmpty())
        return fail (juce::String ("no exercise given\n") + usage);

    menc::Score score;
    juce::String error;
    const auto file = startFolder.getChildFile (exercise);
    if (! progression::readFile (file, score, error))
        return fail (error);
    if (std::getenv ("DISPLAY") == nullptr)
        return fail ("no display: set DISPLAY (or run under xvfb-run)");

    juce::TemporaryFile configFolder;
    configFolder.getFile().createDirectory();
    // Set before anything of the application exists, so that a lookup of the settings folder
    // through this variable finds the temporary one.
    setenv ("XDG_CONFIG_HOME", configFolder.getFile().getFullPathName().toRawUTF8(), 1);

    int code = 0;
    {
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new Veltrana3(); };
        juce::ScopedJuceInitialiser_GUI gui;
        // The application wired and made as the program's main does.
        wireApplication();
        Veltrana3WithImport app (std::make_unique<TrySteps>());
        app.initialise ({});
        auto* window = dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow());
        if (! app.isInitialised() || window == nullptr)
            code = fail ("the application did not start");
        else
        {
            app.getUserData().setProperty ("role", 0, nullptr);
            auto [document, view] = getDocumentManager().newDocument (true);
            // Whether the window can insert may depend on messages still to be delivered, so the
            // loop runs them in up to 250 rounds of 20 ms. After that it goes on regardless, and a
            // refused insertion is reported below.
            for (int waited = 0; waited < 5000 && ! window->canInsert(); waited += 20)
                pump (20);

            auto music = std::make_unique<menc::Music> (graph::analysisNodeFactory());
            std::ostringstream diagnostics;
            // Whatever the walk prints goes into diagnostics and is dropped, which keeps it out of
            // this tool's own output. The old buffer must be put back before diagnostics is
            // destroyed, or std::cout would write through a dangling pointer.
            std::streambuf* const standardOutput = std::cout.rdbuf (diagnostics.rdbuf());
            const bool walked = music->walk (score, true);
            std::cout.rdbuf (standardOutput);
            // A failed walk yields an empty tree, so that it and a refused insertion share the
            // test for a missing score below.
            const auto element = walked ? window->insertScore (std::move (music)) : juce::ValueTree();
            auto* flow = scoreOfElement (element);
            if (flow == nullptr)
                code = fail (exercise + ":0: the score could not be inserted");
            else
            {
                if (assessment != 0)
                {
                    ScopedObjectLock object (*flow);
                    flow->setAssessmentType (assessment);
                    std::cout << "assessment: " << getAssessmentTypeName (assessment) << " (" << assessment << ")\n";
                }
                std::cout << "score inserted\n";
                if (screenshot.isNotEmpty())
                {
                    auto& content = window->getMainComponent();
                    content.setPanelShown (content.getEditPanel(), true);
                    getDocumentManager().setActiveElement (element, document->getDocumentTree());
                    if (selectNote)
                    {
                        ScopedObjectLock object (*flow);
                        flow->setEditTarget (sopranoFirstNote (*flow));
                    }
                    // This music is the inspector's panel and hides the outer one, which has been
                    // handed to the window. Without such a panel no tab is chosen and no inspector
                    // line is printed, but the picture is still written.
                    if (auto* music = dynamic_cast<MusicControls*> (content.getEditPanel().findControlPanel (panelIds::musicControls)))
                    {
                        music->showTab (tab == "Notation" ? panelIds::notationControls
                                        : tab == "Analysis" ? panelIds::analysisControls : panelIds::assessmentControls);
                        std::cout << "inspector: " << content.getEditPanel().getTitle() << ", tab " << tab << "\n";
                    }
                    // The panel slides in over time; the wait covers the slide and 600 ms more, so
                    // the picture does not catch it halfway.
                    pump (MainComponent::slideMilliseconds + 600);
                    auto image = content.createComponentSnapshot (content.getLocalBounds(), true, 1.0f);
                    const juce::File out = startFolder.getChildFile (screenshot);
                    // A file stream opened on an existing file writes after its old content, so
                    // the old picture has to go first.
                    out.deleteFile();
                    juce::FileOutputStream stream (out);
                    juce::PNGImageFormat png;
                    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
                        code = fail (screenshot + ": cannot write the picture");
                    else
                        std::cout << "wrote " << screenshot << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
                }
                else
                    juce::MessageManager::getInstance()->runDispatchLoop();
            }
        }
        // Each exit takes the front modal component off the active list, so index 0 then gives the
        // next one, until none is left to outlast the shutdown.
        while (auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0))
            modal->exitModalState (0);
        // With the flags cleared, no document counts as having unsaved changes when the shutdown
        // begins.
        for (auto* document : getDocumentManager().getDocuments())
            document->setModified (false);
        app.shutdown();
    }
    // Done after the block above has destroyed the application and the framework, so neither can
    // still be using the folder.
    configFolder.getFile().deleteRecursively();
    return code;
}
