#include "music/graph/MusicNodes.h"

#include <gtest/gtest.h>

using namespace graph;

TEST (IncompleteNote, AnUnlockedRestIsIncomplete)
{
    struct Case
    {
        bool set;
        bool rest;
        bool locked;
        bool incomplete;
    };
    const Case cases[] = {
        { true, true, false, true },   // a rest the student has still to fill
        { true, true, true, false },   // a rest the teacher wrote and locked
        { true, false, false, false }, // a written pitch
        { true, false, true, false },
        { false, false, false, false }, // a pitch word that was never set
    };

    for (const Case& c : cases)
    {
        NoteNode note;
        note.pitch = c.set ? StaffPitchWord (2, Accidental::sharp) : StaffPitchWord (MusicCode (0));
        if (c.set)
            note.pitch.setRest (c.rest);
        note.locked = c.locked;

        EXPECT_EQ (note.isIncomplete(), c.incomplete) << "rest " << c.rest << ", locked " << c.locked;
    }
}
