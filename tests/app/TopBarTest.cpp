/*
 * Checks a top bar against fake views, a fake MIDI manager and a fake host, so no real document,
 * account or device is involved. A test changes plain fields of the fakes, tells the bar what
 * changed through update or calls one of its handlers, then reads the bar's controls or the lists
 * in which the fakes recorded its calls. The bar does not watch the fakes: a changed field shows
 * only after an update with a fitting change code. The fakes are declared before the bar in each
 * test, because the bar keeps using its host until it is destroyed.
 */
#include "app/TopBar.h"
#include "app/ui/Panels.h"
#include "document/ElementTrees.h"
#include "document/ViewBase.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Answers from its public fields, which a test sets directly. Starting and stopping only flip the
// running flag and count the calls; no clock runs, so secondsLeft stays as the test left it.
struct TopBarFakeView : ViewBase
{
    explicit TopBarFakeView (juce::String n) : name (std::move (n)) {}
    juce::Component* getComponent() override { return &component; }
    juce::String getViewName() override { return name; }
    bool hasAssignmentTimer() override { return timed; }
    bool isAssignmentTimerRunning() override { return running; }
    void startAssignmentTimer() override { running = true; ++starts; }
    void stopAssignmentTimer() override { running = false; ++stops; }
    // True until the first start only: starts is not reset by stopping, so a stopped timer cannot
    // be started again.
    bool canStartAssignmentTimer() override { return timed && ! running && starts == 0; }
    bool isAssignmentTimerUnfinished() override { return secondsLeft > 0; }
    int getAssignmentTimeLeft() override { return secondsLeft; }

    juce::Component component;
    juce::String name;
    bool timed = false, running = false;
    int secondsLeft = 0, starts = 0, stops = 0;
    TopBarHost::DocumentFacts facts { true, false, 0, {} };
};

// Writes a short word per call into a list the test owns, so that the order of calls can be
// compared as a whole.
struct TopBarFakeMidi : MidiManagerBase
{
    void setTransportState (const juce::ValueTree& t) override { calls.push_back ("set"); state = t; }
    void resetTransportState() override { calls.push_back ("reset"); }
    void allSoundOff() override { calls.push_back ("off"); }
    void playTestChords() override {}
    // A reference, so the list must outlive this object. The test still reads it after the bar is
    // gone, to see what the bar called while being destroyed.
    std::vector<std::string>& calls;
    juce::ValueTree state;
    explicit TopBarFakeMidi (std::vector<std::string>& c) : calls (c) {}
};

// Holds the whole state the bar asks about and records what the bar requests. The front element of
// views is the active view, and an empty list means that none is active.
struct TopBarFakeHost : TopBarHost
{
    ViewBase* getActiveView() override { return views.empty() ? nullptr : views.front(); }
    std::vector<ViewBase*> getViews() override { return views; }
    // Moves the view to the front, which makes it the active one. The view has to be in the list
    // already, since the result of the search is erased without a check.
    void bringToFront (ViewBase& v) override
    {
        fronted.push_back (&v);
        views.erase (std::find (views.begin(), views.end(), &v));
        views.insert (views.begin(), &v);
    }
    // The cast is unchecked, so views may hold only TopBarFakeView objects.
    DocumentFacts getDocumentFacts (ViewBase& v) override { return static_cast<TopBarFakeView&> (v).facts; }
    bool hasQueuedUploads() override { return queued; }
    bool allViewsAllowQuit() override { return allowQuit; }
    juce::ValueTree getUserData() override { return user; }
    bool isSignedIn() override { return signedIn; }
    // Stores the role as well as recording it, so the bar finds the new role the next time it
    // reads the user data. ValueTree copies share their data, so a tree handed out earlier shows
    // the change too.
    void setUserRole (int role) override { user.setProperty ("role", role, nullptr); roles.push_back (role); }
    int getIconButtonStyle() override { return style; }
    bool isAssignmentPanelVisible() override { return assignmentPanel; }
    bool isEditPanelVisible() override { return editPanel; }
    void invokeCommand (CommandId id) override { commands.push_back (id); }
    juce::Component* getCoverSheet() override { return coverSheet; }
    void showDialog (std::unique_ptr<Dialog> d) override { dialogs.push_back (std::move (d)); }
    // Makes an icon on the first request for its id and returns the same object afterwards. The
    // icon style test relies on this, as it compares image pointers. The drawable has an empty
    // path, so it has an identity but draws nothing.
    const juce::Drawable* getIcon (int id) override
    {
        auto& icon = icons[id];
        if (icon == nullptr)
        {
            auto path = std::make_unique<juce::DrawablePath>();
            path->setPath (juce::Path());
            path->setFill (juce::Colours::white);
            icon = std::move (path);
        }
        return icon.get();
    }
    MidiManagerBase* getMidiManager() override { return midi; }
    int getSelectedCourseIndex() override { return courseIndex; }
    juce::ValueTree getCourse (int) override { return course; }
    // The argument true keeps the query part, so the subject of a mail link is recorded too.
    void openUrl (const juce::URL& url) override { opened.push_back (url.toString (true)); }

