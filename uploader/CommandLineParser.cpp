/*
 * Declares the uploader's options, then matches each argument against them. Setup must run before
 * Parse, since Set ignores any name that was not declared. Values stay text: a default fills value
 * when the option is declared and is overwritten by the command line. After the walk, Parse checks
 * the required options.
 */
#include "CommandLineParser.h"

#include "Console.h"

void CommandLineParser::Setup()
{
    AddOption("dump_path", "string", true, "", "日志路径");
    AddOption("oss_type", "int", false, "2", "桶的类型 1：阿里云 2：亚马逊");
    AddOption("oss_key", "string", true, "", "上传到桶的具体位置");
}

void CommandLineParser::AddOption(const std::string& name, const std::string& type, bool required,
                                  const std::string& defaultValue, const std::string& description)
{
    CommandLineOption option;
    option.name = name;
    option.value = defaultValue;
    option.type = type;
    option.required = required;
    option.defaultValue = defaultValue;
    option.description = description;
    m_options[name] = option;
}

bool CommandLineParser::Parse(int argc, const std::vector<std::string>& argv)
{
    // Uses the smaller of argc and the vector's size, so a too-large argc never reads past the
    // vector.
    const int count = argc < static_cast<int>(argv.size()) ? argc : static_cast<int>(argv.size());
    if (count > 0) m_programName = argv[0];

    for (int i = 1; i < count; ++i) {
        const std::string& arg = argv[i];
        std::string name;
        if (arg.compare(0, 2, "--") == 0) {
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                // "--name=value" keeps everything after the first '=', even an empty text, and
                // never takes the next argument.
                Set(arg.substr(2, eq - 2), arg.substr(eq + 1));
                continue;
            }
            name = arg.substr(2);
        } else if (arg.size() > 1 && arg[0] == '-') {
            name = arg.substr(1);
        } else {
            // A text without a leading '-', or a lone "-", is kept as a positional argument.
            m_positional.push_back(arg);
            continue;
        }
        // The next argument becomes the value unless it starts with '-'; an empty argument is
        // taken. For ["up", "--oss_type", "-x"], oss_type becomes "true" and "-x" is then read as
        // an option.
        if (i + 1 < count && (argv[i + 1].empty() || argv[i + 1][0] != '-')) {
            Set(name, argv[i + 1]);
            ++i;
        } else {
            Set(name, "true");
        }
    }
    m_parsed = true;

    bool complete = true;
    for (const auto& entry : m_options) {
        // Empty counts as missing, so "--dump_path=" leaves a required option unset. Each missing
        // option is reported, not just the first.
        if (entry.second.required && entry.second.value.empty()) {
            ConsoleErr("错误: 必需参数 --" + entry.first + " 缺失");
            complete = false;
        }
    }
    return complete;
}

void CommandLineParser::Set(const std::string& name, const std::string& value)
{
    auto it = m_options.find(name);
    if (it == m_options.end()) {
        ConsoleErr("警告: 未知参数 --" + name);
        return;
    }
    it->second.value = value;
}

std::string CommandLineParser::Get(const std::string& name, const std::string& fallback) const
{
    auto it = m_options.find(name);
    // An empty value also gives the fallback, so "--oss_type=" falls back like an undeclared name.
    if (it == m_options.end() || it->second.value.empty()) return fallback;
    return it->second.value;
}
