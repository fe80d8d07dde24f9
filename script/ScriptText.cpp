// Text scanners and the fixed-text formatter of the script language.
#include "script/ScriptText.h"

#include "platform/Gbk.h"
#include "script/ScriptTypes.h"

#include <algorithm>
#include <array>
#include <cstring>

bool ScriptIsBlank(char c) { return c == ' ' || c == '\r' || c == '\n'; }

namespace {

using namespace std::string_view_literals;

constexpr std::array<bool, 256> kDelimiters = ScriptByteSet("\0 (),;="sv);

}  // namespace

bool ScriptIsDelimiter(char c) { return kDelimiters[static_cast<unsigned char>(c)]; }

size_t ScriptFindDelimiterOutsideQuotes(std::string_view text, size_t from, bool& inside)
{
    size_t i = from;
    while (true) {
        i = inside ? ScriptFindAnyOf<'"'>(text, i) : ScriptFindAnyOf<'"', '\0', ' ', '(', ')', ',', ';', '='>(text, i);
        if (i >= text.size() || text[i] != '"')
            return i;
        inside = !inside;
        ++i;
    }
}

std::string_view ScriptCutAtNul(std::string_view text)
{
    size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

namespace {

size_t TrimBlanksBack(std::string_view text, size_t start, size_t end)
{
    while (end > start && ScriptIsBlank(text[end - 1]))
        --end;
    return end;
}

CScriptValue Text(std::string_view text) { return CScriptValue(text); }

}  // namespace

size_t ScriptFindOutsideQuotes(std::string_view text, char byte, size_t start)
{
    // Jumps from quote to quote with memchr rather than testing every byte: the interpreter
    // calls this on the whole rest of a script for every statement.
    const size_t size = text.size();
    if (start >= size)
        return std::string_view::npos;
    const char* data = text.data();
    auto next = [&](char c, size_t from) {
        const void* hit = from < size ? std::memchr(data + from, c, size - from) : nullptr;
        return hit ? size_t(static_cast<const char*>(hit) - data) : size;
    };
    size_t found = size;
    size_t candidate = next(byte, start);  // the next such byte, inside quotes or not
    size_t i = start;
    bool inside = false;
    while (i < size) {
        size_t quote = next('"', i);
        if (!inside) {
            if (candidate < i)
                candidate = next(byte, i);
            // At a quote the byte is tested before the quote opens.
            if (candidate <= quote && candidate < size) {
                found = candidate;
                break;
            }
        }
        if (quote >= size)
            break;
        inside = !inside;
        i = quote + 1;
    }
    // Nothing after a NUL byte exists, so a NUL before the hit (or anywhere, without one) ends it.
    if (found == size || std::memchr(data + start, '\0', found - start) != nullptr || byte == '\0')
        return std::string_view::npos;
    return found;
}

// The scanners stop at a NUL byte as at the end of the text, rather than first searching the
// whole rest for one: the interpreter hands them everything after the pc.
bool ScriptReadWordView(std::string_view text, size_t& consumed, std::string_view& word)
{
    consumed = 0;
    word = std::string_view();
    const size_t size = text.size();
    const size_t i = ScriptSkipBlanks(text, 0);
    if (i < size && (text[i] == '{' || text[i] == '}')) {
        consumed = i + 1;
        word = text.substr(i, 1);
        return true;
    }
    // One byte past the longest word is enough to know a word is too long.
    const size_t limit = std::min(size, i + kScriptMaxWord + 1);
    // The bytes that end a statement word; a NUL ends the text itself.
    const size_t end = ScriptFindAnyOf<'\0', '\r', '\n', ' ', '(', '{', ';'>(text.substr(0, limit), i);
    if (end - i > kScriptMaxWord)
        return false;
    consumed = end;
    if (end < size && (text[end] == ' ' || text[end] == ';'))
        ++consumed;
    word = text.substr(i, end - i);
    return true;
}

CScriptValue ScriptReadWord(std::string_view text, size_t& consumed)
{
    std::string_view word;
    if (!ScriptReadWordView(text, consumed, word))
        return CScriptValue();
    return Text(word);
}

CScriptValue ScriptReadName(std::string_view text, size_t& consumed, std::string& error)
{
    consumed = 0;
    size_t i = ScriptSkipBlanks(text, 0);
    const size_t limit = std::min(text.size(), i + kScriptMaxName + 1);
    const size_t end = ScriptFindDelimiter(text.substr(0, limit), i);
    if (end - i > kScriptMaxName) {
        error = ScriptFormat(GBK_TEXT("函数名超长:%s"), {ScriptCutAtNul(text).substr(i)});
        return CScriptValue();
    }
    consumed = end;
    return Text(text.substr(i, end - i));
}

CScriptValue ScriptReadPrefix(std::string_view text, size_t& consumed, std::string& error, char* stop)
{
    consumed = 0;
    if (stop)
        *stop = 0;
    const size_t size = text.size();
    size_t i = ScriptSkipBlanks(text, 0);
    const size_t end = ScriptFindAnyOf<';', '=', '\0'>(text, i);
    size_t trimmed = TrimBlanksBack(text, i, end);
    if (trimmed - i > kScriptMaxPrefix) {
        error = ScriptFormat(GBK_TEXT("前缀超长:%s"), {ScriptCutAtNul(text)});
        return CScriptValue();
    }
    consumed = end;
    if (end < size && text[end] != '\0') {
        if (stop)
            *stop = text[end];
        ++consumed;
    }
    if (trimmed == i)
        return CScriptValue();
    return Text(text.substr(i, trimmed - i));
}

CScriptValue ScriptReadSuffix(std::string_view text, size_t& consumed, std::string& error)
{
    consumed = 0;
    size_t i = ScriptSkipBlanks(text, 0);
    // The search itself stops at a NUL; only a text without the ";" needs its end.
    size_t end = ScriptFindOutsideQuotes(text, ';', i);
    bool found = end != std::string_view::npos;
    if (!found) {
        text = ScriptCutAtNul(text);
        end = text.size();
        i = std::min(i, end);
    }
    size_t trimmed = TrimBlanksBack(text, i, end);
    if (trimmed - i > kScriptMaxSuffix) {
        error = ScriptFormat(GBK_TEXT("后缀超长:%s"), {ScriptCutAtNul(text)});
        return CScriptValue();
    }
    consumed = found ? end + 1 : end;
    return Text(text.substr(i, trimmed - i));
}

int ScriptCountParams(std::string_view text)
{
    text = ScriptCutAtNul(text);
    int depth = 0;
    bool inside = false;
    int count = 0;
    bool lastHasContent = false;
    // From mark to mark: a quote, and outside quotes a bracket or comma. Any byte between them
    // that is neither a delimiter nor a blank, or a quote, gives the entry content.
    for (size_t i = 0;;) {
        const size_t mark = inside ? ScriptFindAnyOf<'"'>(text, i) : ScriptFindAnyOf<'"', '(', ')', ','>(text, i);
        if (ScriptSkipSeparators(text.substr(0, mark), i) < mark)
            lastHasContent = true;
        if (mark >= text.size())
            break;
        const char c = text[mark];
        if (c == '"') {
            inside = !inside;
            lastHasContent = true;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (depth <= 0) {
            ++count;
            lastHasContent = false;
        }
        i = mark + 1;
    }
    return count + (lastHasContent ? 1 : 0);
}

std::string ScriptFormat(std::string_view format, std::initializer_list<std::string_view> args)
{
    std::string out;
    out.reserve(format.size() + 32);
    auto next = args.begin();
    // From "%" to "%": the text between them goes in whole.
    size_t i = 0;
    while (i < format.size()) {
        const size_t percent = ScriptFindAnyOf<'%'>(format, i);
        out.append(format.substr(i, percent - i));
        if (percent >= format.size())
            break;
        if (percent + 1 < format.size() && (format[percent + 1] == 's' || format[percent + 1] == 'd')) {
            if (next != args.end())
                out += *next++;
            i = percent + 2;
        } else {
            out += '%';
            i = percent + 1;
        }
    }
    return out;
}
