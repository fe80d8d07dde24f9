// The statement interpreter: one statement of the compiled text per step, read again from the
// text every time. Jumps, loops and skipped blocks move the pc by counting braces.
#include "platform/Gbk.h"
#include "script/ScriptInstance.h"
#include "script/ScriptText.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace {

// Runs a compiled script one statement at a time: Step reads the word at the pc, maps it to a
// StatementWord, moves past it and hands over to a handler, which reads its operands and moves the
// pc on. Handlers work together through the instance: values pass over the stack, labels and
// variables share the locals, and the block stack tells a closing brace whether to end a block or
// repeat a loop. ExecCall performs no call; it stores the name and returns SCRIPT_CALL. Failing
// handlers leave their reason in the error text.
enum class StatementWord
{
    None,
    Var, Global, PopParams, PushValues, Call, Jump, Label, Operate, ScriptStart, ScriptEnd, Version, Match,
    If, Else, WhileStart, While, Break, ForStart, ForBegin, ForIf, BlockOpen, BlockClose, Return, Parallel,
    TypeSniff, TypeInteger, TypeDecimal, TypeText, TypeHandle, MatchEnd,
};

// One lookup per statement instead of a comparison with every word in turn.
StatementWord StatementWordOf(std::string_view word)
{
    // Keyed by views of the program's own texts, which live as long as the program.
    static const std::unordered_map<std::string_view, StatementWord> words = {
        {GBK_TEXT("变量"), StatementWord::Var},
        {GBK_TEXT("全局变量"), StatementWord::Global},
        {GBK_TEXT("传入"), StatementWord::PopParams},
        {GBK_TEXT("传出"), StatementWord::PushValues},
        {GBK_TEXT("函数"), StatementWord::Call},
        {GBK_TEXT("跳转"), StatementWord::Jump},
        {GBK_TEXT("标记"), StatementWord::Label},
        {GBK_TEXT("运算"), StatementWord::Operate},
        {GBK_TEXT("脚本开始"), StatementWord::ScriptStart},
        {GBK_TEXT("脚本结束"), StatementWord::ScriptEnd},
        {GBK_TEXT("解释器"), StatementWord::Version},
        {GBK_TEXT("匹配"), StatementWord::Match},
        {GBK_TEXT("如果"), StatementWord::If},
        {GBK_TEXT("或者"), StatementWord::If},
        {GBK_TEXT("否则"), StatementWord::Else},
        {"%WhileStart%", StatementWord::WhileStart},
        {GBK_TEXT("当"), StatementWord::While},
        {GBK_TEXT("跳出"), StatementWord::Break},
        {"%ForStart%", StatementWord::ForStart},
        {"%ForBeGin%", StatementWord::ForBegin},
        {"%ForIF%", StatementWord::ForIf},
        {"{", StatementWord::BlockOpen},
        {"}", StatementWord::BlockClose},
        {GBK_TEXT("返回"), StatementWord::Return},
        {GBK_TEXT("并行"), StatementWord::Parallel},
        {GBK_TEXT("默认类型"), StatementWord::TypeSniff},
        {GBK_TEXT("整数"), StatementWord::TypeInteger},
        {GBK_TEXT("小数"), StatementWord::TypeDecimal},
        {GBK_TEXT("字符"), StatementWord::TypeText},
        {GBK_TEXT("句柄"), StatementWord::TypeHandle},
        {GBK_TEXT("匹配完毕"), StatementWord::MatchEnd},
    };
    // An unlisted word gives None, which Step takes as an error unless the word is empty.
    auto it = words.find(word);
    return it == words.end() ? StatementWord::None : it->second;
}

}  // namespace

std::string_view CScriptInstance::Rest() const
{
    if (m_Pc >= m_Text->size())
        return std::string_view();
    // Checked above: the pc lies inside the text.
    return std::string_view(m_Text->data() + m_Pc, m_Text->size() - m_Pc);
}

// Returns the status so that a handler can fail in one statement; Step then stores it as the
// status of the run.
ScriptStatus CScriptInstance::Fail(const std::string& text)
{
    m_ErrorText = text;
    return SCRIPT_ERROR;
}

