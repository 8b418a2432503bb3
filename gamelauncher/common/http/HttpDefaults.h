#pragma once

// The user agent with which the launcher's own requests identify themselves.
constexpr const char* kLauncherUserAgent = "vexa/1.0.0 (Windows; PC)";
