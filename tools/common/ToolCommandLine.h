#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

// The command-line side the developer tools share.
namespace toolcommon
{
// Reads the command line: "--help" anywhere prints the usage (exit 0); arguments that parse
// refuses print "TOOL: reason" and the usage on the error stream (exit 2); otherwise the
// exit code of run.
int runCommandLine (int argc, char** argv, const char* tool, const char* usage,
                    const std::function<bool (const juce::StringArray& args, juce::String& error)>& parse,
                    const std::function<int()>& run);

// The file a path given on the command line names (relative to the working directory).
juce::File argumentFile (const juce::String& path);

// Writes the image as a PNG file at a path given on the command line, replacing what is there;
// empty, or the error "PATH:0: cannot write the image".
juce::String writePngFile (const juce::Image& image, const juce::String& path);
} // namespace toolcommon
