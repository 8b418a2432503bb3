#pragma once

#include "CommandLineOption.h"

#include <map>
#include <string>
#include <vector>

// Reads "--name value", "--name=value" and "-name value" options from an
// argument list into the declared options; values stay text.
class CommandLineParser {
public:
    // Declares dump_path, oss_type and oss_key, in that order.
    void Setup();

    // Declares one option; a name declared before is overwritten.
    void AddOption(const std::string& name, const std::string& type, bool required, const std::string& defaultValue,
                   const std::string& description);

    // Parses argv[0..argc); argv[0] is the program name. False when a required
    // option has no value (each one is named on standard error).
    bool Parse(int argc, const std::vector<std::string>& argv);

    // Stores the value of a declared option; an undeclared name is reported
    // on standard error and otherwise ignored.
    void Set(const std::string& name, const std::string& value);

    // The option's value when it exists and is not empty, else the fallback.
    std::string Get(const std::string& name, const std::string& fallback) const;

    const std::vector<std::string>& Positional() const { return m_positional; }
    const std::string& ProgramName() const { return m_programName; }
    bool IsParsed() const { return m_parsed; }

private:
    std::map<std::string, CommandLineOption> m_options;
    std::vector<std::string> m_positional;
    std::string m_programName;
    bool m_parsed = false;
};
