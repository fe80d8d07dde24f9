// Script instance: value stack, variables, blocks and the header of the compiled text.
#include "script/ScriptInstance.h"

#include "platform/Gbk.h"
#include "script/ScriptText.h"

namespace {

// Holds the state of one run, its value stack, locals and block stack, beside a compiled text
// shared between instances. SetSource comes first: it installs the text, puts the position back to
// the start and has ParseHeader read the name and parameter count. Values then pass between
// statements over the stack, and GetParamValue copies them from there into locals. Reads outside
// the stack give an empty value instead of failing.
constexpr size_t kListReserve = 8;

}  // namespace

CScriptValue CScriptInstance::PopValue()
{
    if (m_Stack.empty())
        return CScriptValue();
    CScriptValue top = std::move(m_Stack.back());
    m_Stack.pop_back();
    return top;
}

CScriptValue CScriptInstance::GetValueAt(int64_t index) const
{
    if (index < 0 || uint64_t(index) >= m_Stack.size())
        return CScriptValue();
    return m_Stack[size_t(index)];
}

CScriptValue CScriptInstance::JoinValues() const
{
    // An empty stack gives a default value here, which differs in type from the empty TypeText
    // value that joining one empty text gives.
    if (m_Stack.empty())
        return CScriptValue();
    return CScriptValue(JoinedTexts(), CScriptValue::TypeText, 0);
}

std::string CScriptInstance::JoinedTexts() const
{
    std::string joined;
    for (size_t i = 0; i < m_Stack.size(); ++i) {
        if (i)
            joined += ',';
        joined += m_Stack[i].Text();
    }
    return joined;
}

// Quotes only shield commas and stay part of the value. The list a,,b pushes three values, the
// middle one empty.
size_t CScriptInstance::PushCommaList(std::string_view text)
{
    if (text.empty())
        return m_Stack.size();
    // Most lists are a few values: room for them at once rather than growing one by one.
    if (m_Stack.capacity() < kListReserve)
        m_Stack.reserve(kListReserve);
    size_t start = 0;
    bool inside = false;
    for (size_t i = 0;; ++i) {
        i = inside ? ScriptFindAnyOf<'"'>(text, i) : ScriptFindAnyOf<'"', ','>(text, i);
        if (i >= text.size())
            break;
        if (text[i] == '"') {
            inside = !inside;
            continue;
        }
        // The view is cut at the comma, so a part of nothing but blanks ends there as an empty
        // value instead of running into the next part.
        size_t b = ScriptSkipBlanks(text.substr(0, i), start), e = i;
        while (e > b && ScriptIsBlank(text[e - 1]))
            --e;
        m_Stack.emplace_back(text.substr(b, e - b));
        start = i + 1;
    }
    // The rest counts only if something other than blanks is left, so "a," pushes one value, not
    // two.
    size_t b = ScriptSkipBlanks(text, start);
    if (b < text.size())
        m_Stack.emplace_back(text.substr(b));
    return m_Stack.size();
}

CScriptValue CScriptInstance::LookupValue(const CScriptValue& name) const
{
    auto local = m_Locals.find(name.Text());
    if (local != m_Locals.end())
        return local->second;
    if (m_Globals) {
        auto global = m_Globals->find(name.Text());
        if (global != m_Globals->end())
            return global->second;
    }
    return name;
}

// Unlike LookupValue, this does not search the globals: a global's name is pushed as plain text.
void CScriptInstance::PushOperand(std::string_view token)
{
    if (token.size() >= 2 && token.front() == '"' && token.back() == '"') {
        m_Stack.emplace_back(token.substr(1, token.size() - 2));
        return;
    }
    auto local = m_Locals.find(token);
    if (local != m_Locals.end())
        m_Stack.push_back(local->second);
    else
        m_Stack.emplace_back(token);
}

int CScriptInstance::GetParamValue(int64_t index, const std::string& name)
{
    if (index >= 0 && uint64_t(index) < m_Stack.size()) {
        m_Locals[name] = m_Stack[size_t(index)];
        return 1;
    }
    m_ErrorText = ScriptFormat(GBK_TEXT("%s:GetParamValue错误,传入参数不足!"), {m_Name.Text()});
    return 0;
}

// The depth is tested before the write because m_Blocks has a fixed size; a refused push leaves
// the depth as it was.
int CScriptInstance::PushBlock(uint32_t position)
{
    if (m_BlockDepth >= kScriptMaxBlocks) {
        m_ErrorText = GBK_TEXT("段落嵌套过多!");
        return 0;
    }
    m_Blocks[size_t(m_BlockDepth++)] = position;
    return 1;
}

void CScriptInstance::PopBlock()
{
    if (m_BlockDepth > 0)
        --m_BlockDepth;
}

// Gives a new instance a text to point at, so m_Text can be dereferenced before SetSource has run.
const std::shared_ptr<const std::string>& CScriptInstance::EmptyText()
{
    static const std::shared_ptr<const std::string> empty = std::make_shared<const std::string>();
    return empty;
}

void CScriptInstance::Reset()
{
    m_Stack.clear();
    m_Locals.clear();
    m_Pc = 0;
    m_Version = 0.0;
    m_FunctionName = CScriptValue();
}

bool CScriptInstance::SetSource(std::string compiledText)
{
    if (!m_Text->empty())
        Reset();
    // The compiled text is read as a NUL-terminated text: nothing after a NUL byte exists.
    const size_t length = ScriptCutAtNul(compiledText).size();
    if (length < compiledText.size())
        compiledText.resize(length);
    // The text and the words read from it in one block: a script is loaded as often as it is
    // compiled, and the two are shared and freed together.
    struct TextAndWords
    {
        std::string text;
        ScriptWordCache words;
    };
    auto both = std::make_shared<TextAndWords>();
    both->text = std::move(compiledText);
    // Both pointers share ownership of the whole block, so it lives until the last instance
    // holding either lets go. The new cache starts empty, so no word of a former text can be found
    // in it.
    m_Text = std::shared_ptr<const std::string>(both, &both->text);
    m_Words = std::shared_ptr<ScriptWordCache>(both, &both->words);
    m_Version = 1.0;
    m_Pc = 0;
    m_Status = ScriptStatus(0);
    m_BlockDepth = 0;
    return ParseHeader();
}

bool CScriptInstance::ParseHeader()
{
    const std::string& start = GBK_TEXT("脚本开始");
    size_t at = m_Text->find(start);
    std::string error;
    size_t consumed = 0;
    CScriptValue name;
    size_t afterName = std::string::npos;
    if (at != std::string::npos) {
        std::string_view rest = std::string_view(*m_Text).substr(at + start.size());
        name = ScriptReadName(rest, consumed, error);
        afterName = at + start.size() + consumed;
    }
    // Also catches a missing start word, since the name is then still empty; afterName is
    // therefore valid below.
    if (name.Text().empty()) {
        m_ErrorText = GBK_TEXT("脚本名为空!");
        return false;
    }
    m_Name = name;
    size_t open = m_Text->find('(', afterName);
    if (open == std::string::npos)
        return false;
    size_t close = m_Text->find(')', open + 1);
    if (close == std::string::npos)
        return false;
    int count = ScriptCountParams(std::string_view(*m_Text).substr(open + 1, close - open - 1));
    // Clamped because the field is one byte wide: 256 would wrap to 0.
    m_ParameterCount = uint8_t(count > 255 ? 255 : count);
    return true;
}