    // Not owned: the views are locals of the tests and must live as long as the bar can ask for
    // them.
    std::vector<ViewBase*> views;
    bool queued = false, allowQuit = true, signedIn = false, assignmentPanel = false, editPanel = false;
    int style = 3, courseIndex = -1;
    juce::ValueTree user { "UserData" }, course { "CourseData" };
    std::vector<int> roles;
    std::vector<CommandId> commands;
    juce::Component* coverSheet = nullptr;
    // Takes over each dialog instead of showing it, which keeps it alive for the test to inspect.
    std::vector<std::unique_ptr<Dialog>> dialogs;
    std::map<int, std::unique_ptr<juce::Drawable>> icons;
    MidiManagerBase* midi = nullptr;
    std::vector<juce::String> opened;
    std::vector<ViewBase*> fronted;
};

struct TopBarFixture : ::testing::Test
{
    // Declared before the host so that JUCE is running before any component exists and is shut
    // down only after the host has released its dialogs and icons.
    juce::ScopedJuceInitialiser_GUI gui;
    TopBarFakeHost host;
};
} // namespace

TEST (TopBarTime, FormatsMinutesAndSeconds)
{
    // Minutes do not roll over into hours, so 3600 seconds read 60:00. Zero and negative times
    // give dashes instead of 00:00.
    const std::pair<int, const char*> cases[] = { { 3599, "59:59" }, { 60, "01:00" },  { 3600, "60:00" },
                                                  { 900, "15:00" },  { 1, "00:01" },   { 0, "--:--" },
                                                  { -5, "--:--" } };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ (TopBar::formatTime (seconds), juce::String (text)) << seconds;
}