// A plain search that takes no notice of quotes. Without a semicolon the pc goes to the end of the
// text, where the next Step ends the run.
void CScriptInstance::SkipPastSemicolon()
{
    size_t semi = m_Text->find(';', m_Pc);
    m_Pc = uint32_t(semi == std::string::npos ? m_Text->size() : semi + 1);
}

// The pc moves past what was read even when the reading fails. ExecVar and ExecGlobal use stop to
// learn whether an equals sign follows.
bool CScriptInstance::ReadPrefixOperand(CScriptValue& out, char* stop)
{
    std::string error;
    size_t consumed = 0;
    out = ScriptReadPrefix(Rest(), consumed, error, stop);
    m_Pc = uint32_t(std::min(m_Text->size(), size_t(m_Pc) + consumed));
    if (!error.empty()) {
        m_ErrorText = error;
        return false;
    }
    return true;
}

bool CScriptInstance::ReadSuffixOperand(CScriptValue& out)
{
    std::string error;
    size_t consumed = 0;
    out = ScriptReadSuffix(Rest(), consumed, error);
    m_Pc = uint32_t(std::min(m_Text->size(), size_t(m_Pc) + consumed));
    if (!error.empty()) {
        m_ErrorText = error;
        return false;
    }
    return true;
}

// A name that belongs to no variable is tested as its own text, so a condition may also be a
// literal.
bool CScriptInstance::TestVariable(const CScriptValue& name) const { return LookupValue(name).AsBool(); }

ScriptStatus CScriptInstance::Step()
{
    // Tested before the status, so a run at the end of its text ends whatever state it was in.
    if (m_Pc >= m_Text->size()) {
        m_Status = SCRIPT_END;
        return m_Status;
    }
    // These two statuses hold until someone sets another one. After any other status, such as
    // SCRIPT_CALL, the run goes on at the pc, which already lies behind the last statement's
    // operands.
    if (m_Status == SCRIPT_STOP || m_Status == SCRIPT_END)
        return m_Status;
    m_Status = SCRIPT_NEXT;
    size_t consumed = 0;
    std::string_view w;  // a view of the compiled text, which the instance holds throughout
    StatementWord word = StatementWord::None;
    // A word that is no statement is not kept: its text goes into the error. So a slot with
    // no statement word holds an empty word.
    ScriptWordCache::Slot* slot = m_Words ? &m_Words->At(m_Pc) : nullptr;
    // Different positions can share a slot, so the stored position must match before the slot is
    // used.
    if (slot && slot->pc == m_Pc) {
        consumed = slot->consumed;
        word = StatementWord(slot->word);
    } else {
        ScriptReadWordView(Rest(), consumed, w);
        word = StatementWordOf(w);
        // Stored while the pc still points at the start of the word, because that position is the
        // key the next visit looks up.
        if (slot && (word != StatementWord::None || w.empty()))
            *slot = {m_Pc, uint32_t(consumed), uint8_t(word)};
    }
    m_Pc = uint32_t(std::min(m_Text->size(), size_t(m_Pc) + consumed));

    ScriptStatus result = SCRIPT_NEXT;
    switch (word) {
    case StatementWord::Var: result = ExecVar(); break;
    case StatementWord::Global: result = ExecGlobal(); break;
    case StatementWord::PopParams: result = ExecPopParams(); break;
    case StatementWord::PushValues: result = ExecPushValues(); break;
    case StatementWord::Call: result = ExecCall(); break;
    case StatementWord::Jump: result = ExecJump(); break;
    case StatementWord::Label: result = ExecLabel(); break;
    case StatementWord::Operate: result = ExecOperate(); break;
    case StatementWord::ScriptStart: result = ExecScriptStart(); break;
    case StatementWord::ScriptEnd: result = ExecScriptEnd(); break;
    case StatementWord::Version: result = ExecVersion(); break;
    case StatementWord::Match: result = ExecMatch(); break;
    case StatementWord::If: result = ExecIf(); break;
    case StatementWord::Else: result = ExecElse(); break;
    case StatementWord::WhileStart: result = ExecWhileStart(); break;
    case StatementWord::While: result = ExecWhile(); break;
    case StatementWord::Break: result = ExecBreak(); break;
    case StatementWord::ForStart: result = ExecForStart(); break;
    case StatementWord::ForBegin: result = ExecForBegin(); break;
    case StatementWord::ForIf: result = ExecForIf(); break;
    case StatementWord::BlockOpen: result = ExecBlockOpen(); break;
    case StatementWord::BlockClose: result = ExecBlockClose(); break;
    case StatementWord::Return: result = ExecScriptEnd(); break;
    // Only counts; the statement that follows runs as the next step.
    case StatementWord::Parallel: ++m_ParallelCount; break;
    // A type word stays in force for later operations until another type word replaces it.
    case StatementWord::TypeSniff: m_DeclaredType = SCRIPT_TYPE_SNIFF; break;
    case StatementWord::TypeInteger: m_DeclaredType = SCRIPT_TYPE_INTEGER; break;
    case StatementWord::TypeDecimal: m_DeclaredType = SCRIPT_TYPE_DECIMAL; break;
    case StatementWord::TypeText: m_DeclaredType = SCRIPT_TYPE_TEXT; break;
    case StatementWord::TypeHandle: m_DeclaredType = SCRIPT_TYPE_HANDLE; break;
    case StatementWord::MatchEnd: break;
    case StatementWord::None:
        // An empty word means the reader found a delimiter or nothing. One byte is stepped over so
        // that the run cannot stay at the same position for good.
        if (w.empty())
            m_Pc = uint32_t(std::min(m_Text->size(), size_t(m_Pc) + 1));
        else
            result = Fail(ScriptFormat(GBK_TEXT("脚本调用了一个无法识别的符号:%s!"), {w}));
        break;
    }
    // ExecScriptEnd has cleared m_Status itself, so SCRIPT_END is written back here; that keeps a
    // further Step from starting the script again.
    if (result == SCRIPT_END)
        return m_Status = SCRIPT_END;
    m_Status = result;
    return result;
}

