// GBK <-> UTF-8 through iconv. GB18030 is a superset of GBK, so it decodes everything GBK holds;
// encoding goes to GBK proper so the program never sees four-byte sequences.
#include "platform/Gbk.h"

#include <cerrno>
#include <iconv.h>
#include <mutex>

namespace platform {
namespace {

// A conversion opened once for the process and never closed: opening one loads the conversion
// module, and the program converts names and texts all the time. One thread at a time uses it.
struct Converter
{
    Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    std::mutex lock;
    iconv_t cd;
};

std::string Convert(std::string_view in, Converter& converter)
{
    std::string out;
    if (in.empty())
        return out;
    if (converter.cd == reinterpret_cast<iconv_t>(-1))
        return std::string(in);
    std::lock_guard guard(converter.lock);
    iconv_t cd = converter.cd;
    // Each text starts from the initial state, whatever the last one ended with.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.resize(in.size() * 4 + 8);
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        if (result != size_t(-1))
            break;
        if (errno == E2BIG) {
            size_t used = size_t(outPtr - out.data());
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = out.size() - used;
            continue;
        }
        // Invalid or truncated input: emit '?' for one byte and go on.
        if (outLeft == 0) {
            size_t used = size_t(outPtr - out.data());
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = out.size() - used;
        }
        *outPtr++ = '?';
        --outLeft;
        ++inPtr;
        --inLeft;
    }
    out.resize(size_t(outPtr - out.data()));
    return out;
}

bool IsAscii(std::string_view text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk)
{
    if (IsAscii(gbk))
        return std::string(gbk);
    static Converter converter("UTF-8", "GB18030");
    return Convert(gbk, converter);
}

std::string Utf8ToGbk(std::string_view utf8)
{
    if (IsAscii(utf8))
        return std::string(utf8);
    static Converter converter("GBK", "UTF-8");
    return Convert(utf8, converter);
}

}  // namespace platform
