/*
 * Parses a minidump held in memory into plain structs that tests can assert on. ReadFile loads the
 * whole file and passes the bytes to Read. Read builds a reader that only keeps a reference to
 * those bytes while Parse runs. Parse checks the header, walks the stream directory and hands each
 * stream to Stream, which fills the CMinidump. At, Check and Blob test every offset against the
 * byte count, and String converts the format's UTF-16 strings to UTF-8. After the walk, Parse
 * requires the system, thread, module and memory streams, and requires that any exception thread
 * is in the thread list.
 */
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// A strict reader of minidump files for the tests: every stream, string, context
// and memory block has to lie inside the file with the sizes the format fixes, or
// Read throws with the reason.
struct CMinidumpThread {
    uint32_t id = 0;
    uint64_t stackStart = 0;
    // The raw bytes of the thread's stack memory, which begins at address stackStart.
    std::string stack;
    uint32_t contextFlags = 0;
    // rsp and rip come from the thread's own x64 context.
    uint64_t rsp = 0;
    uint64_t rip = 0;
};

struct CMinidumpModule {
    uint64_t base = 0;
    uint32_t size = 0;
    std::string name;
    std::string buildId; // raw bytes of the ELF build id
};

struct CMinidump {
    uint32_t processId = 0;
    uint16_t architecture = 0;
    uint32_t platform = 0;
    std::string systemText;
    // The exception fields are set only when a type-6 stream is present. exceptionRip comes from
    // the exception's own context, not from the thread's.
    bool hasException = false;
    uint32_t exceptionThread = 0;
    uint32_t exceptionCode = 0;
    uint64_t exceptionAddress = 0;
    uint64_t exceptionRip = 0;
    std::vector<CMinidumpThread> threads;
    std::vector<CMinidumpModule> modules;
    // Memory blocks keyed by start address. A later block with the same start replaces the earlier
    // one.
    std::map<uint64_t, std::string> memory;
    // Every stream type seen. Parse uses it to reject a repeated type and to check for the
    // required streams.
    std::set<uint32_t> streamTypes;
    // The raw bytes of stream type 0x47670009, or empty when that stream is absent.
    std::string linuxMaps;

    // Linear search that returns the first thread with this id, or nullptr.
    const CMinidumpThread* Thread(uint32_t id) const
    {
        for (const auto& t : threads)
            if (t.id == id) return &t;
        return nullptr;
    }
};

class CMinidumpReader {
public:
    static CMinidump ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error("cannot open " + path);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return Read(bytes);
    }

    static CMinidump Read(const std::string& bytes)
    {
        // m_b refers to bytes rather than copying them, so the reader must not outlive this call.
        // Parse finishes before Read returns.
        CMinidumpReader r(bytes);
        return r.Parse();
    }

