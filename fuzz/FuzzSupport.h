// What the fuzz targets share: an expectation that stops the run, the length of an input's next
// piece, and a program folder of the target's own for the files it must write.
#pragma once

#include "platform/FileSystem.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <system_error>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#endif
#endif
#if !defined(ASAN_POISON_MEMORY_REGION)
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

namespace fuzz_support {

// A broken expectation stops the run with the line that holds it.
inline void Expect(bool condition, int line)
{
    if (condition)
        return;
    std::fprintf(stderr, "expectation failed at line %d\n", line);
    std::abort();
}

// The length of the piece that follows its selector byte: up to two bytes, little-endian, read
// from data[at] on, cut to what is left of the input.
inline size_t TakePieceLength(const uint8_t* data, size_t size, size_t& at)
{
    size_t length = 0;
    if (at < size)
        length = data[at++];
    if (at < size)
        length |= size_t(data[at++]) << 8;
    return std::min(length, size - at);
}

// "<memory or temp>/fuzz_<name>_<pid>/", made the program folder and removed when the process
// ends. In memory when the machine has it: the files are written again for every input.
inline std::string MakeProgramFolder(const std::string& name)
{
    static std::filesystem::path folder;
    const std::filesystem::path base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    folder = base / ("fuzz_" + name + "_" + std::to_string(::getpid()));
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder, ignored);
    platform::SetProgramDir(folder.string() + "/");
    std::atexit([] {
        std::error_code ignoredAtExit;
        std::filesystem::remove_all(folder, ignoredAtExit);
    });
    return folder.string() + "/";
}

// Puts an input into a file that the code under test then reads: written over the old bytes and
// cut to its length, which keeps the file's pages instead of freeing them all at each input.
inline void WriteInputFile(const std::string& nativePath, const uint8_t* data, size_t size)
{
    const int fd = ::open(nativePath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    for (size_t done = 0; done < size;) {
        const ssize_t wrote = ::write(fd, data + done, size - done);
        if (wrote <= 0)
            break;
        done += static_cast<size_t>(wrote);
    }
    (void)::ftruncate(fd, static_cast<off_t>(size));
    ::close(fd);
}

// A record or a target handed to the code under test as if it lay in a heap block of exactly
// its size: what lies after it is poisoned, so the sanitizer stops any access outside it. The
// block lives in one buffer kept for the whole run instead of a fresh allocation per input,
// which would cost the allocator's bookkeeping and fresh pages every time. A block is valid
// until the next Take or Fill.
template <class T>
class CExactBlockOf
{
public:
    CExactBlockOf() = default;
    CExactBlockOf(const CExactBlockOf&) = delete;
    CExactBlockOf& operator=(const CExactBlockOf&) = delete;
    ~CExactBlockOf() { Release(); }

    // count elements, holding whatever the last user left in them.
    std::span<T> Take(size_t count)
    {
        if (count > m_capacity) {
            Release();
            m_capacity = std::max<size_t>((count + 7) & ~size_t(7), 4096 / sizeof(T));
            m_buffer = std::make_unique<T[]>(m_capacity);
            ASAN_POISON_MEMORY_REGION(m_buffer.get(), m_capacity * sizeof(T));
            m_used = 0;
        }
        ASAN_POISON_MEMORY_REGION(m_buffer.get(), GranuleBytes(m_used));
        ASAN_UNPOISON_MEMORY_REGION(m_buffer.get(), count * sizeof(T));
        m_used = count;
        return {m_buffer.get(), count};
    }
    // count elements: the first copied (at most count) from items, the rest value-initialised.
    std::span<const T> Fill(const T* items, size_t copied, size_t count)
    {
        std::span<T> block = Take(count);
        copied = std::min(copied, count);
        if (copied)
            std::copy_n(items, copied, block.begin());
        std::fill(block.begin() + ptrdiff_t(copied), block.end(), T());
        return block;
    }
    std::span<const T> Fill(std::span<const T> items) { return Fill(items.data(), items.size(), items.size()); }

private:
    // Poisoning works in granules of eight bytes; the capacity is a whole number of them.
    static size_t GranuleBytes(size_t count) { return (count * sizeof(T) + 7) & ~size_t(7); }
    void Release()
    {
        if (m_buffer)
            ASAN_UNPOISON_MEMORY_REGION(m_buffer.get(), m_capacity * sizeof(T));
        m_buffer.reset();
    }

    std::unique_ptr<T[]> m_buffer;
    size_t m_capacity = 0;
    size_t m_used = 0;
};
using CExactBlock = CExactBlockOf<uint8_t>;

}  // namespace fuzz_support

#define CHECK(condition) fuzz_support::Expect((condition), __LINE__)

// Marks a target's own checks: the loops and comparisons with which it reads back and judges what
// the code under test did. They are the harness, not what it fuzzes, so they stay out of the
// coverage instrumentation: their branches would count as reached code and guide the fuzzer to
// nothing new, and their compare hooks cost more than the reads they check. What they call keeps
// its instrumentation; the sanitizers still watch them.
#if defined(__clang__)
#define FUZZ_CHECKS __attribute__((no_sanitize("coverage")))
#else
#define FUZZ_CHECKS
#endif
