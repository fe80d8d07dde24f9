// The compilers of the script language: infix expressions into statements of the compiled
// format (a shunting-yard translation into postfix order, then emission), and whole scripts
// statement by statement. Every step consumes at least one byte, so no source can make it loop.
#pragma once

#include "script/ScriptValue.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A token as the expression tokenizer returns it: count 2 for an operator, 0 for brackets,
// commas, ";" and single-word statements, n >= 0 for a call of n arguments, -1 for an operand.
// The text is a view of the text read.
struct ScriptToken
{
    std::string_view text;
    int count = -1;
    bool call = false;
};

bool ScriptIsOperator(std::string_view token);
bool ScriptIsOperatorChar(char c);
bool ScriptIsSingleWordStatement(std::string_view word);
// True when a "-" at index is a unary minus: the last non-blank byte before it is an operator
// byte, "(" or ",", or there is none.
bool ScriptIsUnaryMinusPosition(std::string_view text, size_t index);
// Index of the ")" that closes the "(" at open, quotes respected; npos when there is none.
size_t ScriptFindClosingBracket(std::string_view text, size_t open);
// The next token from pos; consumed counts the blanks before it. Consumed 0 means no token.
ScriptToken ScriptNextToken(std::string_view text, size_t pos, size_t& consumed, size_t* start = nullptr);
// The text between the first "(" and its matching ")"; end receives the index after the ")".
// Too long or unclosed: an empty condition and the error "条件超长:%s".
std::string ScriptReadCondition(std::string_view text, size_t& end, std::string& error);
// Whether the statement, up to the stop byte outside quotes, holds an assignment "=".
bool ScriptHasAssignment(std::string_view text, char equals, char stop);

class CScriptCompiler
{
public:
    using ErrorSink = std::function<void(const std::string&)>;
    explicit CScriptCompiler(ErrorSink report) : m_Report(std::move(report))
    {
        // The stores never grow past their capacities; taken at once, they are never moved.
        m_Operators.reserve(kOperatorCapacity);
        m_Output.reserve(kOutputCapacity);
        m_Pending.reserve(kPendingCapacity + 1);
    }

    // One expression ending with ";": the compiled lines, or an empty text.
    std::string CompileExpression(std::string_view expression);
    // One statement of a 从 loop: an assignment or an expression.
    std::string CompileStatement(std::string_view statement);
    // A whole script, from its header to its end line: the compiled text, or an empty text.
    std::string CompileScript(std::string_view script);

    // Working stores, reset for every expression. They hold views of the tokens, which are
    // views of the expression being compiled or of the program's own texts.
    void ResetCompiler();
    bool PushOperator(std::string_view token, int count);
    bool EmitRpn(std::string_view token, int count);
    static bool PopsBefore(std::string_view stacked, std::string_view incoming);
    std::string_view NewTempName() const;

    static constexpr size_t kOperatorCapacity = 40;
    static constexpr size_t kOutputCapacity = 60;
    static constexpr size_t kPendingCapacity = 60;

private:
    struct Entry
    {
        std::string_view token;
        int count = 0;
    };
    // Append to out; on failure out is left as it was.
    bool CompileExpressionInto(std::string_view expression, std::string& out);
    bool EmitInto(std::string& out);
    // The text with a ";" after it, in a store kept from one expression to the next.
    std::string_view Terminated(std::string_view text);

    ErrorSink m_Report;
    std::vector<Entry> m_Operators;
    std::vector<Entry> m_Output;
    std::vector<std::string_view> m_Pending;
    bool m_Overflow = false;
    std::string m_Terminated;
};

// A compiled line: seven blanks, the word, a blank, the operand, ";" and CR LF.
std::string ScriptLine(std::string_view word, std::string_view operand);
