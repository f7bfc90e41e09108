#pragma once

// The classroom service of the cloud benchmarks: its replies, from memory, answer the requests
// in order (status 200); once they are used up, no connection.

#include "cloud/HttpTransport.h"

#include <deque>
#include <string>

struct RepliesFromMemory : HttpTransport
{
    HttpResponse send (const HttpRequest&) override
    {
        HttpResponse r;
        if (replies.empty())
            return r;
        r.connected = true;
        r.status = 200;
        r.body.append (replies.front().data(), replies.front().size());
        replies.pop_front();
        return r;
    }

    std::deque<std::string> replies;
};
