// screenshot-grade-report REPORT.xml OUT.png: shows the page of a grade report (given as
// value-tree XML) in headless chromium and saves its picture, for people to look at.

#include "tools/grade-report-html/GradeReportInput.h"

#include <juce_graphics/juce_graphics.h>

#include <iostream>

#include <unistd.h>

namespace
{
constexpr const char* usage =
    "usage: screenshot-grade-report REPORT.xml OUT.png\n"
    "\n"
    "Saves a picture of the HTML page of a grade report, given as the framework's value-tree\n"
    "XML (as grade-report-html reads it), as headless chromium shows it in a window of\n"
    "1000 x 800 pixels, and prints \"OUT.png: W x H\".\n"
    "\n"
    "Example:\n"
    "  screenshot-grade-report report.xml report.png\n"
    "Exits 0 on success, 2 on bad arguments or a report that cannot be read (naming the\n"
    "file and line), 1 when chromium is missing or makes no picture.\n";
} // namespace

int main (int argc, char** argv)
{
    juce::ValueTree tree;
    // A result of 0 or more is the exit code to leave with; a negative one means that tree holds
    // the report and work goes on.
    if (const int done = gradereporttool::start (argc, argv, usage, tree); done >= 0)
        return done;

    const juce::File chromium ("/usr/bin/chromium");
    if (! chromium.existsAsFile())
    {
        std::cerr << "chromium is not installed (scripts/setup.sh installs it)" << std::endl;
        return 1;
    }

    // These supply unused temporary names. The first becomes the folder of the page, the second is
    // handed to chromium as its profile folder, so that no existing browser profile is touched.
    juce::TemporaryFile folderHolder, profile;
    folderHolder.getFile().createDirectory();
    const auto page = GradeReportPage::writeFile (GradeReport (tree), folderHolder.getFile());
    if (page == juce::File())
        return gradereporttool::fail (folderHolder.getFile().getFullPathName(), 0, "cannot write the page");

    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2]));
    // Passed as a list, not as one command line, so a path with spaces stays one argument.
    juce::StringArray args { chromium.getFullPathName(), "--headless", "--disable-gpu", "--no-first-run",
                             "--disable-background-networking", "--disable-component-update", "--disable-sync",
                             "--hide-scrollbars", "--window-size=1000,800",
                             "--user-data-dir=" + profile.getFile().getFullPathName(),
                             "--screenshot=" + output.getFullPathName() };
    // Chromium refuses to start as root with its sandbox on.
    if (geteuid() == 0)
        args.add ("--no-sandbox");
    args.add ("file://" + page.getFullPathName());

    juce::ChildProcess browser;
    const bool ran = browser.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    if (ran)
    {
        // Reads until the browser closes its output, so that it cannot stall on a full pipe. The
        // wait that follows gives it up to 120 seconds more to exit.
        browser.readAllProcessOutput();
        browser.waitForProcessToFinish (120000);
    }
    // The page must last until the browser has ended. The folders are removed by hand because
    // TemporaryFile does not delete a folder that still has files in it.
    folderHolder.getFile().deleteRecursively();
    profile.getFile().deleteRecursively();

    const auto picture = output.existsAsFile() ? juce::ImageFileFormat::loadFrom (output) : juce::Image();
    if (! ran || ! picture.isValid())
    {
        std::cerr << "chromium made no picture" << std::endl;
        return 1;
    }
    std::cout << argv[2] << ": " << picture.getWidth() << " x " << picture.getHeight() << std::endl;
    return 0;
}
