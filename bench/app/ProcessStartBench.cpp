// A whole start as a person waits for it: from the exec of the application executable (its
// own entry point, a fresh settings folder, a classroom address where nothing answers) until
// its main window's first paint is on the display. The benchmark watches the display from
// outside: a window named "Veltrana..." that is mapped and holds painted pixels (an unpainted
// window of the framework has no background of its own and reads as black on a fresh display).
// Each start is timed alone (manual time); the process is killed after it. Target: half of
// the start of the program as it was when this benchmark was added. The 2.1 s first noted
// for it was taken under heavy load; run alternately with that program's executable on the
// same four cores (machine load 6-7), that start measures medians of 470-540 ms. To time another
// build of the application with this benchmark, name its executable in
// VELTRANA_START_EXECUTABLE.

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <juce_core/juce_core.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// The top-level window whose name begins with "Veltrana", searched a few levels down; 0 when
// there is none.
// Whether the window's title (WM_NAME, which the framework sets as UTF-8 text, or
// _NET_WM_NAME) begins with "Veltrana".
bool isApplicationWindow (Display* display, Window window)
{
    static const Atom netName = XInternAtom (display, "_NET_WM_NAME", False);
    for (const Atom property : { Atom (XA_WM_NAME), netName })
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool read = XGetWindowProperty (display, window, property, 0, 16, False, AnyPropertyType, &type, &format,
                                              &count, &after, &data)
                          == Success;
        const bool found = read && data != nullptr && format == 8 && count >= 8
                           && std::strncmp (reinterpret_cast<const char*> (data), "Veltrana", 8) == 0;
        if (data != nullptr)
            XFree (data);
        if (found)
            return true;
    }
    return false;
}

Window findApplicationWindow (Display* display, Window window, int depth)
{
    if (isApplicationWindow (display, window))
        return window;
    if (depth == 0)
        return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return 0;
    Window result = 0;
    for (unsigned int i = 0; i < count && result == 0; ++i)
        result = findApplicationWindow (display, children[i], depth - 1);
    if (children != nullptr)
        XFree (children);
    return result;
}

// Whether any pixel of a row and a column through the middle of the mapped window is painted.
bool windowIsPainted (Display* display, Window window)
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable
        || attributes.width < 2 || attributes.height < 2)
        return false;
    const auto anyPainted = [&] (int x, int y, unsigned int w, unsigned int h)
    {
        XImage* image = XGetImage (display, window, x, y, w, h, AllPlanes, ZPixmap);
        if (image == nullptr)
            return false;
        bool painted = false;
        for (unsigned int py = 0; py < h && ! painted; ++py)
            for (unsigned int px = 0; px < w && ! painted; ++px)
                painted = XGetPixel (image, int (px), int (py)) != 0;
        XDestroyImage (image);
        return painted;
    };
    return anyPainted (0, attributes.height / 2, unsigned (attributes.width), 1)
           || anyPainted (attributes.width / 2, 0, 1, unsigned (attributes.height));
}

// A display error (a window gone between two requests) is not the benchmark's end.
int ignoreErrors (Display*, XErrorEvent*)
{
    return 0;
}

// The start is what is measured, not the end: the process is killed.
void endProcess (pid_t pid)
{
    ::kill (pid, SIGKILL);
    ::waitpid (pid, nullptr, 0);
}

// A killed process leaves behind the shared memory of its window's images (the framework
// removes a segment when it frees the image), a few megabytes a start: run after run they
// filled the system's table of segments, and then every program of the framework failed to
// make its images that way. Removes the segments the process made; the display lets go of
// its own attachment as the process's connection closes, and the system frees each then.
void removeSharedMemoryOf (pid_t pid)
{
    std::ifstream table ("/proc/sysvipc/shm");
    std::string line;
    std::getline (table, line); // the names of the columns
    while (std::getline (table, line))
    {
        std::istringstream fields (line);
        std::string key, perms;
        long id = 0, size = 0, creator = 0;
        if (fields >> key >> id >> perms >> size >> creator && creator == pid)
            ::shmctl (int (id), IPC_RMID, nullptr);
    }
}

void processStartToFirstPaint (benchmark::State& state)
{
    // VELTRANA_START_EXECUTABLE names another build of the application to time (an older
    // one, to compare a start with the one it replaces).
    const char* const other = std::getenv ("VELTRANA_START_EXECUTABLE");
    const std::string executable = other != nullptr && *other != '\0' ? other : VELTRANA_APPLICATION;
    const juce::File application (executable);
    // One connection for the whole run: a display whose last client leaves is reset.
    static Display* const display = std::getenv ("DISPLAY") != nullptr ? XOpenDisplay (nullptr) : nullptr;
    if (display == nullptr)
    {
        state.SkipWithError ("needs a display");
        return;
    }
    if (! application.existsAsFile())
    {
        state.SkipWithError ("the application executable is not built");
        return;
    }
    auto* const previousHandler = XSetErrorHandler (ignoreErrors);
    const Window root = DefaultRootWindow (display);
    if (findApplicationWindow (display, root, 3) != 0)
    {
        XSetErrorHandler (previousHandler);
        state.SkipWithError ("another Veltrana window is on this display");
        return;
    }

    for (auto _ : state)
    {
        juce::TemporaryFile scratch;
        const auto home = scratch.getFile();
        home.getChildFile ("config").createDirectory();
        const auto started = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            ::setenv ("XDG_CONFIG_HOME", home.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
            ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            ::setenv ("VELTRANA_CLOUD_URL", "http://127.0.0.1:9", 1);
            if (std::freopen ("/dev/null", "w", stdout) == nullptr || std::freopen ("/dev/null", "w", stderr) == nullptr)
                ::_exit (127);
            ::execl (executable.c_str(), executable.c_str(), static_cast<char*> (nullptr));
            ::_exit (127);
        }
        if (pid < 0)
        {
            state.SkipWithError ("could not start the application");
            break;
        }
        bool painted = false, ended = false;
        const auto limit = started + std::chrono::seconds (60);
        while (! painted && ! ended && std::chrono::steady_clock::now() < limit)
        {
            const Window window = findApplicationWindow (display, root, 3);
            painted = window != 0 && windowIsPainted (display, window);
            if (! painted)
            {
                ended = ::waitpid (pid, nullptr, WNOHANG) == pid;
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        }
        const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        if (! ended)
            endProcess (pid);
        removeSharedMemoryOf (pid);
        home.deleteRecursively();
        if (! painted)
        {
            state.SkipWithError (ended ? "the application ended before its window was painted"
                                       : "no painted Veltrana window within 60 s");
            break;
        }
        state.SetIterationTime (elapsed);
        // The ended process's window is gone before the next start looks for one.
        for (int i = 0; i < 500 && findApplicationWindow (display, root, 3) != 0; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    XSetErrorHandler (previousHandler);
}
BENCHMARK (processStartToFirstPaint)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (3);
} // namespace
