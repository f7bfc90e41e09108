#pragma once

// The names of a table's cases in a parameterised test: made of each case's description,
// since GoogleTest takes only letters, digits and underscores in a name.

#include <cctype>
#include <string>

// The description with every character other than a letter or a digit an underscore.
inline std::string caseNameOf (const std::string& description)
{
    std::string name;
    for (const char c : description)
        name += std::isalnum ((unsigned char) c) ? c : '_';
    return name;
}

// For INSTANTIATE_TEST_SUITE_P: a case is named by its field `name`.
struct NameOfCase
{
    template <typename Info>
    std::string operator() (const Info& info) const
    {
        return caseNameOf (info.param.name);
    }
};
