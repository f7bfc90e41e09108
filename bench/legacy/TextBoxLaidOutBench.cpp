// The heap a character of a text box holds, laid out and shown by a document view, for an
// older text box converted as the program opens it and for one typed at the caret:
//   converted: an older document of one text box of N characters (words of five letters and a
//     space, every fifth word bold) opened as the program opens it, its view laid out;
//   typed: an older document of one text box of one character opened the same way, then N
//     characters typed at the end of its text through the view's text input (the cursor's
//     typing, one undoable step a character, as a person types), the layout catching up after
//     every line's worth (64 characters) as it does between a person's key presses.
// The time is that of the opening (converted) or of the typing (typed), with their layout;
// "cpuSeconds" the processor time of the same.
// Counters, in bytes a character: "total" (what the document and its view hold more than
// before), "layout" (what closing the view gives back: the area tree, its indexes and what the
// areas hold of the document's elements) and "document" (the rest: the element trees, the
// buffer and, for typed text, the undo history, which the undo manager keeps bounded).
// N against 8N (75,000 and 600,000). Each row runs in a child process of its own
// (support/HostileFileBench.h), so its heap starts from the bench process as it started.

#include "support/HeapInUse.h"
#include "support/HostileFileBench.h"
#include "support/HostileSmallFiles.h"
#include "tools/view-document/ViewScript.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace
{
struct Held
{
    double document = 0, layout = 0, seconds = 0, cpuSeconds = 0;
};

// The processor time the process has spent so far, in seconds (less swayed than the clock by
// what else the machine runs).
double cpuSecondsSoFar()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return double (t.tv_sec) + double (t.tv_usec) / 1e6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

// Characters typed between two catch-ups of the layout: a line's worth.
constexpr int charactersBetweenLayouts = 64;

// The characters from..end of the typed text (made a line at a time: the framework's String
// finds a position by walking from its start).
juce::String typedWords (int from, int end)
{
    std::string text;
    for (int i = from; i < end; ++i)
        text += (char) (i % 6 == 5 ? ' ' : 'a' + (i / 6 + i) % 26);
    return juce::String (text);
}

// In the measuring child: the heap the document and its view hold, sent back on fd.
void measure (int characters, bool typed, int fd)
{
    juce::ScopedJuceInitialiser_GUI gui;
    viewscript::Resources resources;
    if (resources.load (juce::File (VELTRANA_RESOURCES_DIR)).isNotEmpty())
        std::_Exit (3);
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("textbox-" + juce::String (getpid()) + ".vlt");
    const auto bytes = hostilefiles::oldDocumentWithTextBox (typed ? 1 : characters);
    if (! file.replaceWithData (bytes.data(), bytes.size()))
        std::_Exit (4);

    const auto start = heapinuse::heapBytesInUse();
    auto clock = juce::Time::getMillisecondCounterHiRes();
    auto cpu = cpuSecondsSoFar();
    auto session = std::make_unique<viewscript::Session> (resources);
    session->host.setRole (4);
    if (session->open (file, "old.vlt").isNotEmpty())
        std::_Exit (5);
    file.deleteFile();
    auto before = start;
    if (typed)
    {
        int box = -1;
        for (const auto& line : session->dumpBuffer())
            if (line.contains ("vl2textBox"))
                box = line.getIntValue();
        juce::StringArray out;
        if (box < 0 || session->run ("caret " + juce::String (box) + "/0 after", out).isNotEmpty())
            std::_Exit (6);
        // What the text box of one character holds is not the typed characters'.
        before = heapinuse::heapBytesInUse();
        clock = juce::Time::getMillisecondCounterHiRes();
        cpu = cpuSecondsSoFar();
        for (int i = 0; i < characters; i += charactersBetweenLayouts)
        {
            session->getView().insertTextAtCaret (typedWords (i, std::min (characters, i + charactersBetweenLayouts)));
            session->settle();
        }
    }
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - clock) / 1000.0;
    const auto cpuSeconds = cpuSecondsSoFar() - cpu;
    const auto shown = heapinuse::heapBytesInUse();
    session->closeView();
    const auto closed = heapinuse::heapBytesInUse();
    const Held held { double (closed) - double (before), double (shown) - double (closed), seconds, cpuSeconds };
    if (write (fd, &held, sizeof held) != (ssize_t) sizeof held)
        std::_Exit (7);
    std::_Exit (0);
}

void BM_TextBoxCharactersLaidOut (benchmark::State& state)
{
    const int characters = int (state.range (0));
    const bool typed = state.range (1) != 0;
    Held held;
    for (auto _ : state)
    {
        int ends[2];
        if (pipe (ends) != 0)
        {
            state.SkipWithError ("no pipe");
            return;
        }
        const auto run = hostilebench::runInChild ([] {}, [&] { measure (characters, typed, ends[1]); });
        close (ends[1]);
        if (read (ends[0], &held, sizeof held) != (ssize_t) sizeof held || ! run.forked || ! WIFEXITED (run.status))
            state.SkipWithError ("the text box was not laid out");
        state.SetIterationTime (held.seconds);
        close (ends[0]);
        state.counters["peakMB"] = run.peakMB;
    }
    state.counters["document"] = held.document / characters;
    state.counters["layout"] = held.layout / characters;
    state.counters["total"] = (held.document + held.layout) / characters;
    state.counters["cpuSeconds"] = held.cpuSeconds;
}
BENCHMARK (BM_TextBoxCharactersLaidOut)
    ->ArgNames ({ "characters", "typed" })
    ->Args ({ 75000, 0 })
    ->Args ({ 75000, 1 })
    ->Args ({ 600000, 0 })
    ->Args ({ 600000, 1 })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1);
} // namespace
