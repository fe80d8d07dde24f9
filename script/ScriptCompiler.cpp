// Expression and statement compilers of the script language.
#include "script/ScriptCompiler.h"

#include "platform/Gbk.h"
#include "script/ScriptText.h"
#include "script/ScriptTypes.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace {

// Turns script source into compiled lines. CompileScript sorts each statement by its leading word
// and hands conditions and expressions to CompileExpressionInto. That function reads tokens with
// ScriptNextToken, reorders them through the stack m_Operators into the postfix list m_Output, and
// lets EmitInto replay the list against m_Pending, the names of values still to be used. The three
// stores are shared by successive expressions, so ResetCompiler has to run before each one. They
// hold views, so the expression text must stay alive and unchanged until its lines are written.
const char kIndent[] = "       ";

// The tokens of the expression compiler are compared byte by byte rather than as strings: each
// string comparison is a memcmp call, and the compiler makes several per token.
bool IsByte(std::string_view token, char c) { return token.size() == 1 && token[0] == c; }

// Binding strength for PopsBefore: the higher level is applied first. Names fall through to 15, so
// a function is emitted before any operator that follows its closing bracket. "&&" and "||" share
// level 2 and therefore group from the left: a||b&&c is taken as (a||b)&&c.
int Level(std::string_view token)
{
    if (token.empty())
        return 0;
    if (token.size() == 1) {
        switch (token[0]) {
        case ';': case '(': return 0;
        case ',': return 1;
        case '&': case '|': return 3;
        case '>': case '<': return 4;
        case '+': case '-': return 5;
        case '*': case '/': case '%': return 10;
        default: return 15;
        }
    }
    if (token.size() == 2) {
        const char a = token[0], b = token[1];
        if ((a == '&' || a == '|') && b == a)
            return 2;
        if (b == '=' && (a == '=' || a == '>' || a == '<' || a == '!'))
            return 4;
    }
    return 15;
}

// "==", "&&", "||", ">=", "<=" or "!=" from the two bytes.
bool IsTwoByteOperator(char a, char b)
{
    return ((a == '&' || a == '|') && b == a) || (b == '=' && (a == '=' || a == '>' || a == '<' || a == '!'));
}

// What a token starting with the byte is, by table rather than by a comparison with each byte
// in turn: the tokenizer asks it of every token.
enum class TokenStart : uint8_t { Other, Operator, Separator };
// "=" and "!" stay Other because neither is a token alone; they count only as part of a pair found
// through kSecondBytes.
constexpr std::array<TokenStart, 256> kTokenStarts = [] {
    std::array<TokenStart, 256> starts{};
    for (char c : std::string_view("%&*+-/<>|"))
        starts[static_cast<unsigned char>(c)] = TokenStart::Operator;
    for (char c : std::string_view("(),;"))
        starts[static_cast<unsigned char>(c)] = TokenStart::Separator;
    return starts;
}();
// The byte after which each byte makes a two-byte operator, or -1.
constexpr std::array<int16_t, 256> kSecondBytes = [] {
    std::array<int16_t, 256> second{};
    // The elements are wider than a byte so that -1 differs from every byte value, 0 to 255.
    second.fill(-1);
    for (char c : std::string_view("=<>!"))
        second[static_cast<unsigned char>(c)] = '=';
    second['&'] = '&';
    second['|'] = '|';
    return second;
}();


// How the script compiler treats a statement word; one lookup instead of a comparison with
// every word in turn.
enum class SourceWord
{
    Other,
    Frame,     // 脚本开始, 脚本结束: copied as they stand
    Verbatim,  // compiled statements: copied indented
    Single,    // a statement of one word
    If,        // 如果, 或者
    Else,
    For,
    While,
};