TEST (TopBarMail, EncodesTheSubjectAndRefusesAddressesThatAreNotPlain)
{
    struct Case { const char* address; const char* subject; const char* link; };
    // The subject may hold anything, because reserved characters are percent-encoded: & becomes
    // %26 and a line break %0A, so neither can begin another mail field. The address is not
    // repaired: one with a query, an ampersand, a line break, a leading space or no @ sign gives
    // an empty link, as does an empty one.
    const Case cases[] = {
        { "teacher@school.edu", "Harmony 1", "mailto:teacher@school.edu?subject=Harmony%201" },
        { "t@s.org", "A&B?c=d\nbcc:x", "mailto:t@s.org?subject=A%26B%3Fc%3Dd%0Abcc%3Ax" },
        { "t@s.org?cc=evil@x.org", "x", "" },
        { "t@s.org&bcc=e@x.org", "x", "" },
        { "t@s.org\nbcc:e@x.org", "x", "" },
        { "", "x", "" },
        { "nobody", "x", "" },
        { " t@s.org", "x", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TopBar::makeMailLink (c.address, c.subject), juce::String (c.link)) << c.address;
}

TEST_F (TopBarFixture, LaysOutItsControlsAcrossTheWidth)
{
    host.queued = true;
    TopBar bar (host);
    bar.setSize (1024, 96);
    bar.update (TopBarChange::uploadQueue);
    // The square buttons are 52 wide and start 8 from the left: the first ends at 60, the next
    // begins 12 further on at 72 and ends at 124, where its label starts without a gap. Their
    // bottom edge is 36 + 52 = 88, which leaves 8 of the height of 96.
    EXPECT_EQ (bar.contentButton.getBounds(), juce::Rectangle<int> (8, 36, 52, 52));
    EXPECT_EQ (bar.gradeButton.getBounds(), juce::Rectangle<int> (72, 36, 52, 52));
    EXPECT_EQ (bar.gradeLabel.getX(), 124);
    EXPECT_EQ (bar.timerButton.getX(), bar.gradeLabel.getRight() + 12);
    EXPECT_EQ (bar.controlsButton.getBounds(), juce::Rectangle<int> (1024 - 60, 36, 52, 52));
    // Centred: (1024 - 360) / 2 = 332.
    EXPECT_EQ (bar.documentControls.getBounds(), juce::Rectangle<int> (332, 8, 360, 24));
    EXPECT_EQ (bar.signInButton.getRight(), 1016);
    EXPECT_EQ (bar.signInButton.getY(), 8);
    EXPECT_EQ (bar.signInButton.getHeight(), 24);
    // The 28 is the button's own width of 24 plus a gap of 4. Both role buttons are placed from
    // the sign-in button leftwards, so they move when its width changes.
    EXPECT_EQ (bar.teacherButton.getBounds(), juce::Rectangle<int> (bar.signInButton.getX() - 28, 8, 24, 24));
    EXPECT_EQ (bar.studentButton.getRight(), bar.teacherButton.getX() - 4);
    // The document controls end at 332 + 360 = 692, and the alert is centred 20 beyond that.
    EXPECT_EQ (bar.uploadAlertButton.getBounds().getCentre(), juce::Point<int> (712, 22));
    EXPECT_TRUE (bar.uploadAlertButton.isVisible());
    // Relative to the document controls, whose width of 360 is used up as a border of 1, the close
    // button 20, the title 318, the menu button 20 and a border of 1.
    EXPECT_EQ (bar.documentControls.titleLabel.getBounds(), juce::Rectangle<int> (21, 0, 318, 24));
    EXPECT_EQ (bar.documentControls.closeButton.getBounds(), juce::Rectangle<int> (1, 2, 20, 20));
    EXPECT_EQ (bar.documentControls.windowMenuButton.getBounds(), juce::Rectangle<int> (339, 2, 20, 20));
    EXPECT_EQ (bar.transport, nullptr);
    host.queued = false;
    bar.update (TopBarChange::uploadQueue);
    EXPECT_FALSE (bar.uploadAlertButton.isVisible());
}

TEST_F (TopBarFixture, TitleFollowsTheActiveViewAndItsModifiedFlag)
{
    TopBar bar (host);
    TopBarFakeView a ("Lesson 1"), unnamed ("");
    struct Case { ViewBase* view; bool modified; const char* title; bool enabled; };
    // A modified view gets a star after its name, but a view without a name shows no lone star.
    // Its controls are enabled all the same, since that depends on there being a view and not on
    // the title.
    const Case cases[] = { { nullptr, false, "", false }, { &a, false, "Lesson 1", true }, { &a, true, "Lesson 1 *", true },
                           { &unnamed, true, "", true } };
    // Either change code alone must bring title and enablement up to date. The second round begins
    // without a view right after the unnamed one, so it also checks that the controls are disabled
    // again.
    for (auto code : { TopBarChange::activeView, TopBarChange::documentTitle })
        for (const auto& c : cases)
        {
            host.views.clear();
            if (c.view != nullptr)
            {
                host.views.push_back (c.view);
                static_cast<TopBarFakeView*> (c.view)->facts.modified = c.modified;
            }
            bar.update (code);
            EXPECT_EQ (bar.documentControls.titleLabel.getText(), juce::String (c.title)) << int (code);
            EXPECT_EQ (bar.documentControls.isEnabled(), c.enabled) << int (code);
        }
}

TEST_F (TopBarFixture, ShowsControlsByRoleGradeAndTimer)
{
    struct Case
    {
        int role, permissions;
        bool signedIn;
        int kind;
        int percent; // -1: no grade report
        const char* letter;
        bool cover, timed, running;
        // expected
        bool gradeShown, gradeEnabled;
        const char* gradeText;
        bool teacherShown, teacherOn, studentOn, controlsShown, timerShown;
        const char* timerText;
    };
    // Roles 4 and 8 light the teacher button and role 1 the student button, but the pair is shown
    // only where the permissions allow it: role 1 with permissions 4 sees both, with permissions 0
    // neither. The grade button appears for role 1 when the assignment kind is not 0, and is
    // enabled only in the first case, which has neither a grade report nor a cover sheet. The
    // timer shows both before the start, with a cover sheet, and while running without one.
    const Case cases[] = {
        { 1, 4, true, 1, -1, "", false, false, false, true, true, "", true, false, true, false, false, "" },
        { 1, 0, true, 2, 87, "B+", false, false, false, true, false, "87% B+", false, false, false, false, false, "" },
        { 1, 0, true, 1, 50, "", false, false, false, true, false, "50%", false, false, false, false, false, "" },
        { 1, 0, true, 1, -1, "", true, true, false, true, false, "", false, false, false, false, true, "15:00" },
        { 1, 0, true, 0, -1, "", false, false, false, false, false, "", false, false, false, false, false, "" },
        { 4, 4, true, 1, -1, "", false, false, false, false, false, "", true, true, false, true, false, "" },
        { 8, 8, true, 1, -1, "", false, true, true, false, false, "", true, true, false, true, true, "15:00" },
        { 2, 4, true, 1, -1, "", false, false, false, false, false, "", false, false, false, true, false, "" },
        { 0, 0, false, 1, -1, "", false, false, false, false, false, "", false, false, false, true, false, "" },
    };
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        // A new host for each case, so that no role, report or cover sheet carries over from the
        // case before.
        TopBarFakeHost fresh;
        fresh.user.setProperty ("role", c.role, nullptr);
        fresh.user.setProperty ("permissions", c.permissions, nullptr);
        fresh.signedIn = c.signedIn;
        TopBarFakeView view ("A");
        view.facts.assignmentKind = c.kind;
        // Without a report the tree stays invalid, which is how the bar is told there is no grade.
        // A score of 0 would still make a report.
        if (c.percent >= 0)
        {
            view.facts.gradeReport = juce::ValueTree ("GradeReport");
            view.facts.gradeReport.setProperty ("percentCorrect", c.percent, nullptr);
            view.facts.gradeReport.setProperty ("letterGrade", c.letter, nullptr);
        }
        view.timed = c.timed;
        view.running = c.running;
        // The same time left in every case, 900 seconds or 15:00, so whether the timer shows is
        // decided by the other fields.
        view.secondsLeft = 900;
        juce::Component sheet;
        fresh.coverSheet = c.cover ? &sheet : nullptr;
        fresh.views.push_back (&view);
        TopBar bar (fresh);
        bar.setSize (1024, 96);
        // The checks come after the last change, so a later update must not undo what an earlier
        // one set up.
        for (auto code : { TopBarChange::uploadQueue, TopBarChange::iconStyle, TopBarChange::initial, TopBarChange::signIn,
                           TopBarChange::role })
            bar.update (code);
        SCOPED_TRACE (i);
        EXPECT_EQ (bar.gradeButton.isVisible(), c.gradeShown);
        EXPECT_EQ (bar.gradeButton.getButton().isEnabled(), c.gradeEnabled);
        EXPECT_EQ (bar.gradeLabel.getText(), juce::String (c.gradeText));
        EXPECT_EQ (bar.teacherButton.isVisible(), c.teacherShown);
        EXPECT_EQ (bar.studentButton.isVisible(), c.teacherShown);
        EXPECT_EQ (bar.teacherButton.getToggleState(), c.teacherOn);
        EXPECT_EQ (bar.studentButton.getToggleState(), c.studentOn);
        EXPECT_EQ (bar.controlsButton.isVisible(), c.controlsShown);
        EXPECT_EQ (bar.timerButton.isVisible(), c.timerShown);
        EXPECT_EQ (bar.timerLabel.isVisible(), c.timerShown);
        if (c.timerShown)
        {
            EXPECT_EQ (bar.timerLabel.getText(), juce::String (c.timerText));
        }
        // The signed-in cases have no first or last name, and the two empty names joined by a
        // space leave just that space.
        EXPECT_EQ (bar.signInButton.getButtonText(), c.signedIn ? juce::String (" ") : juce::String ("Sign In"));
    }
}