// The right side is taken literally, not looked up: assigning b stores the text b, not the value
// of a variable b. A local that already has the name is overwritten.
ScriptStatus CScriptInstance::ExecVar()
{
    CScriptValue name, value;
    char stop = 0;
    if (!ReadPrefixOperand(name, &stop))
        return SCRIPT_ERROR;
    // Without "= value" the variable starts as an empty text.
    if (stop == '=' && !ReadSuffixOperand(value))
        return SCRIPT_ERROR;
    // Rebuilt from the text alone, so nothing else the reader set on the value is carried into the
    // variable.
    SetLocal(name.Text(), CScriptValue(value.Text()));
    return SCRIPT_NEXT;
}

ScriptStatus CScriptInstance::ExecGlobal()
{
    CScriptValue name, value;
    char stop = 0;
    if (!ReadPrefixOperand(name, &stop))
        return SCRIPT_ERROR;
    if (stop == '=' && !ReadSuffixOperand(value))
        return SCRIPT_ERROR;
    // Without a host's globals the variable becomes a local, and the test for duplicates then runs
    // against the locals.
    ScriptVariables& globals = m_Globals ? *m_Globals : m_Locals;
    // The globals are shared by the instances of a host, so a name declared by another run counts
    // as a duplicate too; the first value stays.
    if (globals.count(name.Text()))
        return Fail(ScriptFormat(GBK_TEXT("脚本%s全局变量%s重复定义!"), {m_Name.Text(), name.Text()}));
    globals[name.Text()] = CScriptValue(value.Text());
    return SCRIPT_NEXT;
}