// The table is built on the first call. Its keys are views, so it relies on the strings behind
// GBK_TEXT living as long as the table does.
SourceWord SourceWordOf(std::string_view word)
{
    static const std::unordered_map<std::string_view, SourceWord> words = [] {
        std::unordered_map<std::string_view, SourceWord> table;
        for (const std::string* w : {&GBK_TEXT("脚本开始"), &GBK_TEXT("脚本结束")})
            table.emplace(*w, SourceWord::Frame);
        for (const std::string* w : {&GBK_TEXT("解释器"), &GBK_TEXT("传入"), &GBK_TEXT("传出"), &GBK_TEXT("变量"),
                                     &GBK_TEXT("全局变量"), &GBK_TEXT("函数"), &GBK_TEXT("跳转"), &GBK_TEXT("标记"),
                                     &GBK_TEXT("运算"), &GBK_TEXT("返回"), &GBK_TEXT("匹配")})
            table.emplace(*w, SourceWord::Verbatim);
        // Each word here takes 4 or 8 bytes in GBK. ScriptIsSingleWordStatement tests those
        // lengths before it looks here, so a word of another length also needs that test widened.
        for (const std::string* w : {&GBK_TEXT("并行"), &GBK_TEXT("整数"), &GBK_TEXT("小数"), &GBK_TEXT("句柄"),
                                     &GBK_TEXT("字符"), &GBK_TEXT("默认类型"), &GBK_TEXT("匹配完毕"), &GBK_TEXT("跳出")})
            table.emplace(*w, SourceWord::Single);
        table.emplace("{", SourceWord::Single);
        table.emplace("}", SourceWord::Single);
        // Both words compile the same way; CompileScript writes back whichever one it read.
        table.emplace(GBK_TEXT("如果"), SourceWord::If);
        table.emplace(GBK_TEXT("或者"), SourceWord::If);
        table.emplace(GBK_TEXT("否则"), SourceWord::Else);
        table.emplace(GBK_TEXT("从"), SourceWord::For);
        table.emplace(GBK_TEXT("当"), SourceWord::While);
        return table;
    }();
    auto it = words.find(word);
    return it == words.end() ? SourceWord::Other : it->second;
}

}  // namespace

namespace {

// The compiled lines are appended where they go rather than built on their own first.
void AppendLine(std::string& out, std::string_view word, std::string_view operand)
{
    // sizeof counts the closing zero byte of the array, hence the - 1.
    out.append(kIndent, sizeof kIndent - 1).append(word).append(1, ' ').append(operand).append(";\r\n", 3);
}

void AppendWordLine(std::string& out, std::string_view word)
{
    out.append(kIndent, sizeof kIndent - 1).append(word).append(";\r\n", 3);
}

// A line whose operand is the parts from the given one on, joined with ",".
void AppendJoinedLine(std::string& out, std::string_view word, const std::vector<std::string_view>& parts, size_t from)
{
    out.append(kIndent, sizeof kIndent - 1).append(word).append(1, ' ');
    for (size_t i = from; i < parts.size(); ++i) {
        if (i > from)
            out += ',';
        out += parts[i];
    }
    out.append(";\r\n", 3);
}

}  // namespace

std::string ScriptLine(std::string_view word, std::string_view operand)
{
    std::string line;
    AppendLine(line, word, operand);
    return line;
}

// EmitInto uses this to choose between an operator line and a function line. A lone "=" or "!" is
// not an operator here.
bool ScriptIsOperator(std::string_view t)
{
    if (t.size() == 1) {
        switch (t[0]) {
        case '+': case '-': case '*': case '/': case '%': case '>': case '<': case '&': case '|': return true;
        default: return false;
        }
    }
    return t.size() == 2 && IsTwoByteOperator(t[0], t[1]);
}

// Judges one byte of a possibly longer operator, so it also accepts "=" and "!". That is how the
// "-" in a>=-1 is found to be unary: the byte before it is "=".
bool ScriptIsOperatorChar(char c)
{
    return c == '!' || c == '%' || c == '&' || c == '*' || c == '+' || c == '-' || c == '/' || c == '<' ||
           c == '=' || c == '>' || c == '|';
}

bool ScriptIsSingleWordStatement(std::string_view w)
{
    // Every such word is one brace or two or four GBK characters.
    if (w.size() == 1)
        return w[0] == '{' || w[0] == '}';
    // A length test spares the hash lookup for other words, since the tokenizer asks this of each
    // word it reads.
    if (w.size() != 4 && w.size() != 8)
        return false;
    return SourceWordOf(w) == SourceWord::Single;
}

