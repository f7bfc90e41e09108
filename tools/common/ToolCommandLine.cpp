/*
 * Turns argv into a string list, lets the tool's parse judge it and only then calls run, whose
 * result becomes the exit code.
 */
#include "tools/common/ToolCommandLine.h"

#include <iostream>

namespace toolcommon
{
int runCommandLine (int argc, char** argv, const char* tool, const char* usage,
                    const std::function<bool (const juce::StringArray& args, juce::String& error)>& parse,
                    const std::function<int()>& run)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String (juce::CharPointer_UTF8 (argv[i])));

    // Looked for before parse, so it works even beside arguments that parse would refuse.
    if (args.contains ("--help"))
    {
        std::cout << usage;
        return 0;
    }

    juce::String error;
    if (! parse (args, error))
    {
        std::cerr << tool << ": " << error << "\n" << usage;
        return 2;
    }
    return run();
}

juce::File argumentFile (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::String writePngFile (const juce::Image& image, const juce::String& path)
{
    const auto out = argumentFile (path);
    // A FileOutputStream opens an existing file at its end, so without this the new image would be
    // appended to the old one.
    out.deleteFile();
    juce::FileOutputStream stream (out);
    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
        return path + ":0: cannot write the image";
    return {};
}
} // namespace toolcommon
