/*
 * Checks that both lookup functions return a reference to the same stored text, so reading an
 * absent name adds it empty and a write through one form is seen through the other.
 */
#include "music/graph/NamedValues.h"

#include <gtest/gtest.h>

TEST (NamedValues, AbsentKeyIsAddedEmptyAndBothFormsShareTheText)
{
    graph::NoteNode note;
    EXPECT_EQ (note.properties.count ("Annotation"), 0u);
    EXPECT_EQ (graph::lookupNamedValue2 (note, "Annotation"), "");
    EXPECT_EQ (note.properties.count ("Annotation"), 1u);

    graph::lookupNamedValue (note, "Annotation") = "PT";
    EXPECT_EQ (graph::lookupNamedValue2 (note, "Annotation"), "PT");
    graph::lookupNamedValue2 (note, "CustomAnnotation") = "none";
    EXPECT_EQ (graph::lookupNamedValue (note, "CustomAnnotation"), "none");
    EXPECT_EQ (note.properties.size(), 2u);
}
