#pragma once

// Process-wide settings and resources of the application.
class Globals
{
public:
    explicit Globals (bool runsAsLabBuild = false) noexcept : labBuild (runsAsLabBuild) {}

    // Whether the application runs as a lab build.
    bool isLabBuild() const noexcept { return labBuild; }

private:
    bool labBuild = false;
};