TEST_F (TopBarFixture, SignInShowsTheNameCappedAndFollowsTheTimer)
{
    TopBar bar (host);
    bar.setSize (1024, 96);
    host.signedIn = true;
    host.user.setProperty ("firstName", "Ann", nullptr);
    host.user.setProperty ("lastName", "Lee", nullptr);
    bar.update (TopBarChange::signIn);
    EXPECT_EQ (bar.signInButton.getButtonText(), "Ann Lee");
    EXPECT_LT (bar.signInButton.getWidth(), 136);
    EXPECT_EQ (bar.signInButton.findColour (juce::TextButton::textColourOffId), juce::Colour (128, 217, 255));
    host.user.setProperty ("firstName", "Maximiliana Theodora Wilhelmina", nullptr);
    host.user.setProperty ("lastName", "von Hohenzollern-Sigmaringen", nullptr);
    bar.update (TopBarChange::signIn);
    // A long name stops widening the button at 136. The right edge stays at 1016, so the button
    // grows to the left.
    EXPECT_EQ (bar.signInButton.getWidth(), 136);
    EXPECT_EQ (bar.signInButton.getRight(), 1016);
    host.allowQuit = false;
    // Signing in or out is blocked while the host says the views do not allow quitting, and the
    // bar asks again on each timer change.
    bar.update (TopBarChange::assignmentTimer);
    EXPECT_FALSE (bar.signInButton.isEnabled());
    host.allowQuit = true;
    bar.update (TopBarChange::assignmentTimer);
    EXPECT_TRUE (bar.signInButton.isEnabled());
}

