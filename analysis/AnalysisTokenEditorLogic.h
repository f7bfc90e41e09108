#pragma once

#include "analysis/AnalysisEntry.h"
#include "analysis/AnalysisType.h"
#include "analysis/graph/AnalysisToken.h"
#include "music/ScoreData.h"

#include <juce_core/juce_core.h>

// What the in-place editor of an analysis token does, without its window: it shows the
// edited entry as text in the line's display style, parses what is typed back into the entry
// and commits or refuses it. The in-place editor component of the page layout derives from
// it, puts fieldText() into its text field (wholly selected) and calls commitToken from the
// field's callbacks.
//
// A student edits the token's studentAnalysis, a teacher its overrideAnalysis.
class AnalysisTokenEditorLogic
{
public:
    enum class Role
    {
        student,
        teacher
    };

    // What commitToken did with the typed text.
    enum class Commit
    {
        accepted,       // parsed into the entry
        keptTypedText,      // refused for a student: the entry holds only the typed text
        keptUnreadableText, // refused by the grammar for a teacher: the entry holds only the
                            // typed text (drawn marked, as a student's), the text dimmed
        restoredBackup      // refused for a teacher in a style without a grammar: the
                            // previous entry is back, the text dimmed
    };

    // scoreInfo is the information of the element's score (null when the element's graph
    // carries none): its key is the fallback when no analysis token gives one. The token
    // must outlive the editor. Shows the entry's text last.
    AnalysisTokenEditorLogic (graph::AnalysisToken& token, TheoryLineDisplayStyle displayStyle, Role role,
                              const menc::ScoreInfo* scoreInfo);

    // Fixes the key in effect and answers the entry's text in the line's display style (also
    // kept as fieldText).
    juce::String showEntryText();

    // Parses text into the edited entry by the display style: flags 0x438000 for a student,
    // 0 for a teacher. A style without a grammar is refused without a message.
    bool parseEntry (const juce::String& text, juce::String& error);

    // A student edits an entry of a token whose flags have bit 0 set.
    bool isIndependentStudentEntry() const noexcept;

    // The check-and-commit step of the text field: trims the typed text and parses it into
    // the entry; the entry keeps the typed text. The view commits the edit unless the answer
    // is Commit::restoredBackup, and keeps the editor open (in its error colour) unless it is
    // committed.
    Commit commitToken (const juce::String& typed);
    static bool isCommitted (Commit c) noexcept { return c == Commit::accepted || c == Commit::keptTypedText; }
    static bool changesEntry (Commit c) noexcept { return c != Commit::restoredBackup; }
    // A display style whose answers a grammar reads (the others are refused unread).
    static bool hasGrammar (TheoryLineDisplayStyle style) noexcept;

    const juce::String& fieldText() const noexcept { return text; }
    // True after a teacher's refused text (the editor then shows its error colour).
    bool isTextDimmed() const noexcept { return dimmed; }
    // The message of the last refused commit; never shown to the user.
    const juce::String& lastError() const noexcept { return error; }
    KeyCodeValue keyInEffect() const noexcept { return key; }
    const AnalysisEntry& editedEntry() const noexcept { return entry; }
    Role role() const noexcept { return editorRole; }

private:
    bool editsStudentEntry() const noexcept { return editorRole == Role::student; }
    juce::String chooseText() const;

    graph::AnalysisToken& token;
    const TheoryLineDisplayStyle style;
    const Role editorRole;
    const menc::ScoreInfo* const scoreInfo;
    AnalysisEntry& entry;
    KeyCodeValue key = KeyCode::none;
    juce::String text;
    juce::String error;
    bool dimmed = false;
};
