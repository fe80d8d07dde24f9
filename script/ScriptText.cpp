// Text scanners and the fixed-text formatter of the script language.
#include "script/ScriptText.h"

#include "platform/Gbk.h"
#include "script/ScriptTypes.h"

bool ScriptIsBlank(char c) { return c == ' ' || c == '\r' || c == '\n'; }

bool ScriptIsDelimiter(char c)
{
    return c == '\0' || c == ' ' || c == '(' || c == ')' || c == ',' || c == ';' || c == '=';
}

std::string_view ScriptCutAtNul(std::string_view text)
{
    size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

namespace {

size_t SkipBlanks(std::string_view text, size_t i)
{
    while (i < text.size() && ScriptIsBlank(text[i]))
        ++i;
    return i;
}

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
    bool inside = false;
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] == '\0')
            return std::string_view::npos;
        if (text[i] == byte && !inside)
            return i;
        if (text[i] == '"')
            inside = !inside;
    }
    return std::string_view::npos;
}

CScriptValue ScriptReadWord(std::string_view text, size_t& consumed)
{
    text = ScriptCutAtNul(text);
    consumed = 0;
    size_t i = SkipBlanks(text, 0);
    if (i < text.size() && (text[i] == '{' || text[i] == '}')) {
        consumed = i + 1;
        return Text(text.substr(i, 1));
    }
    size_t end = i;
    while (end < text.size()) {
        char c = text[end];
        if (c == '\r' || c == '\n' || c == ' ' || c == '(' || c == ';' || c == '{')
            break;
        ++end;
    }
    if (end - i > kScriptMaxWord)
        return CScriptValue();
    consumed = end;
    if (end < text.size() && (text[end] == ' ' || text[end] == ';'))
        ++consumed;
    return Text(text.substr(i, end - i));
}

CScriptValue ScriptReadName(std::string_view text, size_t& consumed, std::string& error)
{
    text = ScriptCutAtNul(text);
    consumed = 0;
    size_t i = SkipBlanks(text, 0);
    size_t end = i;
    while (end < text.size() && !ScriptIsDelimiter(text[end]))
        ++end;
    if (end - i > kScriptMaxName) {
        error = ScriptFormat(GBK_TEXT("函数名超长:%s"), {text.substr(i)});
        return CScriptValue();
    }
    consumed = end;
    return Text(text.substr(i, end - i));
}

CScriptValue ScriptReadPrefix(std::string_view text, size_t& consumed, std::string& error, char* stop)
{
    text = ScriptCutAtNul(text);
    consumed = 0;
    if (stop)
        *stop = 0;
    size_t i = SkipBlanks(text, 0);
    size_t end = i;
    while (end < text.size() && text[end] != ';' && text[end] != '=')
        ++end;
    size_t trimmed = TrimBlanksBack(text, i, end);
    if (trimmed - i > kScriptMaxPrefix) {
        error = ScriptFormat(GBK_TEXT("前缀超长:%s"), {text});
        return CScriptValue();
    }
    consumed = end;
    if (end < text.size()) {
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
    text = ScriptCutAtNul(text);
    consumed = 0;
    size_t i = SkipBlanks(text, 0);
    size_t end = ScriptFindOutsideQuotes(text, ';', i);
    bool found = end != std::string_view::npos;
    if (!found)
        end = text.size();
    size_t trimmed = TrimBlanksBack(text, i, end);
    if (trimmed - i > kScriptMaxSuffix) {
        error = ScriptFormat(GBK_TEXT("后缀超长:%s"), {text});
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
    for (char c : text) {
        if (c == '"')
            inside = !inside;
        else if (!inside && c == '(')
            ++depth;
        else if (!inside && c == ')')
            --depth;
        if (c == ',' && !inside && depth <= 0) {
            ++count;
            lastHasContent = false;
            continue;
        }
        if (!ScriptIsDelimiter(c) && !ScriptIsBlank(c))
            lastHasContent = true;
    }
    return count + (lastHasContent ? 1 : 0);
}

std::string ScriptFormat(std::string_view format, std::initializer_list<std::string_view> args)
{
    std::string out;
    out.reserve(format.size() + 32);
    auto next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 's' || format[i + 1] == 'd')) {
            if (next != args.end())
                out += *next++;
            ++i;
            continue;
        }
        out += format[i];
    }
    return out;
}