TEST_F (TopBarFixture, IconStylesChooseImageAndTextBand)
{
    TopBar bar (host);
    for (int style : { 1, 2, 3 })
    {
        host.style = style;
        bar.update (TopBarChange::iconStyle);
        const std::pair<IconButton*, int> buttons[] = { { &bar.contentButton, 1 }, { &bar.gradeButton, 2 },
                                                        { &bar.timerButton, 20 }, { &bar.controlsButton, 3 } };
        for (const auto& [b, icon] : buttons)
        {
            // Puts style and icon into one number: 302 is style 3 with icon 2.
            SCOPED_TRACE (style * 100 + icon);
            EXPECT_EQ (b->getStyle(), style);
            ASSERT_NE (b->getCurrentImage(), nullptr);
            // Style 2 shows an image other than the host's icon, while styles 1 and 3 use the
            // host's object itself. Only style 3 has a text band, and the band's height is taken
            // from the 52 of the button.
            EXPECT_EQ (b->getCurrentImage() == host.getIcon (icon), style != 2);
            EXPECT_EQ (b->getTextBand().isEmpty(), style != 3);
            EXPECT_EQ (b->getButton().getHeight(), style == 3 ? 52 - b->getTextBand().getHeight() : 52);
        }
    }
}

TEST_F (TopBarFixture, ButtonsInvokeTheirCommands)
{
    TopBar bar (host);
    struct Case { juce::Button* button; bool signedIn, assignmentPanel, editPanel; Commands::Id command; };
    // The same button sends different commands depending on the host: the content button asks for
    // sign-in first, and once signed in it shows or hides the panel according to whether the panel
    // is visible now.
    const Case cases[] = {
        { &bar.contentButton.getButton(), false, false, false, Commands::signIn }, { &bar.contentButton.getButton(), true, false, false, Commands::showAssignmentPanel },
        { &bar.contentButton.getButton(), true, true, false, Commands::hideAssignmentPanel },   { &bar.controlsButton.getButton(), true, false, false, Commands::showEditPanel },
        { &bar.controlsButton.getButton(), true, false, true, Commands::hideEditPanel },  { &bar.documentControls.closeButton, true, false, false, Commands::closeDocumentOrView },
        { &bar.signInButton, false, false, false, Commands::signIn },              { &bar.uploadAlertButton, true, false, false, Commands::uploadDocuments },
    };
    for (const auto& c : cases)
    {
        host.commands.clear();
        host.signedIn = c.signedIn;
        host.assignmentPanel = c.assignmentPanel;
        host.editPanel = c.editPanel;
        // Calls the handler directly, so the command is there at once and no message loop is
        // needed.
        bar.buttonClicked (c.button);
        EXPECT_EQ (host.commands, std::vector<CommandId> { makeCommandId (c.command, 0) });
    }
}

