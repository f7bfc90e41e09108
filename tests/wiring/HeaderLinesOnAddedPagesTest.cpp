// The copies of a header line are charged to the file a document was opened from only for the
// pages the file itself lays out to: the pages a person adds by editing (Insert Page Break,
// through the real command manager and main window) show the line too, even when the file's
// copies took nearly all it may have. Saved, those pages become the file's: the save counts
// the copies that opening it again lays out, and refuses a file that would not show them.
#include "WiredApplication.h"
#include "app/Commands.h"
#include "app/MainWindow.h"
#include "app/ui/Panels.h"
#include "primitives/OpenCosts.h"
#include "document/Document.h"
#include "document/DocumentManager.h"
#include "layout/DocumentView.h"
#include "layout/LayoutThread.h"
#include "layout/MarginAreas.h"
#include "layout/PageAreas.h"
#include "support/HostileLayoutDocuments.h"

#include <gtest/gtest.h>

#include <set>

namespace headerlinesonaddedpagestest
{
using Cost = prim::OpenContext::Cost;

struct HeaderLinesOnAddedPages : WiredApplication
{
    // The pages of the view, and how many of them show the whole line (glyphs and the end of
    // its text) at the line's offset, 40 below their top.
    static std::pair<size_t, size_t> pagesAndPagesShowingTheLine (const LayoutEngine& engine, int glyphs)
    {
        std::multiset<float> tops;
        for (auto* a = engine.getRoot(); a != nullptr; a = a->next())
            if (auto* copy = dynamic_cast<const HeaderFooterRowArea*> (a); copy != nullptr && copy->getNumGlyphs() == glyphs + 1)
                tops.insert (copy->getBounds().minY);
        size_t pages = 0, showing = 0;
        for (auto* a = engine.getRoot(); a != nullptr; a = a->next())
            if (auto* page = dynamic_cast<const PageArea*> (a))
            {
                ++pages;
                showing += tops.count (page->getBounds().minY + 40.0f) == 1 ? 1 : 0;
            }
        return { pages, showing };
    }

    // A file of a line of `glyphs` glyphs on as many pages as its file may pay copies for,
    // opened in front and laid out; its page count in pages.
    std::pair<Document*, DocumentView*> openNearItsAllowance (int glyphs, int& pages, const juce::String& path)
    {
        const std::uint64_t eachCopy = std::uint64_t (glyphs + 1) * prim::costs::copiedGlyphMemory;
        hostilelayout::Bytes bytes;
        pages = 0;
        for (int p = 200; p > 2 && pages == 0; --p)
        {
            bytes = hostilelayout::headerLineOnPages (glyphs, p - 1);
            if (std::uint64_t (p) * eachCopy <= prim::OpenContext::allowanceFor (Cost::elementMemory, bytes.size()))
                pages = p;
        }
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        auto [document, viewBase] = getDocumentManager().openFromStream (in, path, false);
        auto* view = dynamic_cast<DocumentView*> (viewBase);
        if (view != nullptr)
            view->finishLayoutNow (layoutThread);
        return { document, view };
    }

