// A student's work graded while the classroom service is down waits in the upload queue; the
// service started again on the same folder, File > Upload sends it, with no other step, and
// the teacher's page lists it. Through the application as its entry point starts it and what
// a person uses: the top bar, the browser's rows, the menu bar and the alerts.

#include "JourneyHarness.h"

#include "app/ui/Panels.h"
#include "cloud/AssignmentPanel.h"
#include "document/Document.h"

#include <gtest/gtest.h>

namespace queuedupload
{
bool animationsAreDone() { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }

// The button of the cover sheet with this text, or null.
juce::Button* sheetButton (journey::Harness& h, const juce::String& text)
{
    auto* sheet = h.getMainComponent().getCoverSheet();
    if (sheet == nullptr)
        return nullptr;
    for (auto* child : sheet->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

// The teacher's page as the teacher sees it once signed in there (a browser is outside the
// program: the service's own python reads it), or empty.
juce::String teachersPage (const juce::String& base)
{
    juce::ChildProcess reader;
    if (! reader.start (juce::StringArray { pythonForTests(), "-S", "-c",
                                            "import re, sys, urllib.parse, urllib.request\n"
                                            "base = sys.argv[1]\n"
                                            "class Stay(urllib.request.HTTPRedirectHandler):\n"
                                            "    def redirect_request(self, *a, **k): return None\n"
                                            "opener = urllib.request.build_opener(Stay)\n"
                                            "form = urllib.parse.urlencode({'email': 'teacher@classroom.test', "
                                            "'password': 'teacher-pass'}).encode()\n"
                                            "try:\n"
                                            "    answer = opener.open(base + '/teacher/sign-in', form, timeout=30)\n"
                                            "except urllib.error.HTTPError as redirect:\n"
                                            "    answer = redirect\n"
                                            "sid = re.search(r'classroom_session=([^;]*)', answer.headers.get('Set-Cookie', '')).group(1)\n"
                                            "page = urllib.request.Request(base + '/teacher', "
                                            "headers={'Cookie': 'classroom_session=' + sid})\n"
                                            "print(urllib.request.urlopen(page, timeout=30).read().decode())\n",
                                            base },
                        juce::ChildProcess::wantStdOut))
        return {};
    return reader.readAllProcessOutput();
}

// The names of the documents in one of the student's cache folders ("q" the upload queue,
// "ar" the uploaded ones).
juce::StringArray studentsFiles (const char* folder)
{
    const auto configHome = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}));
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (configHome.getChildFile ("Veltrana3/9d4e7a10-student")
                                                                .getChildFile (folder),
                                                            false, "*.vlt"))
        names.add (entry.getFile().getFileName());
    return names;
}
} // namespace queuedupload


