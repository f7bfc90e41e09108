/*
 * Counts layout restarts and repaints and remembers the element last passed to setNotation, so a
 * test can read them afterwards, while its queries give fixed answers: zoom 1, no typesetting
 * pending and no editor.
 */
#pragma once

#include "document/NotationHost.h"

// A notation area that records what the element asks of it, and has no token editor.
class RecordingNotationHost : public NotationHost
{
public:
    void restartLayout() override { ++restarts; }
    void repaint() override { ++repaints; }
    bool isTypesettingPending() const override { return false; }
    void setNotation (DocumentNotation& element) override { shown = &element; }
    float getZoom() const override { return 1.0f; }
    bool hasTokenEditorFor (const graph::AnalysisToken*) const override { return false; }
    void closeTokenEditors (const graph::AnalysisToken*) override {}
    bool createTokenEditor (DocumentNotation&, graph::AnalysisToken*, NotationSystemArea*, float&, float&) override { return false; }
    void placeTokenEditor (float, float) override {}

    int restarts = 0, repaints = 0;
    // Not owned; null until setNotation is called.
    DocumentNotation* shown = nullptr;
};
