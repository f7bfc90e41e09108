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
// The command ids that the application object itself names.
enum Id : int
{
    showPreferences = 1,
    showAbout = 2,
    newDocument = 4,
    signInAutomatically = 20
};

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
