// skinpack <skin folder> <zip out> <c++ out> <file>...
// Packs the listed files (paths relative to the skin folder, '/' separated) into a zip
// archive in the given order, with a fixed time stamp so that equal input gives equal
// bytes, and writes the archive as a C++ source that registers it as the program's
// resource "ZIPRES" 132.
#include <zip.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// 2020-01-01 00:00:00 UTC: the time stamp of every entry.
const time_t kEntryTime = 1577836800;

bool ReadAll(const std::string& path, std::vector<unsigned char>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteZip(const std::string& root, const std::string& zipPath, const std::vector<std::string>& files)
{
    std::remove(zipPath.c_str());
    int error = 0;
    zip_t* archive = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        std::cerr << "skinpack: cannot create " << zipPath << " (libzip error " << error << ")\n";
        return false;
    }
    for (const std::string& name : files) {
        std::string full = root + "/" + name;
        zip_source_t* source = zip_source_file(archive, full.c_str(), 0, -1);
        if (!source) {
            std::cerr << "skinpack: cannot read " << full << ": " << zip_strerror(archive) << "\n";
            zip_discard(archive);
            return false;
        }
        zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            std::cerr << "skinpack: cannot add " << name << ": " << zip_strerror(archive) << "\n";
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
        zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), kEntryTime, 0);
    }
    if (zip_close(archive) != 0) {
        std::cerr << "skinpack: cannot write " << zipPath << ": " << zip_strerror(archive) << "\n";
        zip_discard(archive);
        return false;
    }
    return true;
}

bool WriteSource(const std::string& cppPath, const std::vector<unsigned char>& bytes)
{
    std::string tmp = cppPath + ".tmp";
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << "// Written by skinpack from the skin folder; do not edit.\n"
           "#include <WinResource.h>\n\n"
           "namespace {\n\n"
           "const unsigned char kSkinZip[] = {\n";
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char b = bytes[i];
        out << "0x" << digits[b >> 4] << digits[b & 15] << ',';
        if (i % 20 == 19) out << '\n';
    }
    out << "\n};\n\n"
           "const bool kSkinRegistered = Win32RegisterResource(nullptr, L\"ZIPRES\", MAKEINTRESOURCEW(132),\n"
           "                                                   kSkinZip, sizeof(kSkinZip));\n\n"
           "}  // namespace\n";
    out.close();
    if (!out) return false;
    return std::rename(tmp.c_str(), cppPath.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::cerr << "usage: skinpack <skin folder> <zip out> <c++ out> <file>...\n";
        return 2;
    }
    std::string root = argv[1], zipPath = argv[2], cppPath = argv[3];
    std::vector<std::string> files(argv + 4, argv + argc);
    if (!WriteZip(root, zipPath, files)) return 1;
    std::vector<unsigned char> bytes;
    if (!ReadAll(zipPath, bytes) || bytes.empty()) {
        std::cerr << "skinpack: cannot read back " << zipPath << "\n";
        return 1;
    }
    if (!WriteSource(cppPath, bytes)) {
        std::cerr << "skinpack: cannot write " << cppPath << "\n";
        return 1;
    }
    return 0;
}