bool ScriptIsUnaryMinusPosition(std::string_view text, size_t index)
{
    // An index past the end is taken as the end, which keeps text[i - 1] in range.
    size_t i = std::min(index, text.size());
    while (i > 0 && ScriptIsBlank(text[i - 1]))
        --i;
    if (i == 0)
        return true;
    char c = text[i - 1];
    return ScriptIsOperatorChar(c) || c == '(' || c == ',';
}

// The byte at open has to be the "(" itself, because it is what raises depth from 0 to 1. In
// "(a(b)c)" from 0 the depth goes 1, 2, 1, 0 and the result is 6.
size_t ScriptFindClosingBracket(std::string_view text, size_t open)
{
    int depth = 0;
    bool inside = false;
    for (size_t i = open; i < text.size(); ++i) {
        // Inside quotes only the closing quote matters, so brackets there are jumped over and
        // never counted.
        i = inside ? ScriptFindAnyOf<'"'>(text, i) : ScriptFindAnyOf<'"', '(', ')'>(text, i);
        if (i >= text.size())
            break;
        const char c = text[i];
        if (c == '"')
            inside = !inside;
        else if (c == '(')
            ++depth;
        else if (--depth == 0)
            return i;
    }
    return std::string_view::npos;
}

// Tries pairs first, then one-byte operators, separators and words. For a call it consumes the "("
// too but none of the arguments, so the caller must stack that bracket itself. For "f(a,b)" from
// 0, consumed is 2.
ScriptToken ScriptNextToken(std::string_view text, size_t pos, size_t& consumed, size_t* start)
{
    ScriptToken token;
    size_t i = ScriptSkipBlanks(text, pos);
    // Set even when no token follows: CompileExpressionInto compares it with the length to tell
    // trailing blanks from a byte it cannot read.
    if (start)
        *start = i;
    consumed = i - pos;
    if (i >= text.size())
        return token;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Pairs have to be tried before single bytes; otherwise ">=" would be read as ">" and leave a
    // lone "=", which is no token.
    if (i + 1 < text.size() && kSecondBytes[c] == static_cast<unsigned char>(text[i + 1])) {
        token.text = text.substr(i, 2);
        token.count = 2;
        consumed += 2;
        return token;
    }
    const TokenStart kind = kTokenStarts[c];
    if (kind == TokenStart::Operator) {
        token.text = text.substr(i, 1);
        token.count = 2;
        consumed += 1;
        return token;
    }
    if (kind == TokenStart::Separator) {
        token.text = text.substr(i, 1);
        token.count = 0;
        consumed += 1;
        return token;
    }
    // A word runs to a byte that ends it outside double quotes.
    size_t j = i;
    bool inside = false;
    // A quote switches the set of bytes searched for and the scan goes on, so a"x,y"b is one word.
    // A quote left open takes the word to the end of the text.
    while (true) {
        j = inside ? ScriptFindAnyOf<'"'>(text, j)
                   : ScriptFindAnyOf<'"', ' ', '!', '%', '&', '(', ')', '*', '+', ',', '-', '/', ';', '<', '=', '>', '|'>(text, j);
        if (j >= text.size() || text[j] != '"')
            break;
        inside = !inside;
        ++j;
    }
    if (j == i) {
        consumed = 0;  // a lone "=" or "!": no token
        return token;
    }
    token.text = text.substr(i, j - i);
    // Decided before the search for "(", so these words never become calls, even with a bracket
    // after them.
    if (ScriptIsSingleWordStatement(token.text)) {
        token.count = 0;
        consumed = j - pos;
        return token;
    }
    size_t k = ScriptSkipBlanks(text, j);
    if (k < text.size() && text[k] == '(') {
        size_t close = ScriptFindClosingBracket(text, k);
        // The flag is needed because a call of two arguments has the same count as an operator.
        token.call = true;
        // The arguments are counted ahead of being compiled, since EmitInto must know how many
        // pending values belong to the call. An unclosed bracket gives 0.
        token.count = close == std::string_view::npos ? 0 : ScriptCountParams(text.substr(k + 1, close - k - 1));
        consumed = k + 1 - pos;
        return token;
    }
    token.count = -1;
    consumed = j - pos;
    return token;
}

