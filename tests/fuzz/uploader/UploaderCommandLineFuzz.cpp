// The uploader's command line: any argument list (NUL-separated in the input) parses
// or is refused without harm.
#include "FuzzTarget.h"

#include "CommandLineParser.h"

LAUNCHER_FUZZ_TARGET(UploaderCommandLine)
{
    std::vector<std::string> argv;
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            argv.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    argv.push_back(current);
    CommandLineParser parser;
    parser.Setup();
    parser.Parse(static_cast<int>(argv.size()), argv);
    parser.Get("dump_path", "");
    parser.Get("oss_type", "");
    parser.Get("oss_key", "");
}