TEST (StudentJourney, WorkGradedWhileTheServiceIsDownGoesAtTheNextUpload)
{
    journey::Harness h ({ "--course", VELTRANA_SAMPLE_COURSE });
    if (const auto why = h.whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    ASSERT_TRUE (h.start()) << h.failure;
    ASSERT_TRUE (h.signIn (journey::student)) << h.failure;
    auto& bar = h.getTopBar();
    ASSERT_TRUE (h.waitFor ([] { return getGlobals()->isAssignmentPanelVisible(); })) << "no browser after sign-in";
    ASSERT_TRUE (h.waitFor (queuedupload::animationsAreDone));
    ASSERT_TRUE (h.openAssignmentSet ("Getting started"));
    juce::Button* practice = nullptr;
    ASSERT_TRUE (h.waitFor ([&] { return (practice = h.findActionButton ("course-sample", "set-sample", "doc-four-part-practice")) != nullptr; }));
    ASSERT_TRUE (h.click (*practice));
    ASSERT_TRUE (h.waitFor ([&] { return h.getActiveDocument() != nullptr; })) << "the assignment did not open";
    ASSERT_TRUE (h.waitFor (queuedupload::animationsAreDone));
    ASSERT_TRUE (h.waitFor (queuedupload::animationsAreDone));
    if (auto* notifications = h.getMainComponent().findFloatingPanel (panelIds::serverNotifications))
    {
        ASSERT_TRUE (h.click (notifications->getCloseButton()));
        ASSERT_TRUE (h.waitFor ([&] { return h.getMainComponent().findFloatingPanel (panelIds::serverNotifications) == nullptr; }));
        ASSERT_TRUE (h.waitFor (queuedupload::animationsAreDone));
    }
    // A cover sheet, where the assignment has one, goes by its OK.
    if (auto* ok = queuedupload::sheetButton (h, "OK"))
    {
        ASSERT_TRUE (h.waitFor ([&] { return ok->isShowing() && ok->getWidth() > 0; }));
        ASSERT_TRUE (h.click (*ok));
        ASSERT_TRUE (h.waitFor ([&] { return h.getMainComponent().getCoverSheet() == nullptr; }));
    }
    auto* document = h.getActiveDocument();
    ASSERT_NE (document, nullptr);

    // The service goes down; the student grades: the work waits in the queue, the student is
    // told in words that it is kept and not yet sent, and the top bar's cloud says that the
    // upload failed.
    ASSERT_TRUE (h.getService().stopNow()) << "the service did not stop";
    ASSERT_TRUE (h.click (bar.gradeButton.getButton()));
    ASSERT_TRUE (h.answerAlert ("Grade Document", "Grade")) << "no grade alert";
    // The voices left unwritten are marked wrong, once the student goes on.
    ASSERT_TRUE (h.waitFor ([&] { return document->hasGradeReport() || h.findAlert ("Incomplete Items") != nullptr; }));
    if (h.findAlert ("Incomplete Items") != nullptr)
    {
        ASSERT_TRUE (h.answerAlert ("Incomplete Items", "Continue Grading"));
    }
    ASSERT_TRUE (h.waitFor ([&] { return document->hasGradeReport(); })) << "the work was not graded";
    ASSERT_TRUE (h.waitFor ([&] { return h.findAlert ("Networking Error") != nullptr; })) << "the student is not told";
    EXPECT_EQ (h.findAlert ("Networking Error")->getMessageLabel().getText(),
               "Unable to create a network stream. Your work is not sent yet. It is kept on this computer and is sent "
               "again with your next upload (File > Upload...).");
    ASSERT_TRUE (h.answerAlert ("Networking Error", "Ok"));
    ASSERT_TRUE (h.waitFor ([&] { return bar.uploadAlertButton.isVisible(); })) << "no failed upload shown";
    const auto queued = queuedupload::studentsFiles ("q");
    ASSERT_EQ (queued.size(), 1) << queued.joinIntoString (" ");
    EXPECT_TRUE (queuedupload::studentsFiles ("ar").isEmpty());

    // The service comes back on the same folder. File > Upload, Upload: the work goes, with
    // no other step (no sign-in, no browser).
    ASSERT_TRUE (h.getService().startAgain()) << "the service did not start again at its address";
    ASSERT_TRUE (h.useMenuItem ("File", "Upload...")) << "no File > Upload...";
    ASSERT_TRUE (h.waitFor ([&] { return h.findAlert ("Upload Files") != nullptr; })) << "no upload dialog";
    ASSERT_TRUE (h.answerAlert ("Upload Files", "Upload"));
    ASSERT_TRUE (h.waitFor ([&] { return queuedupload::studentsFiles ("ar") == queued; })) << "the queued work was not sent";
    EXPECT_TRUE (queuedupload::studentsFiles ("q").isEmpty());
    EXPECT_TRUE (h.waitFor ([&] { return ! bar.uploadAlertButton.isVisible(); })) << "the failed upload is still shown";
    EXPECT_EQ (h.findAlert ("Networking Error"), nullptr);

    // The teacher's page lists the submission under its file name.
    const auto page = queuedupload::teachersPage (h.getService().getBase());
    EXPECT_TRUE (page.contains ("Four-part writing practice")) << page.substring (0, 400);
    EXPECT_TRUE (page.contains (queued[0])) << "the teacher's page does not list " << queued[0];
}