std::string ScriptReadCondition(std::string_view text, size_t& end, std::string& error)
{
    // With no "(" at all, end stays 0 and no error is set, so the caller moves on by the word
    // alone.
    end = 0;
    size_t open = text.find('(');
    if (open == std::string_view::npos)
        return std::string();
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == '(') {
            ++depth;
        } else if (text[i] == ')' && --depth == 0) {
            // Set before the length check, so that a condition that is too long is still passed
            // over whole. For "(a>1)" the closing index is 4, end is 5 and the length checked is
            // 3.
            end = i + 1;
            if (i - open - 1 > kScriptMaxCondition) {
                error = ScriptFormat(GBK_TEXT("条件超长:%s"), {text});
                return std::string();
            }
            return std::string(text.substr(open + 1, i - open - 1));
        }
    }
    // An unclosed bracket uses up the rest of the text.
    end = text.size();
    error = ScriptFormat(GBK_TEXT("条件超长:%s"), {text});
    return std::string();
}

// An "=" counts only if it is not part of a comparison. In "a>=1;" the byte before it rules it
// out, and in "a==1;" each "=" rules out the other, so both give false; "a=b==c;" gives true at
// the first "=".
bool ScriptHasAssignment(std::string_view text, char equals, char stop)
{
    // A byte that is none of the three, for the part of a word past the end.
    unsigned char fill = 1;
    while (fill == '"' || fill == static_cast<unsigned char>(equals) || fill == static_cast<unsigned char>(stop))
        ++fill;
    // The equals and stop bytes arrive as arguments, while ScriptFindAnyOf takes its bytes as
    // template arguments, so the search for all three is put together here.
    auto marks = [&](uint64_t word) {
        return script_scan::EqualBytes(word, '"') | script_scan::EqualBytes(word, static_cast<unsigned char>(equals)) |
               script_scan::EqualBytes(word, static_cast<unsigned char>(stop));
    };
    bool inside = false;
    for (size_t i = 0; i < text.size(); ++i) {
        i = inside ? ScriptFindAnyOf<'"'>(text, i) : script_scan::ScanWords(text, i, fill, marks);
        if (i >= text.size())
            break;
        const char c = text[i];
        if (c == '"') {
            inside = !inside;
            continue;
        }
        if (c == stop)
            break;
        // At either edge of the text a zero byte stands in for the missing neighbour, and it
        // matches none of the bytes tested.
        char left = i > 0 ? text[i - 1] : '\0';
        char right = i + 1 < text.size() ? text[i + 1] : '\0';
        if (left != '>' && left != '<' && left != '=' && left != '!' && right != '=')
            return true;
    }
    return false;
}

void CScriptCompiler::ResetCompiler()
{
    // clear keeps the memory reserved by the constructor. Whatever a failed expression left behind
    // is dropped here, not at the point of failure.
    m_Operators.clear();
    m_Output.clear();
    m_Pending.clear();
    m_Overflow = false;
}

// Equal levels pop, which makes operators group from the left: a-b-c becomes a b - c -. A stacked
// "(" stops every incoming token, ";" included; only the ")" branch of PushOperator removes it.
bool CScriptCompiler::PopsBefore(std::string_view stacked, std::string_view incoming)
{
    if (IsByte(stacked, '('))
        return false;
    if (IsByte(incoming, ';') || incoming.empty())
        return true;
    return Level(stacked) >= Level(incoming);
}

// The token is stored as a view. A negative count marks an operand; zero or more is the number of
// pending values EmitInto will take.
bool CScriptCompiler::EmitRpn(std::string_view token, int count)
{
    if (m_Output.size() >= kOutputCapacity) {
        m_Overflow = true;
        return false;
    }
    m_Output.push_back({token, count});
    return true;
}

