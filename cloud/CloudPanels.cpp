/*
 * Gives the panel registry a factory for each of the cloud client's panels. A factory collects the
 * client, settings and look-and-feel when it is called, not when it is registered, so a panel gets
 * the services that exist at that moment. The panels are made even without an application object.
 */
#include "cloud/CloudPanels.h"

#include "app/Globals.h"
#include "app/Veltrana3.h"
#include "cloud/AssignmentPanel.h"
#include "cloud/SignInDialog.h"

void registerCloudPanels (PanelFactories& factories)
{
    factories.setPanel (panelIds::assignmentPanel, []() -> std::unique_ptr<Panel>
    {
        AssignmentBrowserServices services;
        // Without an application the services keep their initial values, and the globals are
        // tested separately because they may be missing too.
        if (getApp() != nullptr)
        {
            services.client = getCloudClient();
            services.documents = &getDocumentManager();
            services.icons = &getIconCache();
            if (auto* globals = getGlobals())
            {
                services.guiSettings = globals->guiSettings;
                services.largerText = &globals->largerLookAndFeel;
            }
        }
        return std::make_unique<AssignmentPanel> (std::move (services));
    });
    factories.setPanel (panelIds::signInDialog, []() -> std::unique_ptr<Panel>
    {
        SignInServices services;
        if (getApp() != nullptr)
        {
            services.client = getCloudClient();
            if (auto* globals = getGlobals())
            {
                services.appSettings = globals->appSettings;
                services.labBuild = globals->isLabBuild();
                services.largerText = &globals->largerLookAndFeel;
            }
        }
        return std::make_unique<SignInDialog> (std::move (services));
    });
    factories.setPanel (panelIds::serverNotifications, []() -> std::unique_ptr<Panel>
    {
        auto panel = std::make_unique<ServerNotifications>();
        // The application is tested before the client is asked for; without either the panel keeps
        // its own initial text.
        if (auto* client = getApp() != nullptr ? getCloudClient() : nullptr)
            panel->setText (getNotification (client->getUserData()));
        return panel;
    });
}
