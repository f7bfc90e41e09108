#pragma once

#include "cloud/CloudProtocol.h"
#include "cloud/HttpTransport.h"

#include <unistd.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>

// The python interpreter the build found once (a launcher on PATH can be a slow shim that
// starts a shell at every run); "python3" from PATH where the build names none.
inline const char* pythonForTests()
{
#ifdef VELTRANA_PYTHON3
    return VELTRANA_PYTHON3;
#else
    return "python3";
#endif
}

// The local classroom service (tools/classroom-service) on the loopback interface for the
// lifetime of the object, with its data in a temporary folder. isRunning() is false where it
// cannot start (no python3).
class LocalClassroomService
{
public:
    // The extra arguments go to the service's command line (such as "--course" FOLDER).
    explicit LocalClassroomService (const juce::StringArray& extraArguments = {})
        : arguments (extraArguments)
    {
        folder.createDirectory();
        launch ({});
    }

    ~LocalClassroomService()
    {
        if (isRunning())
            control ("{\"shutdown\": true}");
        process.waitForProcessToFinish (5000);
        if (process.isRunning())
            process.kill();
        folder.deleteRecursively();
    }

    bool isRunning() const { return isLoopbackHttpAddress (base); }
    juce::String getBase() const { return base; }
    juce::String getEndpoint() const { return makeApiEndpointUrl (base); }
    // Where the service keeps its uploads ("uploads") and hands out "documents" first.
    juce::File getDataFolder() const { return folder.getChildFile ("data"); }
    // The application's own transport (the framework's web streams), as the cloud client
    // uses it.
    HttpTransport& getTransport() { return *transport; }

    // Stops the service as a crash would leave it for its clients (nothing listens on its
    // port any more); true once its process has ended.
    bool stopNow()
    {
        control ("{\"shutdown\": true}");
        process.waitForProcessToFinish (20000);
        return ! process.isRunning();
    }

    // Starts the service again on the same data folder and address (after stopNow); true
    // once it listens there.
    bool startAgain()
    {
        const auto before = base;
        const auto port = before.fromLastOccurrenceOf (":", false, false);
        base = {};
        launch ({ "--port", port });
        return base == before;
    }

    // Sets the service's switches for its next request ("delay", "status", ...), with the key
    // it printed for its tests.
    bool control (const juce::String& switches)
    {
        auto parsed = juce::JSON::parse (switches);
        auto* object = parsed.getDynamicObject();
        if (object == nullptr)
            return false;
        object->setProperty ("key", controlKey);
        const auto json = juce::JSON::toString (parsed, true);
        HttpRequest request;
        request.address = base + "/control";
        request.post = true;
        request.contentType = "application/json";
        request.body.append (json.toRawUTF8(), json.getNumBytesAsUTF8());
        request.maxBodyBytes = 1 << 16;
        return transport->send (request).status == 200;
    }

private:
    void launch (const juce::StringArray& more)
    {
        const auto script = juce::File (VELTRANA_SOURCE_DIR).getChildFile ("tools/classroom-service/classroom_service.py");
        juce::StringArray command { pythonForTests(), "-S", script.getFullPathName(), "--data",
                                    folder.getChildFile ("data").getFullPathName(), "--watch-parent",
                                    juce::String ((int) getpid()), "--test-switches" };
#ifdef VELTRANA_GRADE_FIELDS
        // The grade of every upload is read into its record by our grade-fields tool.
        command.addArray ({ "--grade-tool", VELTRANA_GRADE_FIELDS });
#endif
        command.addArray (arguments);
        command.addArray (more);
        if (! process.start (command, juce::ChildProcess::wantStdOut))
            return;
        // Byte by byte: the framework's reads wait for as many bytes as asked for.
        juce::MemoryOutputStream output;
        char c = 0;
        while (process.readProcessOutput (&c, 1) == 1)
        {
            if (c != '\n')
            {
                output.writeByte (c);
                continue;
            }
            const auto line = output.toString();
            output.reset();
            if (line.startsWith ("CLASSROOM_CONTROL_KEY="))
                controlKey = line.fromFirstOccurrenceOf ("=", false, false).trim();
            if (line.startsWith ("VELTRANA_CLOUD_URL="))
            {
                base = line.fromFirstOccurrenceOf ("=", false, false).trim();
                break;
            }
        }
    }

    juce::StringArray arguments;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("veltrana-classroom-" + juce::Uuid().toString());
    juce::ChildProcess process;
    juce::String base, controlKey;
    std::unique_ptr<HttpTransport> transport = createFrameworkTransport();
};

// Runs the message loop until the condition holds (the local service answers in its own
// time, and a loaded machine running sanitized builds slowly); false when it still does not
// after ms milliseconds.
inline bool runMessagesUntil (std::function<bool()> condition, int ms = 20000)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > until)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}
