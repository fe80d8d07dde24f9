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

// A record handed to the code under test as if it lay in a heap block of exactly its size: the
// bytes before and after it are poisoned, so the sanitizer stops any read outside it. The block
// lives in one buffer kept for the whole run instead of a fresh allocation per record, which
// would cost the allocator's bookkeeping and fresh pages every time. The record is valid until
// the next Fill.
class CExactBlock
{
public:
    CExactBlock() = default;
    CExactBlock(const CExactBlock&) = delete;
    CExactBlock& operator=(const CExactBlock&) = delete;
    ~CExactBlock() { Release(); }

    // size bytes: the first copied (at most size) from bytes, the rest zero.
    std::span<const uint8_t> Fill(const uint8_t* bytes, size_t copied, size_t size)
    {
        if (size > m_capacity) {
            Release();
            m_capacity = std::max<size_t>(RoundUp(size), 4096);
            m_buffer = std::make_unique<uint8_t[]>(m_capacity);
            ASAN_POISON_MEMORY_REGION(m_buffer.get(), m_capacity);
            m_used = 0;
        }
        ASAN_POISON_MEMORY_REGION(m_buffer.get(), RoundUp(m_used));
        ASAN_UNPOISON_MEMORY_REGION(m_buffer.get(), size);
        m_used = size;
        copied = std::min(copied, size);
        if (copied)
            std::copy_n(bytes, copied, m_buffer.get());
        std::fill(m_buffer.get() + copied, m_buffer.get() + size, uint8_t(0));
        return {m_buffer.get(), size};
    }
    std::span<const uint8_t> Fill(std::span<const uint8_t> bytes) { return Fill(bytes.data(), bytes.size(), bytes.size()); }

private:
    // Poisoning works in granules of eight bytes.
    static size_t RoundUp(size_t size) { return (size + 7) & ~size_t(7); }
    void Release()
    {
        if (m_buffer)
            ASAN_UNPOISON_MEMORY_REGION(m_buffer.get(), m_capacity);
        m_buffer.reset();
    }

    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_capacity = 0;
    size_t m_used = 0;
};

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
