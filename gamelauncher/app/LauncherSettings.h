#pragma once

// Puts the launcher's run-time settings (settings.ini beside the program) in force
// before its first request: the CA bundle for every HTTPS request, and the service
// base address for the addresses built on it that are not set on their own. Called
// once at start-up, before any thread uses libcurl.
void ApplyLauncherSettings();