private:
    explicit CMinidumpReader(const std::string& bytes) : m_b(bytes) {}

    template <class T>
    T At(uint64_t offset) const
    {
        // The 64-bit offset keeps offset + sizeof(T) from wrapping for 32-bit RVAs. memcpy avoids
        // unaligned reads. For a 10-byte input, At<uint32_t>(8) needs 12 bytes and throws.
        if (offset + sizeof(T) > m_b.size()) throw std::runtime_error("read past the end at " + std::to_string(offset));
        T v;
        std::memcpy(&v, m_b.data() + offset, sizeof(T));
        return v;
    }
    void Check(uint32_t rva, uint32_t size, const char* what) const
    {
        // The sum is widened to 64 bits so that rva 0xFFFFFFF0 with size 0x20 is not wrapped to a
        // small value that would pass.
        if (static_cast<uint64_t>(rva) + size > m_b.size())
            throw std::runtime_error(std::string(what) + " lies outside the file");
    }
    std::string Blob(uint32_t rva, uint32_t size, const char* what) const
    {
        Check(rva, size, what);
        return m_b.substr(rva, size);
    }
    std::string String(uint32_t rva) const
    {
        // The layout is a 32-bit byte length, then the UTF-16 units, then a 16-bit zero that the
        // length does not count. "ab" has length 4 and takes 4+4+2 = 10 bytes.
        const uint32_t length = At<uint32_t>(rva);
        if (length % 2) throw std::runtime_error("odd string length");
        Check(rva + 4, length + 2, "string");
        if (At<uint16_t>(rva + 4 + length) != 0) throw std::runtime_error("string without terminator");
        std::string out;
        for (uint32_t i = 0; i < length; i += 2) {
            uint32_t cp = At<uint16_t>(rva + 4 + i);
            // A high surrogate followed by another unit is joined with it into one code point.
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i then moves past both
            // units.
            if (cp >= 0xD800 && cp < 0xDC00 && i + 2 < length) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (At<uint16_t>(rva + 6 + i) - 0xDC00);
                i += 2;
            }
            // UTF-8 by range: below 0x80 one byte, below 0x800 two, below 0x10000 three, else
            // four. For example, 0xE9 becomes C3 A9.
            if (cp < 0x80)
                out += static_cast<char>(cp);
            else if (cp < 0x800) {
                out += static_cast<char>(0xC0 | (cp >> 6));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                out += static_cast<char>(0xE0 | (cp >> 12));
                out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | (cp >> 18));
                out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            }
        }
        return out;
    }
    void Context(uint32_t size, uint32_t rva, CMinidumpThread& t) const
    {
        // Only the 1232-byte x64 CONTEXT is accepted. ContextFlags is read at offset 48, Rsp at
        // 152 and Rip at 248.
        if (size != 1232) throw std::runtime_error("context is not an x64 CONTEXT");
        Check(rva, size, "context");
        t.contextFlags = At<uint32_t>(rva + 48);
        t.rsp = At<uint64_t>(rva + 152);
        t.rip = At<uint64_t>(rva + 248);
    }

    CMinidump Parse()
    {
        CMinidump d;
        // The header holds the signature at offset 0, the version in the low 16 bits at 4, the
        // stream count at 8 and the directory RVA at 12.
        if (At<uint32_t>(0) != 0x504d444d) throw std::runtime_error("no MDMP signature");
        if ((At<uint32_t>(4) & 0xffff) != 0xa793) throw std::runtime_error("wrong version");
        const uint32_t count = At<uint32_t>(8);
        const uint32_t dir = At<uint32_t>(12);
        // Each directory entry is 12 bytes: type, size, then RVA.
        Check(dir, count * 12, "stream directory");
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t type = At<uint32_t>(dir + i * 12);
            const uint32_t size = At<uint32_t>(dir + i * 12 + 4);
            const uint32_t rva = At<uint32_t>(dir + i * 12 + 8);
            Check(rva, size, "stream");
            // insert returns false in .second for a type already seen, so a repeated stream
            // throws.
            if (!d.streamTypes.insert(type).second) throw std::runtime_error("stream twice: " + std::to_string(type));
            Stream(d, type, size, rva);
        }
        for (const char* needed : {"system", "threads", "modules", "memory"}) {
            // The names are mapped to stream types 7, 3, 4 and 5 only so the error message can
            // name the missing stream.
            const uint32_t type = std::string(needed) == "system"    ? 7
                                  : std::string(needed) == "threads" ? 3
                                  : std::string(needed) == "modules" ? 4
                                                                     : 5;
            if (!d.streamTypes.count(type)) throw std::runtime_error(std::string("no ") + needed + " stream");
        }
        // This runs after all streams are read, so an exception stream may come before the thread
        // list in the directory.
        if (d.hasException && !d.Thread(d.exceptionThread))
            throw std::runtime_error("the exception's thread is not in the thread list");
        return d;
    }

    void Stream(CMinidump& d, uint32_t type, uint32_t size, uint32_t rva)
    {
        switch (type) {
        // A count followed by 48-byte entries. Each entry holds the id at 0, the stack start at
        // 24, the stack size and RVA at 32 and 36, and the context size and RVA at 40 and 44. The
        // size must match exactly: two threads give 4+96 = 100.
        case 3: { // threads
            const uint32_t n = At<uint32_t>(rva);
            if (4 + n * 48 != size) throw std::runtime_error("thread list size");
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t e = rva + 4 + i * 48;
                CMinidumpThread t;
                t.id = At<uint32_t>(e);
                t.stackStart = At<uint64_t>(e + 24);
                t.stack = Blob(At<uint32_t>(e + 36), At<uint32_t>(e + 32), "stack");
                Context(At<uint32_t>(e + 40), At<uint32_t>(e + 44), t);
                d.threads.push_back(t);
            }
            break;
        }
        // 108-byte entries, with the base at 0, the size at 8, the name RVA at 20, and the
        // CodeView size and RVA at 76 and 80.
        case 4: { // modules
            const uint32_t n = At<uint32_t>(rva);
            if (4 + n * 108 != size) throw std::runtime_error("module list size");
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t e = rva + 4 + i * 108;
                CMinidumpModule m;
                m.base = At<uint64_t>(e);
                m.size = At<uint32_t>(e + 8);
                m.name = String(At<uint32_t>(e + 20));
                const uint32_t cvSize = At<uint32_t>(e + 76), cvRva = At<uint32_t>(e + 80);
                // A cvSize of zero leaves buildId empty. Otherwise the record must start with the
                // four bytes "LEpB", and the rest becomes the build id.
                if (cvSize) {
                    const std::string cv = Blob(cvRva, cvSize, "CodeView record");
                    if (cvSize < 4 || cv.compare(0, 4, "LEpB") != 0)
                        throw std::runtime_error("unknown CodeView record");
                    m.buildId = cv.substr(4);
                }
                d.modules.push_back(m);
            }
            break;
        }
        // 16-byte descriptors, with the start address at 0, the size at 8 and the RVA at 12.
        case 5: { // memory
            const uint32_t n = At<uint32_t>(rva);
            if (4 + n * 16 != size) throw std::runtime_error("memory list size");
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t e = rva + 4 + i * 16;
                d.memory[At<uint64_t>(e)] = Blob(At<uint32_t>(e + 12), At<uint32_t>(e + 8), "memory");
            }
            break;
        }
        case 6: { // exception
            // Exactly 168 bytes: the thread id at 0, the code at 8, the address at 24, and the
            // context size and RVA at 160 and 164.
            if (size != 168) throw std::runtime_error("exception stream size");
            d.hasException = true;
            d.exceptionThread = At<uint32_t>(rva);
            d.exceptionCode = At<uint32_t>(rva + 8);
            d.exceptionAddress = At<uint64_t>(rva + 24);
            // A throwaway thread holds the parsed context, so only its rip is kept.
            CMinidumpThread t;
            Context(At<uint32_t>(rva + 160), At<uint32_t>(rva + 164), t);
            d.exceptionRip = t.rip;
            break;
        }
        case 7: // system information
            // Exactly 56 bytes: the architecture at 0, the platform at 20, and the RVA of a string
            // at 24.
            if (size != 56) throw std::runtime_error("system information size");
            d.architecture = At<uint16_t>(rva);
            d.platform = At<uint32_t>(rva + 20);
            d.systemText = String(At<uint32_t>(rva + 24));
            break;
        case 15: // misc information
            // The first field repeats the stream size and must equal it, with at least 24 bytes.
            // Bit 1 of the flags at 4 says whether the process id at 8 is valid.
            if (size < 24 || At<uint32_t>(rva) != size) throw std::runtime_error("misc information size");
            if (At<uint32_t>(rva + 4) & 1) d.processId = At<uint32_t>(rva + 8);
            break;
        case 0x47670009:
            d.linuxMaps = Blob(rva, size, "maps");
            break;
        // Other types are skipped but still recorded in streamTypes.
        default:
            break;
        }
    }

    const std::string& m_b;
};
