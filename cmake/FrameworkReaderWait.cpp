// Compiled into the framework library (see VeltranaJuce.cmake).
//
// The framework's web browser reads its child process's messages on a thread that waits for
// them by asking, over and over, whether any has come (a wait of no time at all), so that an
// open web player kept one processor busy all the time. That one place of the framework's
// browser source calls this function in place of the system's wait, which turns the wait of
// no time into a wait for the first message or for the word to end: the thread then sleeps
// until there is something to read, and reads it as before.

#include <poll.h>

extern "C" int veltrana_framework_reader_poll (struct pollfd* descriptors, nfds_t count, int timeoutMilliseconds)
{
    return ::poll (descriptors, count, timeoutMilliseconds == 0 ? -1 : timeoutMilliseconds);
}
