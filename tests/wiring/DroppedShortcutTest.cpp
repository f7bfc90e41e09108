// An internet shortcut dropped by a teacher on the main window of the wired application
// becomes a streaming video link whose address is the shortcut's link as written, read by
// the playback layer's own reader.
#include "WiredApplication.h"
#include "document/DocumentManager.h"
#include "document/ElementTrees.h"
#include "layout/DocumentView.h"
#include "layout/LayoutThread.h"

#include <gtest/gtest.h>

namespace droppedshortcuttest
{
using DroppedShortcut = WiredApplication;

TEST_F (DroppedShortcut, GivesAVideoLinkKeptAsWritten)
{
    LayoutThread layoutThread;
    auto [document, viewBase] = getDocumentManager().newDocument (true);
    auto* view = dynamic_cast<DocumentView*> (viewBase);
    ASSERT_NE (document, nullptr);
    ASSERT_NE (view, nullptr);
    view->finishLayoutNow (layoutThread);
    app->getUserData().setProperty ("role", 4, nullptr);

    const juce::String links[] = { "https://www.youtube.com/watch?feature=share&&v=a%2Db&t=1m#at=5",
                                   "https://vimeo.com/12?a=%41%20b&b=c d&=e" };
    auto margin = Element::getLeftMarginTree (document->getDocumentTree());
    for (const auto& link : links)
    {
        SCOPED_TRACE (link);
        juce::TemporaryFile shortcut (".url");
        ASSERT_TRUE (shortcut.getFile().replaceWithText ("[InternetShortcut]\r\n  URL=" + link + "  \r\n"));
        const int icons = margin.getNumChildren();
        window->filesDropped ({ shortcut.getFile().getFullPathName() }, 5, 5);
        ASSERT_EQ (margin.getNumChildren(), icons + 1);
        const auto element = MarginIcon::getClickDataTree (margin.getChild (icons));
        EXPECT_TRUE (element.hasType ("StreamingVideoLink"));
        EXPECT_EQ (element.getProperty ("url").toString(), link);
    }
}
} // namespace droppedshortcuttest
