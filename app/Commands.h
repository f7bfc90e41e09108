#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class Veltrana3;
class Document;
class MainWindowBase;

// The framework's command id of a command id and a sub-index: the id shifted left by 16,
// or-ed with the low 16 bits of the sub-index.
constexpr int makeCommandId (int id, int subIndex) noexcept
{
    return int ((unsigned (id) << 16) | (unsigned (subIndex) & 0xffffu));
}
constexpr int getCommandIdOf (int commandId) noexcept { return commandId >> 16; }
constexpr int getSubIndexOf (int commandId) noexcept { return commandId & 0xffff; }

namespace Commands
{
// The command ids that the program names.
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
    exportDocument = 15,
    uploadDocuments = 16,
    closeDocumentOrView = 17,
    closeMainWindow = 18,
    signIn = 19,
    signInAutomatically = 20,
    pageSetup = 22
};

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
};

using CommandMaker = std::function<std::unique_ptr<AppCommandBase>()>;

// The command classes by id, in the order createCommands enters them. The command families
// add theirs here as they land.
const std::vector<std::pair<int, CommandMaker>>& getCommandMakers();

// Makes one object of every command class and enters it under its id.
void createCommands();
// The same from the given makers (tests).
void createCommands (const std::vector<std::pair<int, CommandMaker>>& makers);
// Deletes every command object; the ids stay entered, without an object.
void deleteCommands();
// The command under the id; null when the id has none or its object was deleted.
AppCommandBase* getCommand (int id);
// The number of ids entered (with or without an object).
size_t getNumEntries();
} // namespace Commands