// Binds the names to the stack from the bottom up without removing anything. With 7 and 9 on the
// stack, the list x,y sets x to 7 and y to 9. Names bound before a failure stay bound.
ScriptStatus CScriptInstance::BindNames(std::string_view list)
{
    int64_t index = 0;
    size_t start = 0;
    while (true) {
        size_t comma = list.find(',', start);
        std::string_view segment = list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        // The name is the first run of bytes that are neither delimiters nor blanks.
        const size_t b = ScriptSkipSeparators(segment, 0);
        const size_t e = ScriptFindSeparator(segment, b);
        std::string name(segment.substr(b, e - b));
        // Only a part followed by a comma must have a name. The last part may be empty, so an
        // empty list binds nothing and succeeds.
        if (comma != std::string_view::npos && name.empty())
            return Fail(GBK_TEXT("传入：接受参数名不能为空!"));
        if (!name.empty() && !GetParamValue(index++, name))
            return SCRIPT_ERROR;
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return SCRIPT_NEXT;
}

ScriptStatus CScriptInstance::ExecPopParams()
{
    std::string_view rest = Rest();
    // The list ends at the first ")" or ";"; a ")" is only looked for before the ";".
    size_t semi = ScriptFindOutsideQuotes(rest, ';', 0);
    // With no semicolon the length is npos, which keeps the whole rest, and the bracket is looked
    // for up to the end of the text.
    size_t end = ScriptFindOutsideQuotes(rest.substr(0, semi), ')', 0);
    if (end == std::string_view::npos)
        end = semi;
    ScriptStatus status = BindNames(rest.substr(0, end));
    if (status != SCRIPT_NEXT)
        return status;
    SkipPastSemicolon();
    return SCRIPT_NEXT;
}

// Replaces the stack with the values of the list, which later serve as arguments, operands or
// results. With x holding 5, the list 1,,x pushes 1, an empty value and 5.
ScriptStatus CScriptInstance::ExecPushValues()
{
    ClearStack();
    std::string_view rest = Rest();
    size_t end = ScriptFindOutsideQuotes(rest, ';', 0);
    std::string_view list = rest.substr(0, end);
    // A token is a run of bytes up to a delimiter outside quotes (quotes themselves included).
    bool inside = false;
    // Tells an omitted value from a given one: a comma with no token since the last comma stands
    // for an empty value. Nothing is added after a final comma, so "1," pushes one value.
    bool tokenSinceComma = false;
    size_t i = 0;
    while (true) {
        const size_t j = ScriptFindDelimiterOutsideQuotes(list, i, inside);
        if (j > i) {
            PushOperand(list.substr(i, j - i));
            tokenSinceComma = true;
        }
        if (j >= list.size())
            break;
        if (list[j] == ',') {
            if (!tokenSinceComma)
                PushResult(CScriptValue());
            tokenSinceComma = false;
        }
        i = j + 1;
    }
    // The end was measured from the old pc, so the two are added: with the pc at 40 and the
    // semicolon 12 bytes on, the next statement starts at 53.
    m_Pc = uint32_t(end == std::string_view::npos ? m_Text->size() : m_Pc + end + 1);
    return SCRIPT_NEXT;
}

ScriptStatus CScriptInstance::ExecCall()
{
    CScriptValue name;
    if (!ReadPrefixOperand(name))
        return SCRIPT_ERROR;
    // A leading @ makes the call indirect: the function's name is the value of the variable named
    // after it. If there is no such variable, the text behind the @ is itself the name.
    if (!name.Text().empty() && name.Text()[0] == '@')
        name = LookupValue(CScriptValue(std::string_view(name.Text()).substr(1)));
    m_FunctionName = name;
    // The stack is left alone, so the values pushed before the call are there for whoever performs
    // it.
    return SCRIPT_CALL;
}

ScriptStatus CScriptInstance::ExecLabel()
{
    CScriptValue label;
    if (!ReadPrefixOperand(label))
        return SCRIPT_ERROR;
    // The label is stored as a local holding the position behind it, so a label and a variable of
    // the same name overwrite each other.
    SetLocal(label.Text(), CScriptValue(uint32_t(m_Pc)));
    return SCRIPT_NEXT;
}

ScriptStatus CScriptInstance::ExecJump()
{
    CScriptValue label;
    if (!ReadPrefixOperand(label))
        return SCRIPT_ERROR;
    auto local = m_Locals.find(label.Text());
    // A label is known once its statement has run. Until then the jump does nothing and the run
    // goes on with the next statement.
    if (local == m_Locals.end())
        return SCRIPT_NEXT;
    // A label is an ordinary local that the script may have overwritten: check the target.
    int32_t target = local->second.AsInt();
    // A target equal to the size of the text is allowed, as the next Step simply ends the run
    // there.
    if (target < 0 || size_t(target) > m_Text->size())
        return Fail(ScriptFormat(GBK_TEXT("跳转目标越界:%s"), {label.Text()}));
    // The target may lie outside the blocks now open, so they are all forgotten. A closing brace
    // met later without its opening one is an error in ExecBlockClose.
    m_BlockDepth = 0;
    m_Pc = uint32_t(target);
    return SCRIPT_NEXT;
}

// ParseHeader has merely counted the parameters; here they are bound to the values on the stack.
// Too few values fail the run before its first real statement.
ScriptStatus CScriptInstance::ExecScriptStart()
{
    std::string error;
    size_t consumed = 0;
    CScriptValue name = ScriptReadName(Rest(), consumed, error);
    if (name.Text().empty())
        return Fail(GBK_TEXT("脚本名为空!"));
    m_Name = name;
    m_Pc = uint32_t(std::min(m_Text->size(), size_t(m_Pc) + consumed));
    std::string_view rest = Rest();
    size_t i = 0;
    while (i < rest.size() && ScriptIsBlank(rest[i]))
        ++i;
    if (i < rest.size() && rest[i] == '(') {
        std::string_view list = rest.substr(i + 1);
        size_t semi = ScriptFindOutsideQuotes(list, ';', 0);
        size_t end = ScriptFindOutsideQuotes(list.substr(0, semi), ')', 0);
        if (end == std::string_view::npos)
            end = semi;
        ScriptStatus status = BindNames(list.substr(0, end));
        if (status != SCRIPT_NEXT)
            return status;
    }
    // Reached only when the binding succeeded, so a failed start leaves the pc at the parameter
    // list.
    SkipPastSemicolon();
    return SCRIPT_NEXT;
}

// The pc goes back to the start so that the instance can run again once its status is changed. The
// stack is kept, which leaves the pushed results readable after the end.
ScriptStatus CScriptInstance::ExecScriptEnd()
{
    m_Status = ScriptStatus(0);
    m_Pc = 0;
    return SCRIPT_END;
}

ScriptStatus CScriptInstance::ExecVersion()
{
    CScriptValue version;
    if (!ReadPrefixOperand(version))
        return SCRIPT_ERROR;
    double wanted = version.AsDouble();
    // 1.0 is the highest version accepted: 1.0 itself passes, 1.5 fails.
    if (wanted > 1.0)
        return Fail(GBK_TEXT("脚本版本号过高,请换用更高级的脚本解释器!"));
    m_Version = wanted;
    return SCRIPT_NEXT;
}

ScriptStatus CScriptInstance::ExecMatch()
{
    CScriptValue name;
    if (!ReadPrefixOperand(name))
        return SCRIPT_ERROR;
    // A missing operand is not looked up, so it cannot match a variable with an empty name and
    // fails below.
    CScriptValue value = name.GetType() == CScriptValue::TypeUnset ? CScriptValue() : LookupValue(name);
    if (value.GetType() == CScriptValue::TypeUnset)
        return Fail(GBK_TEXT("匹配语句不能匹配空."));
    const std::string& endMarker = GBK_TEXT("匹配完毕");
    // The nearest end word after the pc closes the match; it is searched for first because it
    // limits how far a label may lie.
    size_t end = m_Text->find(endMarker, m_Pc);
    if (end == std::string::npos)
        return Fail(GBK_TEXT("匹配错误，没有正确的结束语."));
    // Plain text search, so the label 1 also matches the start of the label 10.
    std::string label = GBK_TEXT("标记") + " " + value.Text();
    size_t at = m_Text->find(label, m_Pc);
    // A label behind the end word belongs to later code and does not count.
    if (at != std::string::npos && at <= end + endMarker.size()) {
        size_t semi = m_Text->find(';', at);
        // Goes past the label's semicolon, so ExecLabel does not run for the chosen label and no
        // local is made for it.
        m_Pc = uint32_t(semi == std::string::npos ? m_Text->size() : semi + 1);
    } else {
        // With no fitting label the whole match is passed over, along with the byte after the end
        // word: an end word of 8 bytes at 200 gives 209.
        m_Pc = uint32_t(std::min(m_Text->size(), end + endMarker.size() + 1));
    }
    return SCRIPT_NEXT;
}

namespace {

// A loop's body has no "{" line of its own: its head statement opens the block that the body's
// "}" closes, so the scans below count a loop head as an opening brace. The length of the head
// word at i, or 0.
size_t LoopHeadAt(std::string_view text, size_t i)
{
    if (text[i] != '%')
        return 0;  // both heads start with it
    // Near the end of the text substr gives a shorter view, which equals neither head, so no
    // length test is needed.
    for (std::string_view head : {std::string_view("%WhileStart%"), std::string_view("%ForStart%")})
        if (text.substr(i, head.size()) == head)
            return head.size();
    return 0;
}

// The next "{", "}" or "%" at or after i that lies outside double quotes, else the size of the
// text; inside says whether i lies within quotes, and is kept up to date over the quotes passed.
size_t NextBlockMark(std::string_view text, size_t i, bool& inside)
{
    // Quotes are passed in pairs so that braces in script texts do not count. In the text "{" }
    // the scan from 0 passes both quotes and returns 4, the brace outside them. A percent sign is
    // returned even if it starts no loop head.
    while (true) {
        i = inside ? ScriptFindAnyOf<'"'>(text, i) : ScriptFindAnyOf<'"', '{', '}', '%'>(text, i);
        if (i >= text.size() || text[i] != '"')
            return i;
        inside = !inside;
        ++i;
    }
}

}  // namespace

// Finds the brace that ends the current block and moves the pc past the semicolon after it. Start
// with 0 and false when the opening brace is still ahead: for { { } } the count goes 1, 2, 1 and
// the last brace stops. Start with 1 and false, or with 0 and true, when the block is already
// open, as in a loop: the first brace without a partner stops.
bool CScriptInstance::SkipBlock(int startCount, bool stopWhenNegative)
{
    int count = startCount;
    bool inside = false;
    const std::string_view text = *m_Text;
    for (size_t i = NextBlockMark(text, m_Pc, inside); i < text.size(); i = NextBlockMark(text, i + 1, inside)) {
        const char c = text[i];
        if (size_t head = LoopHeadAt(text, i)) {
            ++count;
            // The loop adds one more, so the scan resumes right behind the head: the 12 bytes of
            // %WhileStart% at 30 lead to 42.
            i += head - 1;
        } else if (c == '{') {
            ++count;
        } else if (c == '}') {
            bool stop = false;
            if (stopWhenNegative) {
                stop = --count < 0;
            } else if (count == 1) {
                stop = true;
            } else {
                --count;
            }
            if (stop) {
                size_t semi = m_Text->find(';', i);
                m_Pc = uint32_t(semi == std::string::npos ? m_Text->size() : semi + 1);
                return true;
            }
        }
    }
    return false;
}

// A true condition falls through to the opening brace, which ExecBlockOpen handles. A false one
// skips the block and leaves the stack untouched, so an Else behind it finds the value that was
// there before.
ScriptStatus CScriptInstance::ExecIf()
{
    CScriptValue name;
    if (!ReadPrefixOperand(name))
        return SCRIPT_ERROR;
    if (TestVariable(name))
        return SCRIPT_NEXT;
    // A failed skip leaves the pc where it was, so the error text shows the rest from here.
    if (!SkipBlock(0, false))
        return Fail(ScriptFormat(GBK_TEXT("条件句括号匹配错误!%s"), {Rest()}));
    return SCRIPT_NEXT;
}

ScriptStatus CScriptInstance::ExecElse()
{
    if (m_Stack.empty())
        return Fail(ScriptFormat(GBK_TEXT("Else语法错误，缺乏前置条件%s"), {Rest()}));
    // A block that has run leaves TRUE on the stack, so the Else branch is skipped after it. A
    // false value means no branch was taken yet, and the Else block runs.
    CScriptValue top = PopValue();
    if (!top.AsBool())
        return SCRIPT_NEXT;
    if (!SkipBlock(0, false))
        return Fail(ScriptFormat(GBK_TEXT("条件句Else括号匹配错误!%s"), {Rest()}));
    return SCRIPT_NEXT;
}

// The stored position lies behind the head word, so each closing brace returns to the code that
// works out the condition and does not push the block again. Being behind a word it cannot be 0,
// which would mark a plain block.
ScriptStatus CScriptInstance::ExecWhileStart()
{
    // With every block in use the loop runs without its block; the error text tells why later.
    PushBlock(m_Pc);
    return SCRIPT_NEXT;
}

ScriptStatus CScriptInstance::ExecWhile()
{
    CScriptValue name;
    if (!ReadPrefixOperand(name))
        return SCRIPT_ERROR;
    if (TestVariable(name))
        return SCRIPT_NEXT;
    // Counting starts at 1 because ExecWhileStart has already opened the block that the body's
    // brace closes.
    if (!SkipBlock(1, false))
        return Fail(ScriptFormat(GBK_TEXT("While条件句括号匹配错误!%s"), {Rest()}));
    // The closing brace was skipped, not run, so the loop's block must be taken off here;
    // otherwise a later brace would go back into the finished loop.
    PopBlock();
    return SCRIPT_NEXT;
}

// The code between %ForStart% and %ForBeGin% is left out on the first pass. The closing brace
// returns to the position stored here, so later passes run that code before the condition is
// tested again.
ScriptStatus CScriptInstance::ExecForStart()
{
    PushBlock(m_Pc);
    size_t begin = m_Text->find("%ForBeGin%", m_Pc);
    // 10 is the length of %ForBeGin%.
    m_Pc = uint32_t(begin == std::string::npos ? m_Text->size() : begin + 10);
    return SCRIPT_NEXT;
}

// Later passes come through this word on their way to the condition; the first pass has already
// jumped behind it.
ScriptStatus CScriptInstance::ExecForBegin() { return SCRIPT_NEXT; }

ScriptStatus CScriptInstance::ExecForIf()
{
    CScriptValue name;
    if (!ReadPrefixOperand(name))
        return SCRIPT_ERROR;
    if (TestVariable(name))
        return SCRIPT_NEXT;
    // The loop's block is already open and the scan starts inside it, so the first brace without a
    // partner, which takes the count to -1, is the loop's end.
    if (!SkipBlock(0, true))
        return Fail(ScriptFormat(GBK_TEXT("条件句括号匹配错误!%s"), {Rest()}));
    PopBlock();
    return SCRIPT_NEXT;
}

// Leaves the innermost loop by matching the braces ahead against the block stack. For a break in a
// plain block inside a loop, the first unmatched brace pops the plain block and the second finds
// the loop's entry, so the run goes on behind that one. With no block open the statement does
// nothing.
ScriptStatus CScriptInstance::ExecBreak()
{
    if (m_BlockDepth == 0)
        return SCRIPT_NEXT;
    int count = 0;
    bool inside = false;
    const std::string_view text = *m_Text;
    for (size_t i = NextBlockMark(text, m_Pc, inside); i < text.size(); i = NextBlockMark(text, i + 1, inside)) {
        const char c = text[i];
        if (size_t head = LoopHeadAt(text, i)) {
            ++count;
            i += head - 1;
        } else if (c == '{') {
            ++count;
        } else if (c == '}' && --count < 0) {
            // A "}" that closes a block opened after the 跳出 (a nested block or loop) is passed
            // over; one that closes a block open at the 跳出 ends it, or ends the scan at the loop.
            if (m_BlockDepth == 0)
                break;  // no loop was open: nothing to leave
            // An entry other than 0 marks a loop, so this brace is the end of the loop to leave.
            if (m_Blocks[size_t(m_BlockDepth - 1)] != 0) {
                m_Pc = uint32_t(i + 1);
                PopBlock();
                return SCRIPT_NEXT;
            }
            PopBlock();
            // The brace just passed has been settled by the pop, so counting starts afresh for the
            // block around it.
            count = 0;
        }
    }
    return Fail(ScriptFormat(GBK_TEXT("跳出失败!%s"), {Rest()}));
}

ScriptStatus CScriptInstance::ExecBlockOpen()
{
    // PushBlock has already set the error text, so Fail is not needed.
    if (!PushBlock(0))
        return SCRIPT_ERROR;
    SkipPastSemicolon();
    return SCRIPT_NEXT;
}

ScriptStatus CScriptInstance::ExecBlockClose()
{
    if (m_BlockDepth == 0)
        return Fail(GBK_TEXT("右括号匹配错误!少了一个左括号,大哥!"));
    uint32_t entry = m_Blocks[size_t(m_BlockDepth - 1)];
    // The loop's entry stays on the block stack, so the next closing brace finds it again; it is
    // removed when the condition fails or a break leaves the loop.
    if (entry != 0) {
        m_Pc = uint32_t(std::min(m_Text->size(), size_t(entry)));
        return SCRIPT_NEXT;
    }
    // Whatever the block left on the stack is dropped, and the single TRUE tells a following Else
    // that a branch has run.
    ClearStack();
    PushResult(CScriptValue("TRUE"));
    PopBlock();
    return SCRIPT_NEXT;
}

ScriptStatus CScriptInstance::ExecOperate()
{
    // Taken before the operator is read, so that the error text below shows it.
    std::string_view at = Rest();
    CScriptValue op;
    if (!ReadSuffixOperand(op))
        return SCRIPT_ERROR;
    if (m_Stack.size() < 2)
        return Fail(ScriptFormat(GBK_TEXT("运算传入参数不能小于2,%s"), {at}));
    // The operands are the two bottom values, in the order they were pushed. They are copied
    // because the retyping changes them.
    CScriptValue left = m_Stack[0];
    CScriptValue right = m_Stack[1];
    // A declared type is applied to both operands; without one, each is sniffed by itself, so the
    // two may end up with different types.
    auto retype = [this](CScriptValue& v) {
        switch (m_DeclaredType) {
        case SCRIPT_TYPE_INTEGER: v.SetType(CScriptValue::TypeInt, v.GetFlag()); break;
        case SCRIPT_TYPE_HANDLE: v.SetType(CScriptValue::TypeUnsigned, v.GetFlag()); break;
        case SCRIPT_TYPE_DECIMAL: v.SetType(CScriptValue::TypeDouble, v.GetFlag()); break;
        case SCRIPT_TYPE_TEXT: v.SetType(CScriptValue::TypeText, v.GetFlag()); break;
        default: v.SniffType(); break;
        }
    };
    retype(left);
    retype(right);
    const std::string& o = op.Text();
    CScriptValue result;
    if (o == "+")
        result = left + right;
    else if (o == "-")
        result = left - right;
    else if (o == "*")
        result = left * right;
    else if (o == "/")
        result = left / right;
    else if (o == "%")
        result = CScriptValue(ScriptWrapMod(left.AsInt(), right.AsInt()));
    else if (o == ">")
        result = CScriptValue(left.AsInt() > right.AsInt());
    else if (o == "<")
        result = CScriptValue(left < right);
    else if (o == ">=")
        result = CScriptValue(left >= right);
    else if (o == "<=")
        result = CScriptValue(left < right || left == right);
    else if (o == "==")
        result = CScriptValue(left == right);
    else if (o == "!=")
        result = CScriptValue(left != right);
    else if (o == "&&")
        result = CScriptValue(left.AsBool() && right.AsBool());
    else if (o == "||")
        result = CScriptValue(left.AsBool() || right.AsBool());
    else if (o == "&")
        result = CScriptValue(uint32_t(left.AsInt()) & uint32_t(right.AsInt()));
    else if (o == "|")
        result = CScriptValue(uint32_t(left.AsInt()) | uint32_t(right.AsInt()));
    else
        return Fail(ScriptFormat(GBK_TEXT("无法匹配的运算操作符%s!"), {o}));
    // Limits what a script can build up by adding to a value in a loop. The test comes before the
    // stack is cleared, so a failure leaves the operands in place.
    if (result.GetLength() > kScriptMaxValueText)
        return Fail(ScriptFormat(GBK_TEXT("脚本%s运算结果过长!"), {m_Name.Text()}));
    // The result replaces the whole stack, including values beyond the first two, so a following
    // statement finds it at index 0.
    ClearStack();
    PushResult(result);
    return SCRIPT_NEXT;
}