TEST_F (TopBarFixture, GradeAlertGradesOnlyOnGrade)
{
    TopBar bar (host);
    // Pressing the button only asks; the command is sent by gradeIfConfirmed once an answer
    // arrives.
    bar.buttonClicked (&bar.gradeButton.getButton());
    ASSERT_EQ (host.dialogs.size(), 1u);
    auto* alert = dynamic_cast<AlertDialog*> (host.dialogs[0].get());
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getTitleLabel().getText(), "Grade Document");
    EXPECT_EQ (alert->getMessageLabel().getText(), "Really grade and upload this document?");
    ASSERT_EQ (alert->getNumButtons(), 2);
    EXPECT_EQ (alert->getButton (0).getButtonText(), "Cancel");
    EXPECT_EQ (alert->getButton (1).getButtonText(), "Grade");
    // The argument is a dialog result and not an index into the alert's buttons: 0 grades,
    // although the button at index 0 reads Cancel. The other results tried, including -1, must
    // send nothing.
    for (int result : { -1, 1, 2 })
        bar.gradeIfConfirmed (result);
    EXPECT_TRUE (host.commands.empty());
    bar.gradeIfConfirmed (0);
    EXPECT_EQ (host.commands, std::vector<CommandId> { makeCommandId (Commands::gradeDocument, 0) });
}

TEST_F (TopBarFixture, RoleButtonsSetTheRole)
{
    host.user.setProperty ("permissions", 4, nullptr);
    host.user.setProperty ("role", 1, nullptr);
    TopBar bar (host);
    bar.update (TopBarChange::role);
    bar.pressRoleButton (true);
    EXPECT_EQ (host.roles, std::vector<int> { 4 });
    EXPECT_FALSE (bar.studentButton.getToggleState());
    // Pressing the button of the role already held must not set the role again, so the list stays
    // at one entry.
    bar.pressRoleButton (true);
    EXPECT_EQ (host.roles, std::vector<int> { 4 });
    bar.pressRoleButton (false);
    EXPECT_EQ (host.roles, (std::vector<int> { 4, 1 }));
}

