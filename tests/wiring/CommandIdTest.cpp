// A command id is made only by makeCommandId from a command's declared id: a bare number does
// not pass for one, at compile time.
#include "app/Commands.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace commandidtest
{
static_assert (! std::is_convertible_v<int, CommandId>);
static_assert (! std::is_constructible_v<CommandId, int>);
static_assert (! std::is_convertible_v<int, Commands::Id>);
static_assert (std::is_convertible_v<CommandId, juce::CommandID>);
static_assert (makeCommandId (Commands::zoomIn, 3).getId() == Commands::zoomIn);
static_assert (makeCommandId (Commands::zoomIn, 3).getSubIndex() == 3);

// The framework's number keeps the stored layout: the id in the high 16 bits, the sub-index
// in the low 16.
TEST (CommandId, KeepsTheFrameworksLayout)
{
    struct Case
    {
        Commands::Id id;
        int subIndex;
        juce::CommandID expected;
    };
    for (const auto& c : { Case { Commands::showPreferences, 0, 0x10000 }, Case { Commands::helpHowTo, 587, (72 << 16) | 587 },
                           Case { Commands::zoomIn, 0xffff, (49 << 16) | 0xffff } })
    {
        const juce::CommandID made = makeCommandId (c.id, c.subIndex);
        EXPECT_EQ (made, c.expected);
        EXPECT_EQ (getCommandIdOf (made), (int) c.id);
        EXPECT_EQ (getSubIndexOf (made), c.subIndex);
    }
}
} // namespace commandidtest
