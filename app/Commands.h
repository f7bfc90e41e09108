#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class Veltrana3;
class Document;
class MainWindowBase;

namespace Commands
{
// The id of every command of the program, the one declaration of each. The numbers are
// those of the stored key mappings and menus.
enum Id : int
{
    showPreferences = 1,
    showAbout = 2,
    showWelcome = 3,
    newDocument = 4,
    openDocument = 5,
    openRecent = 6,
    clearOpenRecent = 7,
    importMusicXml = 8,
    saveDocument = 9,
    saveDocumentAs = 10,
    gradeDocument = 11,
    retakePractice = 12,
    continuePractice = 13,
    showGradeReport = 14,
    exportDocument = 15,
    uploadDocuments = 16,
    closeDocumentOrView = 17,
    closeMainWindow = 18,
    signIn = 19,
    signInAutomatically = 20,
    signOut = 21,
    pageSetup = 22,
    editUndo = 23,
    editRedo = 24,
    editCut = 25,
    editCopy = 26,
    editPaste = 27,
    editDelete = 28,
    editSelectAll = 29,
    editDeselectAll = 30,
    chooseScore = 31,
    generateScore = 32,
    insertTextBox = 33,
    insertMultipleChoice = 34,
    chooseImageFile = 35,
    chooseAudioFile = 36,
    // The items of the Insert menu's streaming-audio submenu (the signed-in user's media,
    // numbered from 1); menu items only, no command object.
    streamingAudioMedia = 37,
    insertStreamingVideo = 38,
    insertLineBreak = 39,
    insertPageBreak = 40,
    iconButtonStyle = 41,
    showEditPanel = 42,
    hideEditPanel = 43,
    showAssignmentPanel = 44,
    hideAssignmentPanel = 45,
    assignmentPanelLocation = 46,
    showNotifications = 47,
    showGradingScale = 48,
    zoomIn = 49,
    zoomOut = 50,
    zoomActualSize = 51,
    zoomFitWidth = 52,
    zoomFitPage = 53,
    testPlayback = 54,
    recordAudio = 55,
    showAudioSettings = 56,
    showResourceManager = 57,
    setUserRole = 58,
    convertToAssessment = 59,
    clearImportedScores = 60,
    revealSettingsFolder = 61,
    teacherDocumentation = 62,
    serverSite = 63,
    networkDebugging = 64,
    clearCacheDirectories = 65,
    switchRoles = 66,
    selectControlPanel = 67,
    dumpGradeReport = 68,
    firstSandbox = 69,
    secondSandbox = 70,
    thirdSandbox = 71,
    helpHowTo = 72,
    helpVisitWebsite = 73
};
} // namespace Commands

// The framework's id of a command and a sub-index: the command's id shifted left by 16,
// or-ed with the low 16 bits of the sub-index. Only makeCommandId makes one, so a bare
// number cannot pass for it; it converts to the framework's juce::CommandID.
class CommandId
{
public:
    constexpr operator juce::CommandID() const noexcept { return value; }
    constexpr Commands::Id getId() const noexcept { return Commands::Id (value >> 16); }
    constexpr int getSubIndex() const noexcept { return value & 0xffff; }
    constexpr bool operator== (const CommandId& other) const noexcept = default;

private:
    explicit constexpr CommandId (int frameworkId) noexcept : value (frameworkId) {}
    friend constexpr CommandId makeCommandId (Commands::Id id, int subIndex) noexcept;

    int value;
};

constexpr CommandId makeCommandId (Commands::Id id, int subIndex) noexcept
{
    return CommandId (int ((unsigned (id) << 16) | (unsigned (subIndex) & 0xffffu)));
}
// The parts of a framework command id handed in by the framework.
constexpr int getCommandIdOf (int commandId) noexcept { return commandId >> 16; }
constexpr int getSubIndexOf (int commandId) noexcept { return commandId & 0xffff; }

namespace Commands
{
// The role rules that the command families share; role is the argument the framework
// passes (0 nobody signed in, 1 student, 2 assistant, 4 teacher, 8 developer).
constexpr bool isUnknownRole (int role) noexcept { return role == 0; }
constexpr bool isStudentRole (int role) noexcept { return role == 1; }
constexpr bool isTeacherOrDeveloperRole (int role) noexcept { return role == 4 || role == 8; }
// Signed-out use counts as authoring.
constexpr bool isAuthoringRole (int role) noexcept { return isUnknownRole (role) || isTeacherOrDeveloperRole (role); }

// The signed-in user's stored role (the cloud client's user data) is student, respectively
// teacher.
bool isStudent();
bool isTeacher();
// Whether the framework counts a modal component on screen.
bool isModalComponentShowing();

// One user action: its name, key, enabling rule, tick and work. Holds no state; each answer
// is computed afresh from its arguments.
struct AppCommandBase
{
    virtual ~AppCommandBase() = default;
    virtual juce::String getName (int subIndex) = 0;
    virtual juce::KeyPress getDefaultKeyPress() { return {}; }
    virtual bool isEnabled (Veltrana3& target, MainWindowBase* window, Document* document, int role, int subIndex)
    {
        (void) target, (void) window, (void) document, (void) role, (void) subIndex;
        return true;
    }
    virtual bool isTicked (int subIndex) { (void) subIndex; return false; }
    virtual void perform (Veltrana3& target, MainWindowBase* window, Document* document, int subIndex) = 0;
    // The command saves, grades or hands on the open work: what is being typed in an in-place
    // entry is committed before it runs, so that it goes with the work.
    virtual bool savesOrGrades() { return false; }
};

using CommandMaker = std::function<std::unique_ptr<AppCommandBase>()>;

// The command classes by id, in the order createCommands enters them. The command families
// add theirs here as they land.
const std::vector<std::pair<Id, CommandMaker>>& getCommandMakers();

// Makes one object of every command class and enters it under its id.
void createCommands();
// The same from the given makers (tests).
void createCommands (const std::vector<std::pair<Id, CommandMaker>>& makers);
// Deletes every command object; the ids stay entered, without an object.
void deleteCommands();
// The command under the id; null when the id has none or its object was deleted.
AppCommandBase* getCommand (int id);
// The number of ids entered (with or without an object).
size_t getNumEntries();
} // namespace Commands