    LayoutThread layoutThread;
};

TEST_F (HeaderLinesOnAddedPages, PagesAPersonAddsShowTheLineThoughTheFilesCopiesTookNearlyAllItMayHave)
{
    // A line of 300 glyphs on as many pages as its file may pay copies for, less one.
    constexpr int glyphs = 300;
    const std::uint64_t eachCopy = std::uint64_t (glyphs + 1) * prim::costs::copiedGlyphMemory;
    hostilelayout::Bytes bytes;
    int pages = 0;
    for (int p = 200; p > 2 && pages == 0; --p)
    {
        bytes = hostilelayout::headerLineOnPages (glyphs, p - 1);
        if (std::uint64_t (p) * eachCopy <= prim::OpenContext::allowanceFor (Cost::elementMemory, bytes.size()))
            pages = p;
    }
    ASSERT_GT (pages, 100);

    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    auto [document, viewBase] = getDocumentManager().openFromStream (in, "/tmp/near its allowance.vlt", false);
    auto* view = dynamic_cast<DocumentView*> (viewBase);
    ASSERT_NE (document, nullptr);
    ASSERT_NE (view, nullptr);
    view->finishLayoutNow (layoutThread);

    auto& context = document->getOpenContext();
    const auto shown = pagesAndPagesShowingTheLine (*view->getLayoutEngine(), glyphs);
    ASSERT_EQ (shown.first, size_t (pages));
    ASSERT_EQ (shown.second, size_t (pages)) << "the file's own pages all show the line";
    ASSERT_FALSE (context.wasRefused()) << context.getProblem();
    const auto spent = context.getSpent (Cost::elementMemory);
    ASSERT_LT (context.getLeft (Cost::elementMemory), 3 * eachCopy) << "three more copies would be past the allowance";

    // Three pages added by the person, each through Insert Page Break at the caret.
    for (int added = 1; added <= 3; ++added)
    {
        SCOPED_TRACE (added);
        ASSERT_TRUE (getCommandManager().invokeDirectly (makeCommandId (Commands::insertPageBreak, 0), false));
        view->finishLayoutNow (layoutThread);
        const auto now = pagesAndPagesShowingTheLine (*view->getLayoutEngine(), glyphs);
        EXPECT_EQ (now.first, size_t (pages + added));
        EXPECT_EQ (now.second, now.first) << "every page shows the line, those the person added too";
    }
    // The person's pages are not the file's: nothing more is charged to it, nothing refused.
    EXPECT_EQ (context.getSpent (Cost::elementMemory), spent);
    EXPECT_FALSE (context.wasRefused()) << context.getProblem();

    // Undone, the added pages go; the file's pages keep the line.
    for (int undone = 0; undone < 3; ++undone)
        ASSERT_TRUE (getCommandManager().invokeDirectly (makeCommandId (Commands::editUndo, 0), false));
    view->finishLayoutNow (layoutThread);
    const auto after = pagesAndPagesShowingTheLine (*view->getLayoutEngine(), glyphs);
    EXPECT_EQ (after.first, size_t (pages));
    EXPECT_EQ (after.second, size_t (pages));
    document->setModified (false);
}
// Saved, the pages a person added are the file's: opening it again lays out a copy of the line
// on each. The save counts those copies as it counts every other cost opening charges, so
// that a file whose pages could not all show the line is not written, and says why; one whose
// pages can opens again with the line on every page, nothing refused.
TEST_F (HeaderLinesOnAddedPages, TheSaveCountsTheCopiesOpeningItAgainLaysOut)
{
    constexpr int glyphs = 300;
    const juce::TemporaryFile temporary (".vlt");
    const auto file = temporary.getFile();
    int pages = 0;
    auto [document, view] = openNearItsAllowance (glyphs, pages, file.getFullPathName());
    ASSERT_NE (document, nullptr);
    ASSERT_NE (view, nullptr);
    ASSERT_GT (pages, 100);
    ASSERT_FALSE (document->getOpenContext().wasRefused()) << document->getOpenContext().getProblem();

    // Saved as opened (the document manager's save, which File > Save runs once signed in): it
    // opens again, through layout, the line on every page.
    ASSERT_TRUE (getDocumentManager().saveDocument (*document, false, false));
    auto& content = window->getMainComponent();
    const auto alertText = [&content]
    {
        auto* alert = content.hasOpenDialog() ? dynamic_cast<AlertDialog*> (content.getDialog (0)) : nullptr;
        return alert != nullptr ? alert->getMessageLabel().getText() : juce::String();
    };
    ASSERT_FALSE (content.hasOpenDialog()) << alertText();
    juce::MemoryBlock saved;
    ASSERT_TRUE (file.loadFileAsData (saved));
    {
        juce::MemoryInputStream in (saved, false);
        auto [reopened, reopenedView] = getDocumentManager().openFromStream (in, file.getFullPathName() + " again", false);
        auto* again = dynamic_cast<DocumentView*> (reopenedView);
        ASSERT_NE (again, nullptr);
        again->finishLayoutNow (layoutThread);
        const auto shown = pagesAndPagesShowingTheLine (*again->getLayoutEngine(), glyphs);
        EXPECT_EQ (shown.first, size_t (pages));
        EXPECT_EQ (shown.second, size_t (pages));
        EXPECT_FALSE (reopened->getOpenContext().wasRefused()) << reopened->getOpenContext().getProblem();
        getDocumentManager().closeDocument (*reopened);
    }

    // Three pages added by the person, then saved: refused, naming the memory the copies
    // would take, and the file stays as it was.
    getDocumentManager().bringToFront (*view);
    for (int added = 1; added <= 3; ++added)
    {
        ASSERT_TRUE (getCommandManager().invokeDirectly (makeCommandId (Commands::insertPageBreak, 0), false));
        view->finishLayoutNow (layoutThread);
    }
    ASSERT_EQ (pagesAndPagesShowingTheLine (*view->getLayoutEngine(), glyphs).second, size_t (pages + 3));
    const std::uint64_t eachCopy = std::uint64_t (glyphs + 1) * prim::costs::copiedGlyphMemory;
    EXPECT_EQ (document->getOpeningCostOfWritten()[(size_t) Cost::elementMemory], std::uint64_t (pages + 2) * eachCopy);

    EXPECT_FALSE (getDocumentManager().saveDocument (*document, false, false));
    ASSERT_TRUE (pumpWindowEventsUntil ([&] { return content.hasOpenDialog(); })) << "the save said nothing";
    auto* alert = dynamic_cast<AlertDialog*> (content.getDialog (0));
    ASSERT_NE (alert, nullptr);
    const auto message = alert->getMessageLabel().getText();
    EXPECT_TRUE (message.startsWith ("Could not save document. Opening it would take "
                                     + juce::String (prim::withSeparators (std::uint64_t (pages + 2) * eachCopy))
                                     + " bytes of sequence memory, more than the "))
        << message;
    alert->getButton (0).triggerClick();
    ASSERT_TRUE (pumpWindowEventsUntil ([&] { return ! content.hasOpenDialog(); }));
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, saved) << "the file as saved before";
    EXPECT_TRUE (document->isModified());
    document->setModified (false);
}
} // namespace headerlinesonaddedpagestest
