/*
 * Builds and reads the demo installer file. WriteDemoInstaller concatenates the installer program,
 * the launcher and a key=value manifest. It then appends a 32-byte trailer of three little-endian
 * 64-bit numbers (program size, launcher size, manifest size) followed by an 8-byte magic.
 * ReadDemoInstaller reads that trailer from the file's end and treats the program size as the
 * launcher's offset, since the launcher directly follows the program. It checks that the three
 * parts exactly fill the space before the trailer, then parses the manifest.
 */
#include "DemoInstallerPayload.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <unistd.h>

namespace {

const char kMagic[8] = {'Q', 'X', 'S', 'E', 'T', 'U', 'P', '1'};
// Three 8-byte numbers plus the 8-byte magic, so 32 bytes in all, with the magic at offset 24.
constexpr size_t kTrailerSize = 4 * 8;
// Upper bound on the manifest size a reader accepts, which also bounds the string allocated for
// it.
constexpr long long kMaxManifest = 64 * 1024;

// Least significant byte first: 0x0102 becomes 02 01 00 00 00 00 00 00.
void PutNumber(std::string& out, uint64_t value)
{
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Inverse of PutNumber. It walks bytes 7 down to 0, shifting left each time, so 02 01 00 ... reads
// back as 0x0102.
uint64_t GetNumber(const char* bytes)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// Copies path to out in 64 KiB blocks and sets size to the number of bytes copied. The gcount test
// keeps the last short block, whose read() reports failure. Write errors are left for the caller's
// stream check after flush.
bool Append(std::ofstream& out, const std::string& path, long long& size, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<char> block(1 << 16);
    size = 0;
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        out.write(block.data(), in.gcount());
        size += in.gcount();
    }
    return true;
}

// A value containing a line break would start a line the reader parses as another key.
bool PlainValue(const std::string& value)
{
    return value.find('\n') == std::string::npos && value.find('\r') == std::string::npos;
}

} // namespace

bool WriteDemoInstaller(const std::string& program, const std::string& launcher, const DemoInstallerManifest& manifest,
                        const std::string& outPath, std::string& error)
{
    if (!PlainValue(manifest.version) || !PlainValue(manifest.targetFolder) || !PlainValue(manifest.programName)) {
        error = "a manifest value holds a line break";
        return false;
    }
    // Everything is written to a ".partial" file and renamed over outPath only when complete.
    // Every failure path removes that file.
    const std::string partial = outPath + ".partial";
    long long programSize = 0, launcherSize = 0;
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot write " + partial + ": " + std::strerror(errno);
            return false;
        }
        if (!Append(out, program, programSize, error) || !Append(out, launcher, launcherSize, error)) {
            out.close();
            unlink(partial.c_str());
            return false;
        }
        const std::string text = "version=" + manifest.version + "\ntarget_folder=" + manifest.targetFolder +
                                 "\nprogram_name=" + manifest.programName + "\n";
        std::string trailer;
        // The program size is written first; the reader uses it as the launcher's offset.
        PutNumber(trailer, static_cast<uint64_t>(programSize));
        PutNumber(trailer, static_cast<uint64_t>(launcherSize));
        PutNumber(trailer, text.size());
        trailer.append(kMagic, sizeof(kMagic));
        out << text << trailer;
        out.flush();
        if (!out) {
            error = "cannot write " + partial + ": " + std::strerror(errno);
            out.close();
            unlink(partial.c_str());
            return false;
        }
    }
    if (rename(partial.c_str(), outPath.c_str()) != 0) {
        error = "cannot rename " + partial + " to " + outPath + ": " + std::strerror(errno);
        unlink(partial.c_str());
        return false;
    }
    return true;
}

bool ReadDemoInstaller(const std::string& installerPath, DemoInstallerContents& contents, std::string& error)
{
    std::ifstream in(installerPath, std::ios::binary | std::ios::ate);
    if (!in) {
        error = "cannot read " + installerPath + ": " + std::strerror(errno);
        return false;
    }
    // The stream was opened at its end, so tellg gives the file size.
    const long long size = static_cast<long long>(in.tellg());
    char trailer[kTrailerSize];
    // A file shorter than the trailer, or without the magic at offset 24, is refused.
    if (size < static_cast<long long>(kTrailerSize) ||
        !in.seekg(size - static_cast<long long>(kTrailerSize)).read(trailer, kTrailerSize) ||
        std::memcmp(trailer + 24, kMagic, sizeof(kMagic)) != 0) {
        error = installerPath + " carries no launcher";
        return false;
    }
    const uint64_t offset = GetNumber(trailer), launcherSize = GetNumber(trailer + 8),
                   manifestSize = GetNumber(trailer + 16);
    // room is the number of bytes before the trailer. The checks run in an order that prevents
    // unsigned underflow: offset is tested before room - offset is formed, and launcherSize before
    // the next subtraction. Example: room 1000, offset 600 and launcher 300 leave exactly 100 for
    // the manifest.
    const uint64_t room = static_cast<uint64_t>(size) - kTrailerSize;
    if (manifestSize > static_cast<uint64_t>(kMaxManifest) || offset > room || launcherSize > room - offset ||
        manifestSize != room - offset - launcherSize) {
        error = installerPath + " has a damaged trailer";
        return false;
    }
    std::string text(manifestSize, '\0');
    if (!in.seekg(static_cast<std::streamoff>(offset + launcherSize)).read(&text[0], manifestSize)) {
        error = "cannot read the manifest of " + installerPath;
        return false;
    }
    // Reset so that nothing from an earlier call survives in contents.
    contents = DemoInstallerContents();
    contents.launcherOffset = static_cast<long long>(offset);
    contents.launcherSize = static_cast<long long>(launcherSize);
    std::istringstream lines(text);
    std::string line;
    // Lines without '=' are skipped and unknown keys ignored. A repeated key keeps its last value,
    // and the value is everything after the first '='.
    while (std::getline(lines, line)) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "version") contents.manifest.version = value;
        if (key == "target_folder") contents.manifest.targetFolder = value;
        if (key == "program_name") contents.manifest.programName = value;
    }
    // The program name must be a plain name: no '/', and not "." or "..". That keeps folder + "/"
    // + name inside the target folder.
    if (contents.manifest.targetFolder.empty() || contents.manifest.programName.empty() ||
        contents.manifest.programName.find('/') != std::string::npos || contents.manifest.programName == "." ||
        contents.manifest.programName == "..") {
        error = installerPath + " names no launcher to put in place";
        return false;
    }
    return true;
}
