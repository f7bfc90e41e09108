/*
 * Keeps one command object per id in a map private to this file. The command families append their
 * makers to one list, createCommands runs each maker and stores the result, and getCommand finds
 * nothing before that. deleteCommands destroys the objects but keeps the ids, so getNumEntries
 * stays the same and a later createCommands fills the same slots again.
 */
#include "app/Commands.h"

#include "app/EditCommands.h"
#include "app/FileCommands.h"
#include "app/GradingCommands.h"
#include "app/InsertCommands.h"
#include "app/ViewCommands.h"
#include "app/AccountCommands.h"
#include "app/DeveloperCommands.h"

#include <unordered_map>

namespace
{
std::unordered_map<int, std::unique_ptr<Commands::AppCommandBase>>& commandMap()
{
    static std::unordered_map<int, std::unique_ptr<Commands::AppCommandBase>> map;
    return map;
}
} // namespace

namespace Commands
{
const std::vector<std::pair<Id, CommandMaker>>& getCommandMakers()
{
    static const std::vector<std::pair<Id, CommandMaker>> makers = []
    {
        std::vector<std::pair<Id, CommandMaker>> list;
        addFileCommandMakers (list);
        addEditCommandMakers (list);
        addInsertCommandMakers (list);
        addViewCommandMakers (list);
        addAccountCommandMakers (list);
        addDeveloperCommandMakers (list);
        addGradingCommandMakers (list);
        return list;
    }();
    return makers;
}

void createCommands()
{
    createCommands (getCommandMakers());
}

void createCommands (const std::vector<std::pair<Id, CommandMaker>>& makers)
{
    // An id listed twice keeps the object of its last maker; the assignment destroys the earlier
    // one.
    for (const auto& [id, make] : makers)
        commandMap()[id] = make();
}

void deleteCommands()
{
    for (auto& entry : commandMap())
        entry.second.reset();
}

AppCommandBase* getCommand (int id)
{
    auto& map = commandMap();
    const auto it = map.find (id);
    return it != map.end() ? it->second.get() : nullptr;
}

size_t getNumEntries()
{
    return commandMap().size();
}
} // namespace Commands
