#pragma once

#include "analysis/graph/AnalysisToken.h"

#include <vector>

namespace graph
{
// The house-style switches that decide which severities of error markup are shown. The
// house style of the engraving answers them from its own fields; a null pointer wherever
// one is taken means there is no house style, and then nothing is shown.
class MarkupSwitches
{
public:
    virtual ~MarkupSwitches() = default;
    virtual bool showErrors() const = 0;   // severity 4
    virtual bool showWarnings() const = 0; // severity 3
    virtual bool showRemarks() const = 0;  // severity 2
    virtual bool showComments() const = 0; // severity 1
};

// Whether error is shown under switches: its severity's switch is on. false without a house
// style and for any other severity.
bool isSeverityShown (const AnalysisError& error, const MarkupSwitches* switches);

// Hands token to container, which owns it from then on: the token takes the container's
// parent analysis token (when it has one) and the container as its parent, and is appended
// to markupTokens. A null token, a null container, or a token that a container already
// holds (it would be owned twice) is refused with an error line on standard output; then
// nothing changes and the caller keeps the token. true when the container took it.
bool addMarkupToken (MarkupTokenContainer* container, MarkupToken* token);

// Fills token with one graded error and hands it to container: the error becomes the
// annotation, analysisType is stored, the container's parent analysis token joins the
// mirror-selection nodes, and addMarkupToken appends the token. A null token or container
// is refused with an error line on standard output, and so is a token that a container
// already holds; then nothing changes and the caller keeps the token. true when the
// container took it.
bool InitializeAnalysisMarkupToken (MarkupToken* token, MarkupTokenContainer* container,
                                    const AnalysisError& error, std::int32_t analysisType);

// Appends to list the analysis tokens of the score in order, from the column of startNode
// on: the start node is rewound to the top of its column, then each island of that row from
// there takes its column's analysis token. Nothing for a null start node; a row whose links
// run in a circle (a damaged graph) ends before the first island met twice.
void collectAnalysisTokens (Node* startNode, std::vector<AnalysisToken*>& list);

// Sets the colour of every note that the displayed markup token of an analysis token
// colours back to opaque black. The analysis row is found by going down the column of
// startNode to the first island holding an analysis token; from there every token of the
// row is visited. Null note references are skipped; walks over circular links end.
void resetMarkupNoteColours (Node* startNode);
} // namespace graph