// Trace of f(a,b)+c; : f and "(" are stacked, a and b go to the output, ")" removes the "(" and
// leaves f, "+" pops f and is stacked, c goes out, and ";" pops "+". The output is a b f c +.
bool CScriptCompiler::PushOperator(std::string_view token, int count)
{
    if (IsByte(token, ')')) {
        while (!m_Operators.empty()) {
            // Taken out before the test because the "(" has to leave the stack too, although it is
            // never emitted.
            Entry top = std::move(m_Operators.back());
            m_Operators.pop_back();
            if (IsByte(top.token, '('))
                return true;
            if (!EmitRpn(top.token, top.count))
                return false;
        }
        // A ")" without its "(" is reported but does not stop the compilation. By now the whole
        // stack has moved to the output.
        if (m_Report)
            m_Report(GBK_TEXT("运算格式括号不匹配!"));
        return true;
    }
    if (!IsByte(token, '(')) {
        while (!m_Operators.empty() && PopsBefore(m_Operators.back().token, token)) {
            if (!EmitRpn(m_Operators.back().token, m_Operators.back().count))
                return false;
            m_Operators.pop_back();
        }
        // A comma is never stacked. Its work is done by the loop above, which emits the operators
        // of the argument just finished: in f(a+b,c) it sends "+" out and stops at the "(".
        if (IsByte(token, ','))
            return true;
    }
    if (m_Operators.size() >= kOperatorCapacity) {
        m_Overflow = true;
        return false;
    }
    m_Operators.push_back({token, count});
    return true;
}

std::string_view CScriptCompiler::NewTempName() const
{
    // Past the fifth the names go on (缓存5, ...) rather than leaving a result without a name.
    // The pending list holds fewer than kPendingCapacity names when a name is asked for, so one
    // of the first that many + 1 names is free; they are made once and live as long as the
    // program.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> made;
        for (size_t n = 0; n <= kPendingCapacity; ++n)
            made.push_back(GBK_TEXT("缓存") + std::to_string(n));
        return made;
    }();
    // Takes the lowest free name, so names are reused once their values are spent. m_Pending holds
    // source operands as well, so a pending operand spelled like one of these names also blocks
    // it.
    for (const std::string& name : names)
        if (std::find(m_Pending.begin(), m_Pending.end(), name) == m_Pending.end())
            return name;
    return names.back();
}

// Trace of a+b*c; , whose postfix form is a b c * + : "*" takes b,c and its result is named 缓存0,
// then "+" takes a,缓存0. The final result gets no name, because the caller adds the 传入 line that
// says where it goes.
bool CScriptCompiler::EmitInto(std::string& out)
{
    for (size_t index = 0; index < m_Output.size(); ++index) {
        const Entry& entry = m_Output[index];
        if (entry.count < 0) {
            if (m_Pending.size() >= kPendingCapacity)
                return false;
            m_Pending.push_back(entry.token);
            continue;
        }
        // A single-word statement or a call without arguments: it takes nothing from m_Pending and
        // adds nothing to it.
        if (entry.count == 0) {
            if (ScriptIsSingleWordStatement(entry.token))
                AppendWordLine(out, entry.token);
            else
                AppendLine(out, GBK_TEXT("函数"), entry.token);
            continue;
        }
        size_t n = size_t(entry.count);
        // Too few values for the operator, as in "a+;", fails the expression.
        if (m_Pending.size() < n)
            return false;
        size_t from = m_Pending.size() - n;
        AppendJoinedLine(out, GBK_TEXT("传出"), m_Pending, from);
        m_Pending.resize(from);
        AppendLine(out, ScriptIsOperator(entry.token) ? GBK_TEXT("运算") : GBK_TEXT("函数"), entry.token);
        bool last = index + 1 == m_Output.size();
        // The last result also needs a name when values are still pending. In a,b+c; the a is
        // waiting, so the sum becomes 缓存0 and the closing line passes a,缓存0 in source order.
        if (!(last && m_Pending.empty())) {
            if (m_Pending.size() >= kPendingCapacity)
                return false;
            const std::string_view temp = NewTempName();
            AppendLine(out, GBK_TEXT("传入"), temp);
            m_Pending.push_back(temp);
        }
    }
    // Covers an expression without any operator: "a;" compiles to this one line.
    if (!m_Pending.empty())
        AppendJoinedLine(out, GBK_TEXT("传出"), m_Pending, 0);
    return true;
}

