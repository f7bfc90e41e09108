#pragma once

#include "WindowEvents.h"
#include "app/Globals.h"
#include "app/MainComponent.h"
#include "app/ui/PanelFactories.h"
#include "cloud/AssignmentPanel.h"
#include "cloud/AssignmentRows.h"
#include "cloud/CloudClientTestSupport.h"
#include "cloud/SignInDialog.h"
#include "document/ElementTrees.h"
#include "document/ManagerTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace browsertest
{
// Plain square icons, one per id, so that a test can tell which id a row shows.
struct SquareIcons : IconSource
{
    std::unique_ptr<juce::Drawable> getIcon (int id, juce::Colour colour) override
    {
        auto path = std::make_unique<juce::DrawablePath>();
        juce::Path square;
        square.addRectangle (0.0f, 0.0f, 16.0f, 16.0f);
        path->setPath (square);
        path->setFill (colour);
        path->setName (juce::String (id));
        requested.add (id);
        return path;
    }
    juce::Array<int> requested;
};

using cloudtest::reply;

inline HttpResponse refusal (int failCode)
{
    return reply ("{\"fail_code\": \"" + juce::String (failCode) + "\"}");
}

inline const juce::String studentUser ("{\"user\": {\"uuid\": \"u-student\", \"mail\": \"s@school.test\", "
                                       "\"roles\": [\"7\"]}}");

inline juce::String course (const juce::String& uuid, const juce::String& title)
{
    return "{\"uuid\": \"" + uuid + "\", \"title\": \"" + title + "\", \"user_course_role\": \"student\"}";
}

inline juce::String setsReply (const juce::StringArray& keys)
{
    juce::StringArray items;
    for (const auto& key : keys)
        items.add ("{\"set_key\": \"" + key + "\", \"title\": \"Set " + key + "\"}");
    return "{\"assignment_sets\": [" + items.joinIntoString (", ") + "]}";
}

// One assignment as the service sends it; due in a year unless given.
inline juce::String assignment (const juce::String& docKey, const juce::String& extra = {})
{
    const auto due = juce::Time::getCurrentTime().toMilliseconds() / 1000 + 365 * 86400;
    return "{\"doc_key\": \"" + docKey + "\", \"title\": \"Title " + docKey + "\", \"gradable\": true, \"duedate\": "
           + juce::String (due) + (extra.isEmpty() ? juce::String() : ", " + extra) + "}";
}

inline juce::String assignmentsReply (const juce::StringArray& items)
{
    return "{\"assignments\": [" + items.joinIntoString (", ") + "]}";
}

inline juce::String recordsReply (const juce::StringArray& instanceIds)
{
    juce::StringArray items;
    for (const auto& id : instanceIds)
        items.add ("{\"instanceid\": \"" + id + "\", \"lettergrade\": \"B\", \"percentcorrect\": \"85\", "
                   "\"submissiontimestamp\": 1767225600}");
    return "{\"records\": [" + items.joinIntoString (", ") + "]}";
}

// The framework, started before anything else of a rig and shut down last.
struct WithGui
{
    juce::ScopedJuceInitialiser_GUI gui;
};

// A cloud client on a queue of answers, with held jobs, a document manager and the browser
// as its events.
struct BrowserRig : WithGui, cloudtest::CloudClientParts
{
    BrowserRig()
    {
        NetworkManager::Services s;
        s.jobs = &jobs;
        s.hasMainWindow = [] { return true; };
        s.events = [this]() -> CloudEvents* { return events != nullptr ? events : panel.get(); };
        s.isLabBuild = [] { return false; };
        s.transport = &server;
        s.endpoint = [] { return juce::String ("https://classroom.test/api/v3/index.php"); };
        client = makeClient (s);
        guiSettings.setProperty (settingsKeys::assignmentPanelLocation, 1, nullptr);
        guiSettings.setProperty (settingsKeys::assignmentPanelVisible, true, nullptr);
        panel = std::make_unique<AssignmentPanel> (AssignmentBrowserServices { client.get(), documents.get(), guiSettings,
                                                                               &icons });
        panel->setBounds (0, 0, 300, 600);
    }

    ~BrowserRig()
    {
        panel.reset();
        releaseClient();
    }

    // Signs in with the courses (JSON objects) and refreshes the browser as the main window
    // does; answers the first course's set fetch when there is one course.
    void signIn (const juce::StringArray& courses, const juce::String& user = studentUser)
    {
        server.queue (reply (user));
        server.queue (reply ("{\"notification\": \"\"}"));
        server.queue (reply ("{\"media\": []}"));
        server.queue (reply ("{\"courses\": [" + courses.joinIntoString (", ") + "]}"));
        client->signIn ("s@school.test", "pw");
        jobs.completeAll();
        panel->refresh();
    }

    // Lets the framework's asynchronous updates (the tree's rows) run.
    static void pump (int ms = 30)
    {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (juce::Time::getMillisecondCounter() < until)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        deliverPostedMessages();
    }

    // The functions of the requests sent so far.
    juce::StringArray sentFunctions()
    {
        juce::StringArray names;
        for (const auto& request : server.sent())
            if (const auto sent = cloudtest::decodeRequest (request); sent.hasJson)
                names.add (sent.json["function"].toString());
        return names;
    }

    FakeCloudServer server;
    cloudtest::HeldJobs jobs;
    std::unique_ptr<NetworkManager> client;
    juce::ValueTree guiSettings { settingsKeys::guiSettings };
    SquareIcons icons;
    std::unique_ptr<AssignmentPanel> panel;
    // Told the completions instead of the panel when set.
    CloudEvents* events = nullptr;
};

// The main component as the application makes it, 1024 by 700, its browser on the client and
// the documents given.
inline std::unique_ptr<MainComponent> makeBrowserMainComponent (NetworkManager& client, DocumentManager& documents,
                                                                juce::ValueTree& guiSettings, IconSource& icons)
{
    getPanelFactories().setPanel (panelIds::assignmentPanel, [&]() -> std::unique_ptr<Panel>
    {
        return std::make_unique<AssignmentPanel> (AssignmentBrowserServices { &client, &documents, guiSettings, &icons });
    });
    auto main = std::make_unique<MainComponent> (documents, nullptr);
    getPanelFactories().clear();
    main->setBounds (0, 0, 1024, 700);
    return main;
}

// The rows of the tree in display order (open items' sub-items included).
inline void collectRows (juce::TreeViewItem& item, std::vector<AssignmentTreeItemBase*>& rows)
{
    for (int i = 0; i < item.getNumSubItems(); ++i)
    {
        auto* sub = dynamic_cast<AssignmentTreeItemBase*> (item.getSubItem (i));
        rows.push_back (sub);
        if (sub->isOpen())
            collectRows (*sub, rows);
    }
}

inline juce::StringArray rowTexts (AssignmentPanel& panel)
{
    juce::StringArray texts;
    if (auto* root = panel.getRootItem())
    {
        std::vector<AssignmentTreeItemBase*> rows;
        collectRows (*root, rows);
        for (auto* row : rows)
            texts.add (row->getRowText());
    }
    return texts;
}
} // namespace browsertest