TEST_F (TopBarFixture, WindowMenuBringsOnlyAStillOpenView)
{
    TopBarFakeView a ("A"), b ("B"), c ("C");
    host.views = { &a, &b, &c };
    TopBar bar (host);
    auto menu = bar.makeWindowMenu();
    EXPECT_EQ (menu.getNumItems(), 3);
    // A view opened meanwhile shifts the others; the chosen one still comes.
    TopBarFakeView d ("D");
    host.views.insert (host.views.begin(), &d);
    // The views are now D, A, B, C, where the second place holds A. The id refers to the list as
    // it was when the menu was made, A, B, C, so 2 still means B.
    bar.windowMenuChosen (2);
    ASSERT_EQ (host.fronted.size(), 1u);
    EXPECT_EQ (host.fronted[0], &b);
    // A view closed meanwhile is not brought, nor its neighbour.
    bar.makeWindowMenu();
    // Bringing B forward left the order B, D, A, C, so C has id 4 in the menu just made. Id 5 lies
    // beyond that menu, and 0 is what a JUCE menu gives when it is dismissed without a choice.
    host.views.erase (std::find (host.views.begin(), host.views.end(), &c));
    bar.windowMenuChosen (4);
    bar.windowMenuChosen (5);
    bar.windowMenuChosen (0);
    EXPECT_EQ (host.fronted.size(), 1u);
}

TEST_F (TopBarFixture, AccountMenuMailsTheCourseOnlyWithAPlainAddress)
{
    host.signedIn = true;
    TopBar bar (host);
    // Builds the menu anew on each call, so the answer follows the host's present state. A menu
    // without the item counts as disabled.
    auto mailItemEnabled = [&bar]
    {
        const auto menu = bar.makeAccountMenu(); // the iterator keeps a reference to it
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == 3)
                return it.getItem().isEnabled;
        return false;
    };
    EXPECT_FALSE (mailItemEnabled());
    host.courseIndex = 0;
    // A course without a teacher's address has nobody to write to.
    EXPECT_FALSE (mailItemEnabled());
    host.course.setProperty ("mail", "t@s.org", nullptr);
    EXPECT_TRUE (mailItemEnabled());
    host.course.setProperty ("title", "Theory & Form", nullptr);
    // The second argument is the course index, and -1 means no course: nothing is opened even
    // though the host has a course with a good address.
    bar.accountMenuChosen (3, -1);
    EXPECT_TRUE (host.opened.empty());
    bar.accountMenuChosen (3, 0);
    ASSERT_EQ (host.opened.size(), 1u);
    EXPECT_EQ (host.opened[0], "mailto:t@s.org?subject=Theory%20%26%20Form");
    host.course.setProperty ("mail", "t@s.org?bcc=x@y.org", nullptr);
    // The address is checked again on choosing, not only when the menu is built, so no second link
    // is opened.
    bar.accountMenuChosen (3, 0);
    EXPECT_EQ (host.opened.size(), 1u);
    bar.accountMenuChosen (21, 0);
    EXPECT_EQ (host.commands, std::vector<CommandId> { makeCommandId (Commands::signOut, 0) });
}

TEST_F (TopBarFixture, TransportIsPlacedDisabledAndReleasedFirst)
{
    std::vector<std::string> calls;
    TopBarFakeMidi midi (calls);
    host.midi = &midi;
    const juce::ValueTree state ("TransportData");
    // The state is captured by value, but ValueTree copies refer to the same data, and comparing
    // two trees tests exactly that. The check below therefore shows that the MIDI manager got this
    // very tree and not an equal one.
    getPlaybackServices().makeTransport = [state] { return PlaybackServices::TransportParts { std::make_unique<juce::Component>(), state }; };
    {
        TopBar bar (host);
        // The factory is shared by the whole program, so it is cleared at once to keep transports
        // out of the bars of other tests. This works because the bar makes its transport in its
        // constructor.
        getPlaybackServices().makeTransport = nullptr;
        bar.setSize (1024, 96);
        ASSERT_NE (bar.transport, nullptr);
        // Centred like the document controls: (1024 - 250) / 2 = 387.
        EXPECT_EQ (bar.transport->getBounds(), juce::Rectangle<int> (387, 44, 250, 40));
        EXPECT_FALSE (bar.transport->isEnabled());
        EXPECT_EQ (midi.state, state);
        EXPECT_EQ (calls, std::vector<std::string> { "set" });
    }
    // The inner scope has destroyed the bar, which must first detach the transport state and then
    // silence the sound, in that order.
    EXPECT_EQ (calls, (std::vector<std::string> { "set", "reset", "off" }));
}