// The expression should end with ";". Operators reach m_Output only when a later token pops them,
// and EmitInto does not look at what is still stacked.
bool CScriptCompiler::CompileExpressionInto(std::string_view expression, std::string& out)
{
    ResetCompiler();
    size_t pos = 0;
    while (pos < expression.size()) {
        size_t consumed = 0;
        size_t start = 0;
        ScriptToken token = ScriptNextToken(expression, pos, consumed, &start);
        if (token.text.empty()) {
            if (start >= expression.size())
                break;  // only blanks were left
            return false;  // a token that consumes nothing ends the compilation
        }
        pos += consumed;
        bool ok = true;
        if (token.call) {
            // The name goes in below its "(", so it comes to the top again once the bracket
            // closes. The bracket is pushed by hand because the tokenizer has already consumed it.
            ok = PushOperator(token.text, token.count) && PushOperator("(", 0);
        } else if (token.count == 2 || (token.count == 0 && ScriptIsSingleWordStatement(token.text))) {
            // A leading minus gets a 0 as its left operand, so -5 compiles as 0-5. The test needs
            // the index of the "-" itself, which is start, as pos has already moved past it.
            if (IsByte(token.text, '-') && ScriptIsUnaryMinusPosition(expression, start))
                ok = EmitRpn("0", -1);
            ok = ok && PushOperator(token.text, token.count);
        } else if (token.count == 0) {
            ok = PushOperator(token.text, 0);
        } else {
            ok = EmitRpn(token.text, -1);
        }
        if (!ok || m_Overflow)
            return false;
    }
    // A failed expression adds nothing, not even the lines emitted before the failure.
    const size_t before = out.size();
    if (EmitInto(out))
        return true;
    out.resize(before);
    return false;
}

// Supplies the ";" that flushes the operator stack. The view returned points into m_Terminated and
// holds only until the next call, so each result must be compiled before another is made.
std::string_view CScriptCompiler::Terminated(std::string_view text)
{
    m_Terminated.assign(text);
    m_Terminated += ';';
    return m_Terminated;
}

std::string CScriptCompiler::CompileExpression(std::string_view expression)
{
    std::string out;
    // The result can be ignored because a failure leaves out as it was, here empty.
    CompileExpressionInto(expression, out);
    return out;
}

std::string CScriptCompiler::CompileStatement(std::string_view statement)
{
    std::string error;
    size_t consumed = 0;
    if (ScriptFindOutsideQuotes(statement, '=', 0) != std::string_view::npos) {
        CScriptValue target = ScriptReadPrefix(statement, consumed, error);
        if (target.Text().empty())
            return std::string();
        size_t used = 0;
        CScriptValue rest = ScriptReadSuffix(statement.substr(consumed), used, error);
        // The value is compiled first and the target line follows it: i=i+1 gives the lines for
        // i+1 and then 传入 i.
        return CompileExpression(Terminated(rest.Text())) + ScriptLine(GBK_TEXT("传入"), target.Text());
    }
    CScriptValue rest = ScriptReadSuffix(statement, consumed, error);
    return CompileExpression(Terminated(rest.Text()));
}

