#pragma once

#include "app/ui/PanelFactories.h"

// Registers the cloud client's panels with the application's services: the assignment
// browser ("AssignmentPanel"), the sign-in dialog ("SignInDialog") and the notifications
// panel ("ServerNotifications", holding the signed-in user's notification text).
void registerCloudPanels (PanelFactories& factories);
