/*
 * Keeps the chosen server in one atomic integer, read and written without a lock.
 */
#include "app/ServerSite.h"

#include <atomic>

namespace
{
std::atomic<int> serverSiteIndex { 2 };
} // namespace

int getCurrentSite() { return serverSiteIndex.load(); }
void setCurrentSite (int site) { serverSiteIndex.store (site); }
bool isCurrentSite (int site) { return serverSiteIndex.load() == site; }
