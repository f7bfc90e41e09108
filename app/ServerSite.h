#pragma once

// The cloud server the application talks to: 1 the development server, 2 the production
// server (the value at start), any other value none. The developer commands choose it; the
// cloud client builds its address from it. Safe from any thread.
int getCurrentSite();
void setCurrentSite (int site);
bool isCurrentSite (int site);
