#pragma once

// Standard output captured for the life of the object, for tests of the one-line
// diagnostics the code prints.

#include <iostream>
#include <sstream>
#include <string>

class CapturedOutput
{
public:
    CapturedOutput() : previous (std::cout.rdbuf (buffer.rdbuf())) {}
    ~CapturedOutput() { std::cout.rdbuf (previous); }
    CapturedOutput (const CapturedOutput&) = delete;
    CapturedOutput& operator= (const CapturedOutput&) = delete;

    std::string text() const { return buffer.str(); }

private:
    std::ostringstream buffer;
    std::streambuf* previous;
};
