#pragma once

#include <string>

// One declared option of the uploader's command line. The value starts as the
// default and is replaced by the command line; the type text only describes.
struct CommandLineOption {
    std::string name;
    std::string value;
    std::string type;
    bool required = false;
    std::string defaultValue;
    std::string description;
};
