#pragma once

#include "analysis/GradeData.h"

#include <juce_core/juce_core.h>

// The assignment an attempt belongs to: course id, assignment-set key and document key.
struct AssignmentInstanceKey
{
    juce::String course, assignmentSet, document;

    bool operator== (const AssignmentInstanceKey&) const = default;
};

// One attempt of an assignment: its instance plus the unique id of the attempt. Its cache
// file name is the four ids joined by "_", course first.
struct AssignmentFileKey
{
    AssignmentFileKey() = default;
    AssignmentFileKey (const AssignmentInstanceKey& key, const juce::String& uniquePart)
        : instance (key), unique (uniquePart) {}
    AssignmentFileKey (const juce::String& course, const juce::String& set,
                       const juce::String& document, const juce::String& uniquePart)
        : instance { course, set, document }, unique (uniquePart) {}

    // Splits a file stem at its first three "_"; the unique part keeps any further "_".
    // Empty parts stand in for missing ones.
    static AssignmentFileKey fromFileStem (const juce::String& stem);

    static AssignmentFileKey fromInstanceIds (const InstanceIds& ids);
    InstanceIds toInstanceIds() const;

    // "course_set_document_unique".
    juce::String getFileStem() const;
    juce::String getCacheFileName() const { return getFileStem() + ".vlt"; }
    juce::String getTempFileName() const { return getFileStem() + ".tmp"; }

    // Whether the stem can name a file inside a folder: no part holds a path separator,
    // a control character or a colon, and the stem is not "." or "..". Ids come from
    // documents and the server; a file name made of them must never leave its folder.
    bool isUsableAsFileName() const;

    bool operator== (const AssignmentFileKey&) const = default;

    AssignmentInstanceKey instance;
    juce::String unique;
};

// "course_set_document_": the stem shared by every attempt of the assignment.
juce::String makeCacheFileName (const AssignmentInstanceKey& key);
