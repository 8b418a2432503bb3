/*
 * Builds and keeps the test archive for the unpack benchmark, and provides the helpers that
 * benchmark uses to run tools, clear folders and fingerprint a tree. EnsureBenchArchive returns
 * the cached archive when it is already there. Otherwise it writes a seeded source tree through
 * MakeSource, packs it with the 7-Zip tool through RunQuietly, and deletes the source again.
 * SummarizeTree afterwards reduces an unpacked tree to a file count, a byte total and a checksum
 * of file heads, so that two unpack results can be compared without diffing about a gibibyte.
 */
#include "BenchArchive.h"
#include "BenchProcess.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

const char kArchiveName[] = "mixed-1g.7z";

void WriteFile(const fs::path& path, const std::string& data)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Text-like data that LZMA packs well but not trivially: words drawn at random.
std::string CompressibleBlock(std::mt19937_64& engine, size_t size)
{
    // There are 18 tokens, and the longest is 8 characters. So one appended word plus its space
    // overshoots the target by at most 9 bytes, which the reserve of size + 16 covers.
    static const char* const kWords[] = {"launcher", "package", "version", "texture", "shader", "sound",
                                         "level",    "config",  "player",  "network", "0x1F3A", "42",
                                         "render",   "=",       "{",       "}",       "\n",     "  "};
    std::string out;
    out.reserve(size + 16);
    while (out.size() < size) {
        out += kWords[engine() % (sizeof(kWords) / sizeof(kWords[0]))];
        out += ' ';
    }
    // Trims that overshoot, so that every block is exactly size bytes long.
    out.resize(size);
    return out;
}

std::string RandomBlock(std::mt19937_64& engine, size_t size)
{
    std::string out(size, '\0');
    // Fills whole 8-byte words only. Every size passed here (64 KiB, 8 MiB) is a multiple of 8.
    for (size_t i = 0; i + 8 <= size; i += 8) {
        const uint64_t v = engine();
        std::memcpy(&out[i], &v, 8);
    }
    return out;
}

void MakeSource(const fs::path& root)
{
    // A fixed seed gives the same tree, and so the same archive, on every machine.
    std::mt19937_64 engine(20240601);
    const size_t kMiB = 1024 * 1024;
    // 64 random blobs of 8 MiB each make 512 MiB that LZMA cannot shrink.
    for (int i = 0; i < 64; ++i)
        WriteFile(root / "random" / ("blob" + std::to_string(i) + ".bin"), RandomBlock(engine, 8 * kMiB));
    // 192 text files in part0 to part5 (32 files per folder), growing from 2 MiB by 4 KiB each,
    // about 456 MiB in all.
    for (int i = 0; i < 192; ++i)
        WriteFile(root / "text" / ("part" + std::to_string(i / 32)) / ("file" + std::to_string(i) + ".txt"),
                  CompressibleBlock(engine, 2 * kMiB + 4096 * static_cast<size_t>(i)));
    // 2000 small files of 1 to 9 KiB in dir0 to dir19, which test the cost per entry rather than
    // the throughput.
    for (int i = 0; i < 2000; ++i)
        WriteFile(root / "small" / ("dir" + std::to_string(i / 100)) / ("item" + std::to_string(i) + ".cfg"),
                  CompressibleBlock(engine, 1024 + static_cast<size_t>(engine() % 8192)));
    // A mixed middle: compressible runs broken by random ones.
    for (int i = 0; i < 16; ++i) {
        std::string data;
        while (data.size() < 8 * kMiB)
            data += (engine() & 1) ? RandomBlock(engine, 64 * 1024) : CompressibleBlock(engine, 64 * 1024);
        WriteFile(root / "mixed" / ("pak" + std::to_string(i) + ".dat"), data);
    }
}

} // namespace

// When HOME is unset too, the folder falls back to /tmp/.cache/launcher-bench/unpack.
std::string BenchCacheFolder()
{
    if (const char* explicitFolder = std::getenv("LAUNCHER_BENCH_CACHE"))
        return std::string(explicitFolder) + "/launcher-bench/unpack";
    if (const char* xdg = std::getenv("XDG_CACHE_HOME")) return std::string(xdg) + "/launcher-bench/unpack";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "/tmp") + "/.cache/launcher-bench/unpack";
}

std::string EnsureBenchArchive(const std::string& cache)
{
    const fs::path archive = fs::path(cache) / kArchiveName;
    // Only the final name counts as done. A run that was cut short leaves only source.tmp or
    // archive.tmp.7z, and both are cleared below before a rebuild.
    if (fs::exists(archive)) return archive.string();
    fs::create_directories(cache);
    const fs::path source = fs::path(cache) / "source.tmp";
    const fs::path partial = fs::path(cache) / "archive.tmp.7z";
    RemoveTree(source.string());
    fs::remove(partial);
    std::printf("Making the benchmark archive once in %s ...\n", cache.c_str());
    std::fflush(stdout);
    MakeSource(source);
    // The source is removed whether or not packing worked. On failure the partial archive goes
    // too, and the empty result tells the caller that nothing usable exists.
    const int rc = RunQuietly({SEVENZIP_TOOL, "a", "-bd", "-y", "-mx=5", partial.string(), source.string() + "/*"});
    RemoveTree(source.string());
    if (rc != 0) {
        fs::remove(partial);
        return std::string();
    }
    // The rename happens only after 7zz succeeded, so a finished archive never has a truncated
    // twin under the final name.
    fs::rename(partial, archive);
    return archive.string();
}

int RunQuietly(const std::vector<std::string>& args)
{
    CBenchRun how;
    how.quiet = true;
    return RunProgram(args, how);
}

bool RemoveTree(const std::string& path)
{
    std::error_code ec;
    // Errors are swallowed. Success is judged only by whether the path still exists, so a path
    // that never existed also reports true.
    fs::remove_all(path, ec);
    return !fs::exists(path);
}

CTreeSummary SummarizeTree(const std::string& root)
{
    CTreeSummary summary;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_regular_file()) continue;
        ++summary.files;
        summary.bytes += it->file_size();
        // Cheap content check: the first bytes of every file.
        std::ifstream in(it->path(), std::ios::binary);
        char head[64] = {};
        in.read(head, sizeof(head));
        for (std::streamsize i = 0; i < in.gcount(); ++i)
            summary.checksum = summary.checksum * 1099511628211ull + static_cast<unsigned char>(head[i]);
    }
    return summary;
}
