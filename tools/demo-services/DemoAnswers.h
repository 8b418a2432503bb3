#pragma once

#include <string>

#include "DemoPackage.h"

// The answers of the demo services, as the publisher's services send them: JSON
// objects in compact form.

// The package-version answer for package, whose file lies below baseUrl + "/packages/"
// and, as its backup address, below baseUrl + "/backup/packages/"; with patch (may be
// null) as its one entry of diff_packages, at the same two places.
std::string BuildVersionAnswer(const DemoPackage& package, const std::string& baseUrl,
                               const DemoPatch* patch = nullptr);

// The cloud configuration: data.dataMap with the silent diagnosis off, the
// redistributable's values with its switch off, and no game-log folder.
std::string BuildCloudConfigAnswer();

// {"code":code,"message":message}, what the services answer with no data.
std::string BuildStatusAnswer(int code, const std::string& message);