// Each pass compiles one statement and moves pos behind it. An assignment whose target cannot be
// read gives up the whole script with an empty text, which LoadScripts takes as failure; a failed
// expression only adds no lines.
std::string CScriptCompiler::CompileScript(std::string_view script)
{
    script = ScriptCutAtNul(script);
    std::string out;
    out.reserve(script.size() * 4);  // about what the compiled lines take
    size_t pos = 0;
    const std::string& temp0 = GBK_TEXT("缓存0");
    while (pos < script.size()) {
        const size_t before = pos;
        size_t wordStart = ScriptSkipBlanks(script, pos);
        if (wordStart >= script.size())
            break;
        size_t consumed = 0;
        std::string_view w;  // a view of the script
        const bool isWord = ScriptReadWordView(script.substr(pos), consumed, w) && !w.empty();
        auto untilSemicolon = [&](size_t from) {
            size_t semi = ScriptFindOutsideQuotes(script, ';', from);
            return semi == std::string_view::npos ? script.size() : semi + 1;
        };
        // Loops step over their opening brace here, so no "{" line is written for them, whereas a
        // 如果 leaves its brace to the next pass. Without a brace the rest of the script is passed
        // over.
        auto afterBrace = [&](size_t from) {
            size_t brace = script.find('{', from);
            return brace == std::string_view::npos ? script.size() : brace + 1;
        };
        const SourceWord kind = isWord ? SourceWordOf(w) : SourceWord::Other;
        if (kind == SourceWord::Frame) {
            size_t end = untilSemicolon(wordStart);
            out += script.substr(wordStart, end - wordStart);
            out += "\r\n";
            pos = end;
        } else if (kind == SourceWord::Verbatim) {
            size_t end = untilSemicolon(wordStart);
            out += kIndent;
            out += script.substr(wordStart, end - wordStart);
            out += "\r\n";
            pos = end;
        } else if (kind == SourceWord::Single) {
            AppendWordLine(out, w);
            pos += consumed;
        } else if (kind == SourceWord::If) {
            size_t end = 0;
            std::string error;
            std::string condition = ScriptReadCondition(script.substr(pos + consumed), end, error);
            // The condition's result has no name yet, so the next line stores it in 缓存0 and the
            // statement word then tests that. 如果(a>1) gives 传出 a,1 then 运算 > then 传入 缓存0 then 如果
            // 缓存0.
            CompileExpressionInto(Terminated(condition), out);
            AppendLine(out, GBK_TEXT("传入"), temp0);
            AppendLine(out, w, temp0);
            // end counts from behind the word, since the condition was read from there.
            pos += consumed + end;
        } else if (kind == SourceWord::Else) {
            AppendWordLine(out, w);
            pos += consumed;
        } else if (kind == SourceWord::For) {
            size_t end = 0;
            std::string error;
            std::string bracket = ScriptReadCondition(script.substr(pos + consumed), end, error);
            std::string_view b(bracket);
            // For "i=0;i<10;i=i+1" the separators are at 3 and 8, so start is "i=0;", condition is
            // "i<10" and step is "i=i+1". Without a second ";" the condition runs to the end and
            // step stays empty.
            size_t first = ScriptFindOutsideQuotes(b, ';', 0);
            std::string_view start = first == std::string_view::npos ? b : b.substr(0, first + 1);
            std::string_view condition, step;
            if (first != std::string_view::npos) {
                size_t second = ScriptFindOutsideQuotes(b, ';', first + 1);
                condition = b.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
                if (second != std::string_view::npos)
                    step = b.substr(second + 1);
            }
            out += CompileStatement(start);
            // The step is written ahead of the condition, the reverse of the source order; these
            // marks are what separates the start, the step and the condition in the output.
            AppendWordLine(out, "%ForStart%");
            out += CompileStatement(step);
            AppendWordLine(out, "%ForBeGin%");
            CompileExpressionInto(Terminated(condition), out);
            AppendLine(out, GBK_TEXT("传入"), temp0);
            AppendLine(out, "%ForIF%", temp0);
            pos = afterBrace(pos + consumed + end);
        } else if (kind == SourceWord::While) {
            size_t end = 0;
            std::string error;
            std::string condition = ScriptReadCondition(script.substr(pos + consumed), end, error);
            // Placed before the condition lines, so that going back to this mark passes through
            // the condition again.
            AppendWordLine(out, "%WhileStart%");
            CompileExpressionInto(Terminated(condition), out);
            AppendLine(out, GBK_TEXT("传入"), temp0);
            AppendLine(out, w, temp0);
            pos = afterBrace(pos + consumed + end);
        } else {
            // An expression statement, read from the position (the word is not skipped).
            std::string_view statement = script.substr(pos);
            std::string error;
            size_t used = 0;
            CScriptValue target;
            // The search stops at ";", so an "=" in a later statement does not turn this one into
            // an assignment.
            bool assignment = ScriptHasAssignment(statement, '=', ';');
            if (assignment) {
                target = ScriptReadPrefix(statement, used, error);
                if (target.Text().empty()) {
                    if (m_Report)
                        m_Report(error);
                    return std::string();
                }
            }
            size_t suffixUsed = 0;
            CScriptValue rest = ScriptReadSuffix(statement.substr(used), suffixUsed, error);
            if (rest.GetType() == CScriptValue::TypeUnset) {
                // Too long: compiles as nothing, and the statement is passed over whole.
                pos = untilSemicolon(pos + used);
            } else {
                CompileExpressionInto(Terminated(rest.Text()), out);
                if (assignment)
                    AppendLine(out, GBK_TEXT("传入"), target.Text());
                pos += used + suffixUsed;
            }
        }
        // Steps over a byte that no branch consumed; without this the loop could stay at one
        // position forever.
        if (pos <= before)
            pos = before + 1;
    }
    return out;
}
