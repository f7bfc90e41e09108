// cloud-call: sends one request to the classroom service and prints the answer.

#include "cloud/CloudProtocol.h"

#include <iostream>

namespace
{
// Goes to standard output when asked for with --help and to standard error after a bad-input
// message, so text on standard output with exit code 1 comes from a request and not from this
// help.
const char* usage =
    "usage: cloud-call [--token T] [--site N] FUNCTION [NAME=VALUE ...]\n"
    "       cloud-call [--site N] --get ADDRESS\n"
    "       cloud-call [--token T] [--site N] --upload FILE\n"
    "\n"
    "Sends one request to the classroom service at the site's address (site 2: the\n"
    "environment variable VELTRANA_CLOUD_URL, site 1: VELTRANA_CLOUD_DEV_URL; an https base\n"
    "address, or plain http to 127.x.x.x or [::1]). Arguments go into the request's \"data\" in the order given; a value \"-\" is\n"
    "read from standard input.\n"
    "\n"
    "Prints the status and its text on the first line (\"200 Network operation successful.\"),\n"
    "then the reply's \"response\" as JSON and last \"access_token: \" with the new token.\n"
    "--get fetches a signed document address and prints the status line and \"N bytes\";\n"
    "--upload posts one document file (with the token T) and prints the status line.\n"
    "\n"
    "Examples:\n"
    "  cloud-call authenticate email=student@classroom.test password=-   (password on stdin)\n"
    "  cloud-call --token T fetch_assignment_sets course_uuid=c1 user_course_role=student\n"
    "  cloud-call --token T --upload course-harmony-1_set-cadences_doc-authentic_5f3a.vlt\n"
    "\n"
    "Exit code: 0 on status 200, 1 on any other status, 2 on bad input.\n";

// Returns 2 so that main can report and leave in one statement; main calls it before sending
// anything, so exit code 2 means that no request went out.
int badInput (const juce::String& message)
{
    std::cerr << "cloud-call: " << message << "\n" << usage;
    return 2;
}

// Writes the first output line in all three modes, so a caller can read the outcome there without
// knowing which mode ran.
void printStatus (int status)
{
    std::cout << status << " " << getNetworkStatusMessage (status) << "\n";
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    // Starts at 1 to skip the program name. The bytes are decoded as UTF-8 explicitly because a
    // juce::String built straight from a char pointer expects plain ASCII.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Looked for before parsing, so help wins wherever it stands, even beside arguments that would
    // be refused.
    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << usage;
        return 0;
    }

    juce::String token, function, getAddress, uploadPath;
    RequestArguments arguments;
    bool readStdin = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Takes the argument after the option and moves the loop's own index past it, so the loop
        // does not see the value again. With "--token T f", i goes from 0 to 1 here and the loop
        // continues at 2 with f. The value is taken as it stands, even if it begins with a dash.
        auto value = [&] (juce::String& target) -> bool
        {
            if (i + 1 >= args.size())
                return false;
            target = args[++i];
            return true;
        };

        if (arg == "--token")
        {
            if (! value (token))
                return badInput ("--token needs a value");
        }
        else if (arg == "--site")
        {
            juce::String site;
            // The empty check is needed because containsOnly accepts an empty string; six digits,
            // at most 999999, keep getIntValue within an int.
            if (! value (site) || site.isEmpty() || ! site.containsOnly ("0123456789") || site.length() > 6)
                return badInput ("--site needs a number");
            // Set during parsing, ahead of any request, so --site may also follow the function
            // name; a repeated --site replaces the earlier one.
            setCurrentSite (site.getIntValue());
        }
        else if (arg == "--get")
        {
            // An empty address is refused here because emptiness later stands for "option not
            // given".
            if (! value (getAddress) || getAddress.isEmpty())
                return badInput ("--get needs an address");
        }
        else if (arg == "--upload")
        {
            if (! value (uploadPath) || uploadPath.isEmpty())
                return badInput ("--upload needs a file");
        }
        else if (arg.startsWith ("-") && arg != "-")
        {
            // A lone "-" does not get here; it is handled as a positional argument.
            return badInput ("unknown option \"" + arg + "\"");
        }
        else if (function.isEmpty())
        {
            // The first positional argument becomes the function even if it contains "="; the ones
            // after it must be NAME=VALUE.
            function = arg;
        }
        else
        {
            if (! arg.containsChar ('=') || arg.startsWithChar ('='))
                return badInput ("argument \"" + arg + "\" is not NAME=VALUE");
            // Splits at the first "=", so a value may contain more of them: "q=a=b" gives the name
            // q and the value "a=b". An empty value is allowed, an empty name is not.
            auto name = arg.upToFirstOccurrenceOf ("=", false, false);
            auto text = arg.fromFirstOccurrenceOf ("=", false, false);
            if (text == "-")
            {
                // The first "-" value reads standard input to its end, which would leave nothing
                // for a second.
                if (readStdin)
                    return badInput ("only one value can be read from standard input");
                readStdin = true;
                text = juce::String::fromUTF8 (std::string (std::istreambuf_iterator<char> (std::cin), {}).c_str());
                // Drops the line break that echo or a text file puts at the end, which would
                // otherwise become part of a password.
                text = text.trimCharactersAtEnd ("\r\n");
            }
            arguments.emplace_back (name, text);
        }
    }

    // Counts the chosen modes; none or more than one is refused. A stray word beside --get also
    // counts, since it was taken as the function: "--get A x" gives 2.
    const int modes = (function.isNotEmpty() ? 1 : 0) + (getAddress.isNotEmpty() ? 1 : 0) + (uploadPath.isNotEmpty() ? 1 : 0);
    if (modes != 1)
        return badInput ("give one of FUNCTION, --get ADDRESS or --upload FILE");

    if (getAddress.isNotEmpty())
    {
        juce::MemoryBlock document;
        const int status = downloadSignedDocument (getCloudTransport(), getAddress, document);
        printStatus (status);
        // The document is measured, not saved; on another status the count is 0, whatever the
        // block holds.
        std::cout << (status == 200 ? (juce::int64) document.getSize() : (juce::int64) 0) << " bytes\n";
        return status == 200 ? 0 : 1;
    }

    if (uploadPath.isNotEmpty())
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (uploadPath);
        if (! file.existsAsFile())
            return badInput (uploadPath + ": no such file");
        const int status = uploadDocumentFile (getCloudTransport(), getApiEndpointUrl(), file, token);
        printStatus (status);
        return status == 200 ? 0 : 1;
    }

    juce::DynamicObject holder;
    const int status = postServerRequest (encodeRequest (function, arguments), holder, token);
    printStatus (status);
    // The JSON may run over several lines, so a reader should take the status from the first line
    // and the token from the last. Without a "response" property this part is left out, but the
    // token line still follows.
    if (holder.hasProperty ("response"))
        std::cout << juce::JSON::toString (holder.getProperty ("response"), false) << "\n";
    std::cout << "access_token: " << token << "\n";
    return status == 200 ? 0 : 1;
}
