#pragma once

#include <string>

#include "DemoPackage.h"

// The answers of the demo services, as the publisher's services send them: JSON
// objects in compact form.

// The package-version answer for package, whose file lies below baseUrl + "/packages/".
std::string BuildVersionAnswer(const DemoPackage& package, const std::string& baseUrl);

// The cloud configuration: data.dataMap with the silent diagnosis off, the
// redistributable's values with its switch off, and no game-log folder.
std::string BuildCloudConfigAnswer();

// {"code":code,"message":message}, what the services answer with no data.
std::string BuildStatusAnswer(int code, const std::string& message);
